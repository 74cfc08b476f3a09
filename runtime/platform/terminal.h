// The terminal as a VT device: raw key input decoded from UTF-8 and escape
// sequences, the window size, cursor queries and moves, and buffered reads
// of standard input when it is a pipe or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zef::terminal_io {

// Key codes for keys that give no character.
enum console_key_code : int32_t {
    KEY_UP = -20,
    KEY_DOWN = -21,
    KEY_RIGHT = -22,
    KEY_LEFT = -23,
    KEY_END = -24,
    KEY_HOME = -25,
    KEY_INSERT = -26,
    KEY_DELETE = -27,
    KEY_PAGE_UP = -28,
    KEY_PAGE_DOWN = -29,
    KEY_F1 = -31,  // F2 to F12 follow downwards, to -42
    KEY_F12 = -42,
    KEY_FAILED = -1,
};

bool stdin_is_console();
bool stdout_is_console();

// Raw mode for the line editor: no echo, no line buffering, Ctrl-C read as
// the key 3. The terminal is restored on leave and on every way out of the
// process.
bool enter_raw();
void leave_raw();
bool raw_mode();

// What SIGWINCH says, one flag for the line editor and the GUI backend
// alike: whether the window changed size since the flag was last taken.
// Taking it clears it; read_key takes it too.
bool take_resize();

// Adds to the restore that every way out of the process runs (the exit
// hooks, the ending signals): `hook` runs after the editor's raw mode is
// put back and before the title is popped, so a mode that the hook saved
// while the editor was not raw is the last one set. It may run inside a
// signal handler: async-signal-safe calls only. One hook; installing the
// hook installs the ending handlers too.
void restore_also(void (*hook)());

// The window title: the terminal's own goes on its title stack and the
// text (without control characters) is shown; every way out of the
// process (the exit hooks, the signals that end it) pops it again. Once
// only.
void push_title(const std::string& title);

// Until this is called, SIGINT (like SIGTERM, SIGHUP and SIGQUIT) ends the
// process as the signal does, after the terminal is restored. After it,
// SIGINT calls `request` instead, from the signal handler, so it may only
// set flags; a wait that the signal interrupts ends early.
void interrupt_with(void (*request)());

// The next key: a code point, a console_key_code, 0 for a key the editor
// does not know, KEY_FAILED when input is gone. A window-size change is
// reported through the resize callback, then reading goes on.
int32_t read_key(void (*on_resize)());

bool window_size(int32_t& columns, int32_t& rows);
// Asks the terminal where its cursor is (0-based); false when it does not
// say. Only in raw mode: otherwise the terminal echoes the report and holds
// it back until a line end.
bool cursor_position(int32_t& column, int32_t& row);

// To the terminal: standard output, or the controlling terminal while
// standard output is redirected.
void write(const std::string& bytes);
// The same, async-signal-safe.
void write(const char* bytes, size_t n);
void move_cursor_sequence(std::string& out, int32_t column, int32_t row);

// Standard input through one buffer, so that line reads and raw byte reads
// share what was read ahead. Returns the bytes given; 0 at the end.
size_t read_stdin(uint8_t* into, size_t n);
int read_stdin_byte();  // -1 at the end of input
// Gives back the byte that read_stdin_byte just returned.
void unread_stdin_byte();

// Feeds the key decoder from a byte source other than the terminal (tests).
int32_t decode_key(int (*next_byte)(int timeout_ms));

}  // namespace zef::terminal_io
