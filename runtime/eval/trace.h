// Interpreter trace events: while a trace callback is installed (`do/trace`)
// the interpreter reports what it does to it, one event at a time. Every
// call site tests `tracing` inline, so an untraced run pays one load and a
// branch per site.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/evaluator.h"

namespace zef::trace {

enum event : uint32_t {
    EV_INIT = 1, EV_END = 2, EV_PROLOG = 4, EV_EPILOG = 8, EV_ENTER = 16, EV_EXIT = 32,
    EV_OPEN = 64, EV_RETURN = 128, EV_FETCH = 256, EV_PUSH = 512, EV_SET = 1024, EV_CALL = 2048,
    EV_ERROR = 4096, EV_THROW = 8192, EV_CATCH = 16384, EV_EXPR = 32768,
};
constexpr uint32_t EVENT_COUNT = 16;
constexpr uint32_t DEFAULT_MASK = 0x1FFFF;

// The callback categories (category, CAT_*) are declared in
// runtime/base/evaluator.h, beside the service that the datatypes call with one.

struct state {
    bool tracing;             // events are fired
    bool installed;           // a callback is installed (interpreter/trace?)
    uint32_t mask;            // events the callback receives
    uint32_t event_symbols[EVENT_COUNT];  // the callback's event words
    cell* callback;           // the root-block slot holding the callback function!
};

extern state tr;

// Makes the callback slot in the root block and the event words.
void init();

// The events of a callback: the words of the first block of its body, or
// every event when the body does not start with a block.
uint32_t event_mask(const cell* callback);

// Installs the callback unless one is installed already (a nested do/trace
// runs under the outer one); answers whether it did.
bool install(const cell* callback);
// Fires end and removes the callback.
void remove();

// Fires one event. `code` is the block, paren or path being evaluated (or
// null, which the callback sees as none), `position` an index into it (or
// -1), `ref` and `value` null when the event has none (the callback sees
// unset).
void fire(uint32_t ev, const cell* code, int32_t position, const cell* ref, const cell* value);

// Whether a callback of the category is traced: its bit in
// system/state/callbacks/bits, read at each call, as the script may change
// it at any time.
bool category_traced(uint32_t category);

inline bool on(uint32_t ev) { return tr.tracing && (tr.mask & ev); }

}  // namespace zef::trace
