// The lexer: UTF-8 source text becomes values. A table-driven automaton
// over byte classes finds each token; the token's kind picks a scanner
// (structure: nesting, paths, word subtypes, validation) and a loader
// (building the value). Values collect in one output buffer shared by every
// running scan, open series are marker cells in it, and the finished values
// are copied out once at the end.
//
// Everything the lexer reads may come from outside: no input makes it read
// past the end it was given, and malformed text raises a syntax error (or,
// when only guessing types, ends the scan quietly with the type error!).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::lexer {

// Event bits of trace callbacks (the `lexer-event` words).
constexpr uint32_t EVENT_PRESCAN = 1;
constexpr uint32_t EVENT_SCAN = 2;
constexpr uint32_t EVENT_LOAD = 4;
constexpr uint32_t EVENT_OPEN = 8;
constexpr uint32_t EVENT_CLOSE = 16;
constexpr uint32_t EVENT_ERROR = 32;
constexpr uint32_t EVENT_ALL = 63;

// The five arguments a trace callback receives, in its spec's order.
enum callback_arg : uint32_t { ARG_EVENT, ARG_INPUT, ARG_TYPE, ARG_LINE, ARG_TOKEN, CALLBACK_ARGS };

// Runs a trace callback (a function! or routine!) with the five argument
// cells in a frame named <lexer-callback>, writes the final value of its
// `input` argument back into args[ARG_INPUT] (the callback may move its
// index), and answers whether the result is truthy. The evaluator installs
// it; without one, callbacks are not called and every event goes on.
using callback_runner = bool (*)(const cell* callback, cell* args);

// The event mask of a callback: the events named in a block that starts
// its body, or every event. Installed with the runner, since only the
// function datatypes know where a body lives; without one, every event.
using mask_reader = uint32_t (*)(const cell* callback);

struct hooks {
    callback_runner run_callback;
    mask_reader event_mask;
    // The words that events report for kinds without a datatype, looked up
    // by kind number (the `exit-states` block of system/lexer); none when
    // this cell is not a block.
    cell exit_states;
};

extern hooks callbacks;

// The number of scans run since start-up: a start-up from the boot image
// scans nothing, which the tests check.
uint64_t scan_count();

// Allocates the output buffer and the scratch area and installs the
// collector's root group; called once by the runtime initialisation.
void init();

// What a scan is asked for. The defaults load the whole text into a block.
struct scan_options {
    bool one = false;    // stop after the first complete top-level value
    bool load = true;    // false: a prescan (structure and type guessing, nothing loaded)
    bool build = true;   // false: tokens are only validated and nothing is stored
    bool wrap = false;   // with `one`, still a block of the value rather than the value
    size_t* consumed = nullptr;  // receives how far the scan got
    const cell* callback = nullptr;  // the trace callback
    // The value the bytes come from, which the callback sees and whose
    // positions it is told (none when the bytes are plain text).
    const cell* input_series = nullptr;
    cell* into = nullptr;  // a block the values are appended to instead
};

// Scans `length` bytes of UTF-8 into values. The result goes to
// `destination` (a block of the values, or with `one` and not `wrap` the
// first value) or is appended to `into`. `consumed` receives characters
// when `input_series` is a string!, else bytes. Answers the type of the
// last token (error! after a lexical error that stopped the scan quietly).
int32_t scan(cell* destination, const uint8_t* input, size_t length,
             const scan_options& options = {});

// Scans a string value from its index: `length` characters, or all of
// them up to the tail when negative. The string is the input series.
int32_t load_cstring(cell* destination, const cell* string, int64_t length,
                     const scan_options& options = {});

// The first value of a string, for the conversions of make and to that
// read text as source: pushed on the argument stack and answered, none when
// the text does not lex. Only a language error is taken for a failure; any
// other exit on the way (a throw, a halt) passes through.
cell* load_one(const cell* text);

// The collector's view of every running scan: the output cells each one
// has produced, its input series and its callback, and the exit-states cell.
// Installed as the collector's lexer root group by init.
void mark_for_gc();

// Readers that the datatypes' conversions call on string content in its
// own unit (1, 2 or 4 bytes): failure is reported as a negative code in
// `error` (untouched on success), never raised.
int32_t scan_integer_string(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error);
double scan_float_string(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error);
void scan_money_string(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error,
                       cell* result);
void scan_tuple_string(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error,
                       cell* result);

}  // namespace zef::lexer
