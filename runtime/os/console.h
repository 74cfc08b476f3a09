// Console output: all text the runtime prints to standard output. It goes
// out as UTF-8 in chunks of at most 1,020 bytes, with LF line ends; ANSI
// escape sequences are passed through as written, for the terminal to carry
// out (a redirected output keeps them as bytes). Whether standard output is
// a terminal is decided once, at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zef::console {

constexpr size_t OUTPUT_BYTES = 1024;
constexpr size_t PENDING_BYTES = 1020;    // written out once more are pending
constexpr size_t LOW_LEVEL_BYTES = 64;    // the low-level print buffer, UTF-16 units

// Hears each piece of text written (the text, its length in units, 0). The
// core's print hooks install their listeners' caller here, so that this
// layer knows nothing above it; until then text goes out unheard.
using listener_fn = void (*)(const void* text, size_t length, int flag);

// Run immediately before and after each write of printed text: a display
// that shares the terminal with the text (the GUI's inline window) is
// taken away first and drawn again after. Null: nothing runs.
using around_fn = void (*)();

struct state {
    bool console;  // standard output is a terminal
    uint8_t* output;
    size_t pending;
    char16_t* low_level;
    listener_fn listener;
    around_fn before_write;
    around_fn after_write;
};

extern state out;

// Allocates the output and low-level print buffers and sets the console
// flag; part of the platform's start-up.
void init_output();
inline bool console_q() { return out.console; }

// Text of 1-byte (Latin-1), 2-byte (UCS-2) or 4-byte units; lengths in
// bytes. The -line forms end with a line feed.
void print_line_latin1(const uint8_t* text, size_t bytes);
void print_ucs2(const uint8_t* text, size_t bytes);
void print_line_ucs4(const uint8_t* text, size_t bytes);

// The common path: encodes the units as UTF-8, writes them and the line
// end, then lets the listener hear the text.
void write_text(const uint8_t* text, size_t bytes, uint32_t unit, bool line_end);

// Writes `count` UTF-16 units of the low-level print buffer like 2-byte
// text without a line end, then calls the listener with the output
// buffer, the count and 0.
void print_wide_buffer(uint32_t count);

}  // namespace zef::console

namespace zef::platform {

// Writes the bytes to standard output, retrying short and interrupted
// writes; a refused write drops the rest.
void write_stdout(const char* bytes, size_t n);

// The default printer's entry: console/write-text for any unit.
inline void console_write_text(const uint8_t* text, size_t bytes, uint32_t unit, bool line_end) {
    console::write_text(text, bytes, unit, line_end);
}

}  // namespace zef::platform
