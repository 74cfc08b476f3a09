// The decoder is one forward scan over the buffer that allocates nothing:
// each item (a character, a control character, an escape sequence) is
// read from its first byte; one that the buffer's end cuts off leaves the
// scan with its first byte kept, and the whole item is read again once the
// rest has arrived, so a sequence split over two reads is decoded once.
#include "gui/input.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "gui/screen.h"
#include "gui/terminal.h"
#include "gui/windows.h"
#include "runtime/datatypes/objects/event.h"
#include "runtime/platform/terminal.h"

namespace zef::gui {

namespace {

constexpr size_t INITIAL_CAPACITY = 100;
// An unfinished item longer than this (an operating-system-command string
// that never ends, a control sequence of endless digits) is no reply a
// terminal sends: it is dropped rather than kept growing.
constexpr size_t UNFINISHED_MAX = 4096;
constexpr uint32_t PARAMETERS_KEPT = 4;
constexpr int32_t MOUSE_PRESS = 0;
constexpr int32_t MOUSE_RELEASE = 1;
constexpr uint8_t ESC = 27;
constexpr uint8_t BEL = 7;

struct input_state {
    std::vector<uint8_t> bytes;
    size_t read = 0;  // the read position, 0-based
    bool incomplete = false;
    int32_t last_mouse_kind = MOUSE_RELEASE;
    uint32_t cursor_requests = 0;  // sent and not yet answered
};
input_state in;

enum item_result { ITEM_NOTHING, ITEM_RECORD, ITEM_INCOMPLETE };

// The scan over the buffer: `p` is the next byte to read.
struct scan {
    const uint8_t* data;
    size_t length;
    size_t p;
    bool more() const { return p < length; }
};

void key_record(input_record* r, int32_t character, int32_t special) {
    *r = input_record{};
    r->kind = INPUT_KEY;
    r->character = character;
    r->special = special;
}

// F1 to F12 have consecutive key codes downwards.
constexpr int32_t function_key(int32_t n) { return terminal_io::KEY_F1 - (n - 1); }

// The row of the key table for a control sequence: its first two bytes
// after "[" and its final byte; 0 when no row matches.
int32_t sequence_key(uint8_t first, uint8_t second, uint8_t final) {
    using namespace terminal_io;
    if (first == final) {
        switch (final) {
            case 'A': return KEY_UP;
            case 'B': return KEY_DOWN;
            case 'C': return KEY_RIGHT;
            case 'D': return KEY_LEFT;
            case 'F': return KEY_END;
            case 'H': return KEY_HOME;
            case 'Z': return SPECIAL_BACK_TAB;
            default: return 0;
        }
    }
    if (final != '~') return 0;
    switch (first) {
        case '3': return KEY_DELETE;
        case '5': return KEY_PAGE_UP;
        case '6': return KEY_PAGE_DOWN;
        case '1':
            switch (second) {
                case '5': return function_key(5);
                case '7': return function_key(6);
                case '8': return function_key(7);
                case '9': return function_key(8);
                default: return 0;
            }
        case '2':
            switch (second) {
                case '0': return function_key(9);
                case '1': return function_key(10);
                case '3': return function_key(11);
                case '4': return function_key(12);
                default: return 0;
            }
        default: return 0;
    }
}

// An SGR mouse report (button code b, column x, row y, 1-based).
item_result mouse_report(input_record* r, const int32_t* params, bool press) {
    if (!wm.active) return ITEM_NOTHING;
    int32_t b = params[0];
    int32_t button = (b & 3) + ((b & 64) >> 4);
    if (button > 5) return ITEM_NOTHING;
    *r = input_record{};
    if (b & 4) r->flags |= event::SHIFT;
    if (b & 8) r->flags |= event::ALT;
    if (b & 16) r->flags |= event::CONTROL;
    r->x = float(int64_t(params[1]) - 1);
    r->y = float(int64_t(params[2]) - int64_t(scr.origin_row) - 1);
    if (button <= 2) {
        int32_t kind = press ? MOUSE_PRESS : MOUSE_RELEASE;
        if (kind != in.last_mouse_kind) {
            in.last_mouse_kind = kind;
            r->kind = INPUT_BUTTON;
            r->type = 2 * button + (press ? 1 : 2);
        } else {
            r->kind = INPUT_POINTER;
            r->flags |= event::DOWN >> button;
        }
    } else if (button == 3) {
        r->kind = INPUT_POINTER;
    } else {
        r->kind = INPUT_WHEEL;
        r->wheel = button == 4 ? 1.0f : -1.0f;
    }
    return ITEM_RECORD;
}

// A report answers a request only while one is unanswered; unasked, the
// same bytes are a modified key that must not move the inline area.
void cursor_report(const int32_t* params) {
    if (in.cursor_requests == 0) return;
    in.cursor_requests--;
    scr.origin_row = params[0] > 0 ? params[0] - 1 : 0;
    scr.origin_column = params[1] > 0 ? params[1] - 1 : 0;
}

// After ESC [: parameters, then a final byte. Each parameter saturates at
// the largest int32; the first four are kept, the rest only counted.
item_result control_sequence(scan& s, input_record* r) {
    int32_t params[PARAMETERS_KEPT] = {0, 0, 0, 0};
    uint32_t count = 0;
    int32_t current = 0;
    uint8_t first = 0, second = 0;
    size_t begin = s.p;
    auto store = [&] {
        if (count < PARAMETERS_KEPT) params[count] = current;
        if (count < UINT32_MAX) count++;
        current = 0;
    };
    for (;;) {
        if (!s.more()) return ITEM_INCOMPLETE;
        uint8_t x = s.data[s.p++];
        if (s.p - begin == 1) first = x;
        if (s.p - begin == 2) second = x;
        if (x >= '0' && x <= '9') {
            int32_t d = x - '0';
            current = current > (INT32_MAX - d) / 10 ? INT32_MAX : current * 10 + d;
        } else if (x == ';') {
            store();
        } else if (x == ESC) {
            return ITEM_NOTHING;
        } else if (x >= 64 && x <= 126 && x != '[') {
            store();
            if (x == 'M' || x == 'm') return count == 3 ? mouse_report(r, params, x == 'M') : ITEM_NOTHING;
            if (x == 'R') {
                if (count == 2) cursor_report(params);
                return ITEM_NOTHING;
            }
            int32_t code = sequence_key(first, second, x);
            if (!code) return ITEM_NOTHING;
            key_record(r, 0, code);
            return ITEM_RECORD;
        }
        // '<' needs no mark: the report is told by its final byte alone.
        // Other intermediate and private bytes are ignored.
    }
}

// Operating-system-command and device-control strings: skipped to the
// string terminator (ESC and a backslash) or to BEL, whichever comes first.
item_result skip_string(scan& s) {
    for (;;) {
        if (!s.more()) return ITEM_INCOMPLETE;
        uint8_t x = s.data[s.p++];
        if (x == BEL) return ITEM_NOTHING;
        if (x != ESC) continue;
        if (!s.more()) return ITEM_INCOMPLETE;
        if (s.data[s.p] == '\\') {
            s.p++;
            return ITEM_NOTHING;
        }
    }
}

// p at ESC, with more than one byte in the buffer. An ESC right after it
// starts a sequence of its own, and the first is the Escape key: a key
// pressed just before a terminal's reply (a cursor position report after
// an actor printed) shares a read with it, and neither may swallow the
// other.
item_result escape_sequence(scan& s, input_record* r) {
    s.p++;
    if (!s.more()) return ITEM_INCOMPLETE;
    if (s.data[s.p] == ESC) {
        key_record(r, ESC, 0);
        return ITEM_RECORD;
    }
    uint8_t b = s.data[s.p++];
    if (b == 'P' || b == ']') return skip_string(s);
    if (b == '[') return control_sequence(s, r);
    if (!s.more()) return ITEM_INCOMPLETE;
    uint8_t f = s.data[s.p++];
    if (b != 'O' || f < 'P' || f > 'S') return ITEM_NOTHING;
    key_record(r, 0, function_key(1 + (f - 'P')));
    return ITEM_RECORD;
}

// One UTF-8 character from p. A byte that starts no character, or whose
// continuation is wrong (overlong forms, surrogates, past U+10FFFF
// included), is skipped alone, and the scan goes on at the next byte.
item_result utf8_character(scan& s, input_record* r) {
    uint8_t lead = s.data[s.p];
    int need;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        s.p++;
        return ITEM_NOTHING;
    }
    int32_t cp = lead & (0x3F >> need);
    for (int i = 1; i <= need; i++) {
        if (s.p + size_t(i) >= s.length) return ITEM_INCOMPLETE;
        uint8_t c = s.data[s.p + size_t(i)];
        bool fits = i == 1 ? c >= low && c <= high : (c & 0xC0) == 0x80;
        if (!fits) {
            s.p++;
            return ITEM_NOTHING;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    s.p += size_t(need) + 1;
    key_record(r, cp, 0);
    return ITEM_RECORD;
}

item_result next_item(scan& s, input_record* r) {
    uint8_t c = s.data[s.p];
    if (c == ESC && s.length > 1) return escape_sequence(s, r);
    if (c < 32 || c == 127) {
        s.p++;
        key_record(r, c == 8 ? 127 : c == 10 ? 13 : c, 0);
        return ITEM_RECORD;
    }
    if (c < 0x80) {
        s.p++;
        key_record(r, c, 0);
        return ITEM_RECORD;
    }
    return utf8_character(s, r);
}

}  // namespace

void add_input(const uint8_t* bytes, size_t n) {
    if (in.bytes.capacity() < INITIAL_CAPACITY) in.bytes.reserve(INITIAL_CAPACITY);
    in.bytes.insert(in.bytes.end(), bytes, bytes + n);
}

void empty_input() {
    in.bytes.clear();
    in.incomplete = false;
    in.read = 0;
}

void reset_input() {
    empty_input();
    in.cursor_requests = 0;
    in.last_mouse_kind = MOUSE_RELEASE;
}

size_t pending_input() { return in.bytes.size() - in.read; }

uint32_t parse_input(input_record* out, uint32_t room) {
    in.incomplete = false;
    scan s{in.bytes.data(), in.bytes.size(), in.read};
    uint32_t written = 0;
    while (s.more()) {
        if (written == room) {
            in.read = s.p;
            return written;
        }
        size_t start = s.p;
        item_result result = next_item(s, out + written);
        if (result == ITEM_RECORD) written++;
        if (result == ITEM_INCOMPLETE) {
            in.incomplete = true;
            in.bytes.erase(in.bytes.begin(), in.bytes.begin() + ptrdiff_t(start));
            in.read = 0;
            if (in.bytes.size() > UNFINISHED_MAX) empty_input();
            return written;
        }
    }
    empty_input();
    return written;
}

void note_cursor_request() {
    if (in.cursor_requests < UINT32_MAX) in.cursor_requests++;
}

uint32_t unanswered_cursor_requests() { return in.cursor_requests; }

void await_cursor_replies(int32_t ms) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    input_record dropped[32];
    while (scr.terminal_mode && in.cursor_requests > 0) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t left = ms - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
        if (left <= 0) return;
        pollfd p{0, POLLIN, 0};
        int ready = poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || !(p.revents & POLLIN) || read_console_input(true) < 0) return;
        while (parse_input(dropped, 32) == 32) {}
    }
}

int32_t read_console_input(bool process) {
    if (!scr.terminal_mode) return 0;
    int32_t total = 0;
    if (process && terminal_io::take_resize()) {
        on_resize();
        total++;
    }
    // A bounded number of reads: a terminal that never stops sending is
    // read again at the next pass, not in an endless one.
    uint8_t chunk[4096];
    for (int round = 0; round < 16; round++) {
        pollfd p{0, POLLIN, 0};
        int r = poll(&p, 1, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        if (!(p.revents & POLLIN)) return -1;  // hung up, or no longer a terminal
        ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return -1;  // end of file, or EIO once the terminal is gone
        if (process) add_input(chunk, size_t(n));
        total += int32_t(n);
        if (size_t(n) < sizeof chunk) break;
    }
    return total;
}

}  // namespace zef::gui
