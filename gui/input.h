// Terminal input while a window is shown: the bytes the terminal sends
// (UTF-8 text, control characters, escape sequences for special keys, SGR
// mouse reports, cursor position reports) collected in one buffer and
// decoded into input records, which the routing hands to widgets.
//
// The buffer holds bytes in arrival order. A decode takes every complete
// item from the read position; an item cut off by the end of the buffer
// (half a character, half a sequence) stays at the buffer's front and is
// decoded once the rest has arrived. The only timing rule is the terminal's
// own: an ESC that is the whole buffer is the Esc key, since a terminal
// sends a sequence in one write.
//
// Hardening over a plain VT decoder: operating-system-command and
// device-control strings end at BEL as well as at ESC \, so a BEL-ended
// reply cannot swallow the keys after it; a cursor position report counts
// only while a request is unanswered (ESC[1;2R is Shift+F3 on some
// terminals); numeric parameters saturate and only four are kept; bytes
// that form no UTF-8 character are skipped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zef::gui {

enum input_kind : int32_t {
    INPUT_KEY,
    INPUT_BUTTON,   // a press or release: `type` says which button and which
    INPUT_POINTER,  // a move or a drag
    INPUT_WHEEL,
};

// Button transitions, as the routing names them.
enum button_transition : int32_t {
    BUTTON_DOWN = 1,
    BUTTON_UP = 2,
    BUTTON_MID_DOWN = 3,
    BUTTON_MID_UP = 4,
    BUTTON_ALT_DOWN = 5,
    BUTTON_ALT_UP = 6,
};

// Shift+Tab's special code; the key routing makes it Tab with `shift`.
constexpr int32_t SPECIAL_BACK_TAB = 10;

struct input_record {
    input_kind kind;
    // Keys: the character (a code point or a control code, 0 for a special
    // key) and the special code (a console key code, SPECIAL_BACK_TAB, or 0).
    int32_t character;
    int32_t special;
    // Mouse: the transition of a button record; the modifier flags, with
    // the held button's flag for a drag (event flag bits).
    int32_t type;
    uint32_t flags;
    // Mouse: the cell under the pointer, relative to the inline area's
    // origin (the window's top-left cell).
    float x, y;
    float wheel;  // +1 up, -1 down
};

// The bytes as read, appended to the buffer.
void add_input(const uint8_t* bytes, size_t n);
// The buffer empty, the read position at its start (nested loops).
void empty_input();
// A fresh start: the buffer empty, no cursor request awaited, the last
// mouse report taken as a release.
void reset_input();
// Bytes waiting in the buffer: unfinished items and undecoded input.
size_t pending_input();

// Decodes complete items from the read position into `out`, at most
// `room` records, and answers how many it wrote. With the room full it
// stops before the next item, which the next call decodes; a pass calls
// it until it answers fewer than `room`, so an item cut off (a trailing
// ESC among them) waits for the next pass. Mouse reports
// make records only while a window is active (the router takes the active
// window when it routes); cursor position reports set the inline origin
// and make none.
uint32_t parse_input(input_record* out, uint32_t room);

// A cursor position request went out; a report is taken for each one.
void note_cursor_request();
uint32_t unanswered_cursor_requests();
// Reads and decodes input until every cursor position request has had its
// reply, or for at most `ms` milliseconds; the keys read meanwhile are
// dropped. Run before the terminal is given back: a reply that came after
// would be echoed into the shell's or the console's line.
void await_cursor_replies(int32_t ms);

// What the terminal has sent, read without waiting: with `process` true
// appended to the buffer, else dropped. A resize since the last call runs
// the resize handling when processing, and stays for the next reader
// otherwise. Answers the bytes read, plus 1 for a resize; 0 when nothing
// was pending or the terminal is not active; -1 when input has ended (end
// of file, a hang-up or EIO), which ends every event loop.
int32_t read_console_input(bool process);

}  // namespace zef::gui
