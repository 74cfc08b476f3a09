// The frame composer keeps one invariant that makes it cheap: the look of
// the last written cell is tracked, and a cell whose colours and shown
// attributes equal it costs its character alone. Every frame redraws the
// whole area, so a frame never depends on what the terminal showed before.
#include "gui/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/colors.h"
#include "runtime/base/fire.h"
#include "runtime/platform/terminal.h"

namespace zef::gui {

screen_state scr;

namespace {

// The most a cell can append: an intensity reset and two re-asserts, four
// other switches, two 24-bit colours and four bytes of UTF-8.
constexpr size_t CELL_BYTES_MAX = 96;

// Standard output while it is a terminal, else the controlling terminal:
// redirected output holds what was printed, never a frame.
void write_terminal(const char* bytes, size_t n) { terminal_io::write(bytes, n); }

void reserve(size_t n) {
    if (scr.used + n <= scr.room) return;
    size_t room = std::max(scr.room * 2, scr.used + n);
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[room]);
    if (!bytes) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    if (scr.used) std::memcpy(bytes.get(), scr.bytes.get(), scr.used);
    scr.bytes = std::move(bytes);
    scr.room = room;
}

// Appenders that assume the room is reserved.
inline void put(char c) { scr.bytes[scr.used++] = c; }
inline void put(const char* text, size_t n) {
    std::memcpy(scr.bytes.get() + scr.used, text, n);
    scr.used += n;
}
template <size_t N>
inline void put(const char (&text)[N]) { put(text, N - 1); }
inline void put_decimal(uint32_t n) {
    char digits[10];
    int count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n);
    while (count) put(digits[--count]);
}
// ESC [ n letter, with room reserved for it.
void put_move(uint32_t n, char letter) {
    reserve(16);
    put("\x1b[");
    put_decimal(n);
    put(letter);
}

bool same_look(const tui_cell& a, const tui_cell& b) {
    return a.background == b.background && a.foreground == b.foreground &&
           ((a.attributes ^ b.attributes) & ATTR_SHOWN) == 0;
}

// A float bound as a cell count: truncated toward zero, NaN and negatives 0,
// never past the cap (the conversion of an out-of-range float is undefined).
int32_t cells_of(float f, int32_t cap) {
    if (!(f > 0)) return 0;
    if (f >= float(cap)) return cap;
    return int32_t(f);
}

}  // namespace

void make_screen() {
    if (!scr.bytes) {
        scr.bytes.reset(new char[FRAME_BUFFER_BYTES]);
        scr.room = FRAME_BUFFER_BYTES;
    }
    scr.used = 0;
    if (!scr.write) scr.write = write_terminal;
    if (scr.color_support != 4) scr.color_support = 2;
    if (scr.console_width <= 0 || scr.console_height <= 0) {
        scr.console_width = 80;
        scr.console_height = 24;
    }
}

void set_write(write_fn write) { scr.write = write ? write : write_terminal; }

void write_now(const char* bytes, size_t n) {
    if (n) scr.write(bytes, n);
}

// ---- cells ----

void size_cells(float width, float height) {
    if (!scr.terminal_mode) return;
    int32_t w = cells_of(width, scr.console_width);
    int32_t h = cells_of(height, scr.console_height);
    if (w == scr.width && h == scr.height) return;
    uint32_t needed = uint32_t(w) * uint32_t(h);
    if (needed > scr.capacity) {
        scr.cells.reset();
        scr.capacity = 0;
        scr.cells.reset(new (std::nothrow) tui_cell[needed]);
        if (!scr.cells) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
        scr.capacity = needed;
    }
    scr.width = w;
    scr.height = h;
}

void clear_screen() {
    if (scr.cells) std::memset(scr.cells.get(), 0, sizeof(tui_cell) * size_t(scr.width) * size_t(scr.height));
}

void free_screen() {
    scr.cells.reset();
    scr.capacity = 0;
}

// ---- frames ----

void emit_color(uint32_t color, bool foreground) {
    reserve(24);
    put("\x1b[");
    uint32_t v = color_value(color);
    switch (color_kind_of(color)) {
        case COLOR_DEFAULT:
            put(foreground ? "39" : "49", 2);
            break;
        case COLOR_CODE16: {
            const char* p = code16_parameter(v, foreground);
            if (p)
                put(p, std::strlen(p));
            else
                put('0');
            break;
        }
        case COLOR_PALETTE:
            put(foreground ? "38;5;" : "48;5;", 5);
            put_decimal(v & 0xFF);
            break;
        case COLOR_RGB:
            put(foreground ? "38;2;" : "48;2;", 5);
            put_decimal(v >> 16 & 0xFF);
            put(';');
            put_decimal(v >> 8 & 0xFF);
            put(';');
            put_decimal(v & 0xFF);
            break;
        default:
            put('0');
            break;
    }
    put('m');
}

// Bold and dim end together (SGR 22), so a change of either writes the
// reset first and then turns on again what the new look keeps: bold to dim
// is 22 then 2, bold and dim to bold is 22 then 1. The other attributes
// switch one by one.
void emit_attribute_changes(const tui_cell& previous, const tui_cell& current) {
    reserve(CELL_BYTES_MAX);
    uint32_t was = previous.attributes, now = current.attributes;
    uint32_t intensity = ATTR_BOLD | ATTR_DIM;
    uint32_t on = now & intensity;
    if (was & intensity & ~now) {
        put("\x1b[22m");
    } else {
        on &= ~was;
    }
    if (on & ATTR_DIM) put("\x1b[2m");
    if (on & ATTR_BOLD) put("\x1b[1m");
    struct toggle {
        uint32_t bit;
        const char* on;
        const char* off;
    };
    static const toggle TOGGLES[] = {
        {ATTR_INVERSE, "\x1b[7m", "\x1b[27m"},
        {ATTR_ITALIC, "\x1b[3m", "\x1b[23m"},
        {ATTR_STRIKE, "\x1b[9m", "\x1b[29m"},
        {ATTR_UNDERLINE, "\x1b[4m", "\x1b[24m"},
    };
    uint32_t changed = was ^ now;
    if (changed & (ATTR_INVERSE | ATTR_ITALIC | ATTR_STRIKE | ATTR_UNDERLINE))
        for (const toggle& t : TOGGLES)
            if (changed & t.bit) {
                const char* text = now & t.bit ? t.on : t.off;
                put(text, std::strlen(text));
            }
    if (previous.foreground != current.foreground) emit_color(current.foreground, true);
    if (previous.background != current.background) emit_color(current.background, false);
}

void emit_code_point(uint32_t cp) {
    reserve(4);
    if (cp < 0x80) {
        if (cp >= 0x20 && cp != 0x7F) {
            put(char(cp));
            return;
        }
        cp = 0xFFFD;
    } else if (cp <= 0x9F || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        cp = 0xFFFD;
    }
    if (cp < 0x800) {
        put(char(0xC0 | cp >> 6));
        put(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        put(char(0xE0 | cp >> 12));
        put(char(0x80 | (cp >> 6 & 0x3F)));
        put(char(0x80 | (cp & 0x3F)));
    } else {
        put(char(0xF0 | cp >> 18));
        put(char(0x80 | (cp >> 12 & 0x3F)));
        put(char(0x80 | (cp >> 6 & 0x3F)));
        put(char(0x80 | (cp & 0x3F)));
    }
}

void compose_frame(bool caret) {
    int32_t w = scr.width, h = scr.height;
    if (w < 1 || h < 1) return;
    if (scr.full_screen) {
        reserve(4);
        put("\x1b[H");
    } else {
        reserve(4);
        put('\r');
        if (scr.lines_up > 0) put_move(uint32_t(scr.lines_up), 'A');
        reserve(4);
        put("\x1b[0J");
    }
    tui_cell look{};
    for (int32_t y = 0; y < h; y++) {
        const tui_cell* row = cell_at(0, y);
        reserve(size_t(w) * 4 + 8);
        for (int32_t x = 0; x < w; x++) {
            const tui_cell& c = row[x];
            if (c.attributes & ATTR_SKIP) continue;
            if (!same_look(look, c)) {
                emit_attribute_changes(look, c);
                reserve(size_t(w - x) * 4 + 8);
            }
            look = c;
            uint32_t cp = c.attributes & ATTR_MASKED ? '*' : c.code_point ? c.code_point : ' ';
            if (cp >= 0x20 && cp < 0x7F)
                put(char(cp));
            else
                emit_code_point(cp);
        }
        if (y + 1 < h) {
            // A line break never paints a background colour.
            look.background = color_word(COLOR_DEFAULT, 0);
            reserve(8);
            put("\x1b[49m\r\n");
        }
    }
    emit_attribute_changes(look, tui_cell{});
    if (caret && (scr.caret_x >= 0 || scr.caret_y >= 0)) {
        // A caret outside the frame is kept on its edge: lines-up must stay
        // within the frame, or the next frame would start over console text.
        int32_t cy = std::clamp(scr.caret_y, 0, h - 1);
        int32_t cx = std::max(scr.caret_x, 0);
        reserve(2);
        put('\r');
        if (h - cy - 1 > 0) put_move(uint32_t(h - cy - 1), 'A');
        if (cx > 0) put_move(uint32_t(cx), 'C');
        scr.lines_up = cy;
    } else {
        scr.lines_up = h - 1;
    }
}

void frame_begin() { scr.used = 0; }

void frame_append(const char* bytes, size_t n) {
    reserve(n);
    put(bytes, n);
}

void frame_flush() {
    scr.write(scr.bytes.get(), scr.used);
    scr.used = 0;
    scr.frame_on_screen = true;
    scr.dirty = 0;
}

void write_frame(bool caret) {
    if (scr.width < 1 || scr.height < 1) return;
    frame_begin();
    compose_frame(caret);
    frame_flush();
}

// ---- the inline area and the alternate screen ----

void place_inline_area() {
    if (scr.full_screen) {
        scr.origin_column = 0;
        scr.origin_row = 0;
    } else if (scr.origin_row + scr.height > scr.console_height) {
        scr.origin_row = std::max(scr.console_height - scr.height, 0);
    }
}

// The erase always ends with ESC[0J, also when the cursor is on the frame's
// first row: a one-row frame, or one whose caret sits on its first row,
// would otherwise stay under the print.
void erase_inline_area() {
    if (!scr.frame_on_screen) return;
    char bytes[24];
    size_t n = 0;
    bytes[n++] = '\r';
    if (scr.lines_up > 0) n += size_t(std::snprintf(bytes + n, sizeof bytes - n, "\x1b[%dA", scr.lines_up));
    std::memcpy(bytes + n, "\x1b[0J", 4);
    n += 4;
    write_now(bytes, n);
    scr.lines_up = 0;
    scr.frame_on_screen = false;
}

// The cursor goes down to the frame's last row, then to the line after it,
// so that the console's output continues below the frame and never over it.
void leave_inline_area() {
    char bytes[24];
    size_t n = 0;
    int32_t down = scr.height - 1 - scr.lines_up;
    if (scr.frame_on_screen && down > 0) n += size_t(std::snprintf(bytes, sizeof bytes, "\x1b[%dB", down));
    bytes[n++] = '\r';
    bytes[n++] = '\n';
    write_now(bytes, n);
}

void enter_alternate_screen() {
    if (!scr.full_screen || scr.alternate_active) return;
    static const char ENTER[] = "\x1b[?1049h\x1b[2J";
    write_now(ENTER, sizeof ENTER - 1);
    scr.alternate_active = true;
}

void leave_alternate_screen() {
    if (!scr.alternate_active) return;
    static const char LEAVE[] = "\x1b[?1049l";
    write_now(LEAVE, sizeof LEAVE - 1);
    scr.alternate_active = false;
}

}  // namespace zef::gui
