// The text renderer, its SGR reader and the text measurement that
// alignment uses. Characters come either from a string's units or from
// styled cells; one loop, a template over the two sources, writes both, so
// that clipping, wrapping and wide characters behave the same whatever the
// text is made of.
//
// The rows above the clip run through the same loop as the visible ones,
// with the writes left out: a row starts where drawing it would start it,
// so a text cut by its parent's top edge shows the rows it would show
// uncut. Escape sequences take no column anywhere, and the ones in the
// parts that are cut away (above the clip, past the right edge of a line
// that does not wrap) still change the look of what follows: the colour of
// a visible line never depends on how much of the lines before it shows.
#include <algorithm>

#include "gui/colors.h"
#include "gui/render.h"
#include "gui/utilities.h"
#include "runtime/base/value.h"
#include "runtime/core/text.h"

namespace zef::gui {

namespace {

constexpr uint32_t ESC = 0x1B;
constexpr uint32_t LF = 10;

// Attribute bits that no SGR code sets or clears: the instructions to the
// renderers, and the mask of a password field, which a reset in the text
// must not lift.
constexpr uint32_t KEPT_ATTRIBUTES = ATTR_TEXT | ATTR_NO_FACE_TEXT | ATTR_MASKED;

struct string_source {
    const uint8_t* p;
    uint32_t unit;
    int32_t n;
    uint32_t at(int32_t i) const { return string::get_char(p + size_t(i) * unit, unit); }
};

struct cell_source {
    const tui_cell* cells;
    int32_t n;
    uint32_t at(int32_t i) const { return cells[i].code_point; }
};

// The string's characters from its position. The pointer stays good while
// nothing allocates, which holds for the whole of a rendering call.
string_source string_chars(const cell* text) {
    cell s = *text;
    int32_t n = string::zs_length(&s);
    if (n <= 0) return {nullptr, 1, 0};
    return {string::zs_head(&s), series_buffer_of(&s)->unit(), n};
}

struct sgr_look {
    uint32_t background, foreground, attributes;
};

constexpr uint32_t SGR_SET[10] = {0, ATTR_BOLD, ATTR_DIM, ATTR_ITALIC, ATTR_UNDERLINE,
                                  ATTR_BLINK, 0, ATTR_INVERSE, ATTR_HIDDEN, ATTR_STRIKE};

void apply_sgr(sgr_look& look, uint32_t code) {
    if (code == 0) {
        look.background = look.foreground = 0;
        look.attributes &= KEPT_ATTRIBUTES;
    } else if (code <= 9) {
        look.attributes |= SGR_SET[code];
    } else if (code >= 21 && code <= 29) {
        look.attributes &= ~SGR_SET[code - 20];
    } else if ((code >= 30 && code <= 37) || code == 39) {
        look.foreground = color_word(COLOR_CODE16, code - 30);
    } else if ((code >= 40 && code <= 47) || code == 49) {
        look.background = color_word(COLOR_CODE16, code - 40);
    } else if (code >= 90 && code <= 97) {
        look.foreground = color_word(COLOR_CODE16, code - 80);
    } else if (code >= 100 && code <= 107) {
        look.background = color_word(COLOR_CODE16, code - 90);
    }
}

// Where the reader stands inside a CSI sequence: before a parameter (the
// even states) or inside one (the odd states), for up to three parameters.
enum csi_state { P0, P1, S1, P2, S2, P3 };

// Reads the sequence at the ESC at i. Gives the characters it consumed:
// none when ESC is not followed by "[", else up to and including the
// character that ends it (the rest of the text when the text ends first).
// Only "m" changes the look; cursor, position and erase sequences, and
// anything unknown, are consumed without effect. A reset with no
// parameter (ESC[m) is a reset like 0.
template <class Source>
int32_t read_escape(const Source& s, int32_t i, sgr_look& look) {
    if (i + 1 >= s.n || s.at(i + 1) != '[') return 0;
    uint32_t p[3] = {0, 0, 0};
    csi_state state = P0;
    for (int32_t j = i + 2; j < s.n; j++) {
        uint32_t c = s.at(j);
        int32_t consumed = j + 1 - i;
        if (c >= '0' && c <= '9') {
            uint32_t d = c - '0';
            switch (state) {
                case P0: p[0] = d; state = P1; break;
                case S1: p[1] = d; state = P2; break;
                case S2: p[2] = d; state = P3; break;
                default: {
                    uint32_t& v = p[state / 2];
                    v = (v * 10 + d) % 65535;
                }
            }
            continue;
        }
        if (c == ';') {
            if (state == P1) state = S1;
            else if (state == P2) state = S2;
            else if (state == P3) {
                // A longer list: only the groups of three after the last
                // complete one count.
                p[0] = p[1] = p[2] = 0;
                state = P0;
            }
            continue;
        }
        if (c != 'm') return consumed;
        switch (state) {
            case P0: apply_sgr(look, 0); break;
            case P1: apply_sgr(look, p[0]); break;
            case P2:
                apply_sgr(look, p[0]);
                apply_sgr(look, p[1]);
                break;
            case P3:
                if ((p[0] == 38 || p[0] == 48) && p[1] == 5) {
                    uint32_t color = color_word(COLOR_PALETTE, p[2]);
                    (p[0] == 38 ? look.foreground : look.background) = color;
                } else {
                    for (uint32_t v : p) apply_sgr(look, v);
                }
                break;
            default: break;  // "m" right after a ";" ends the sequence without effect
        }
        return consumed;
    }
    return s.n - i;
}

// The index of the next line feed from i (or the end); sequences on the way
// are read for their effect on the look.
template <class Source>
int32_t skip_line(const Source& s, int32_t i, bool escapes, sgr_look& look) {
    for (; i < s.n; i++) {
        uint32_t c = s.at(i);
        if (c == LF) break;
        if (escapes && c == ESC) {
            int32_t k = read_escape(s, i, look);
            if (k > 0) i += k - 1;
        }
    }
    return i;
}

clip_rect on_screen(const clip_rect& c) {
    return {std::max(c.left, 0), std::max(c.top, 0), std::min(c.right, scr.width),
            std::min(c.bottom, scr.height)};
}

// Writes character i of the source at column x of row y: a string's
// character in the look's colours, a styled cell in its own, and the skip
// mark in the columns a wide character covers beyond its first.
inline void write_char(const string_source& s, int32_t i, int32_t x, int32_t y, int32_t cw,
                       const sgr_look& look, uint32_t) {
    tui_cell* out = cell_at(x, y);
    out->code_point = s.at(i);
    out->foreground = look.foreground;
    out->attributes = look.attributes;
    for (int32_t k = 1; k < cw; k++) out[k].attributes = ATTR_SKIP;
}
inline void write_char(const cell_source& s, int32_t i, int32_t x, int32_t y, int32_t cw,
                       const sgr_look&, uint32_t attributes) {
    const tui_cell& from = s.cells[i];
    *cell_at(x, y) = tui_cell{from.code_point, from.background, from.foreground, from.attributes | attributes};
    tui_cell* out = cell_at(x, y);
    for (int32_t k = 1; k < cw; k++) out[k].attributes = ATTR_SKIP;
}

// Columns are 64-bit: a start position far off the screen must not
// overflow while a long line is walked.
template <class Source>
void draw_source(const Source& s, int32_t x0, int32_t y0, const clip_rect& given,
                 const tui_text_style& style, bool escapes) {
    clip_rect clip = on_screen(given);
    if (clip.left >= clip.right || clip.top >= clip.bottom || s.n <= 0) return;
    const bool wrap = (style.para_flags & PARA_WRAP) != 0;
    const int64_t R = clip.right;
    const int64_t left = std::max<int64_t>(clip.left, x0);  // the first column written
    sgr_look look{style.background, style.foreground, style.attributes};
    int64_t x = x0;
    int32_t y = y0;
    int32_t i = 0;
    while (i < s.n && y < clip.bottom) {
        uint32_t c = s.at(i);
        if (escapes && c == ESC) {
            int32_t k = read_escape(s, i, look);
            if (k > 0) {
                i += k;
                continue;
            }
        }
        if (c == LF) {
            y++;
            x = x0;
            i++;
            continue;
        }
        int32_t cw = char_width(int32_t(c));
        if (cw == 0) {  // a combining mark has no cell of its own: dropped
            i++;
            continue;
        }
        if (x < left) {
            // Left of the clip: a wide character that straddles the edge
            // leaves the cell inside untouched.
            x += cw;
            i++;
        } else if (x + cw <= R) {
            if (y >= clip.top) write_char(s, i, int32_t(x), y, cw, look, style.attributes);
            x += cw;
            i++;
        } else if (x == x0 || !wrap) {
            // A character that fits no row stops a wrapping text, as it
            // stops the measurement; without wrap it goes with the rest of
            // its line.
            if (wrap) return;
            x += cw;
        } else {
            x += cw;
        }
        if (x >= R) {
            if (wrap) {
                y++;
                x = x0;
            } else {
                i = skip_line(s, i, escapes, look);
            }
        }
    }
}

}  // namespace

void render_text(const cell* text, int32_t x0, int32_t y0, const clip_rect& clip,
                 const tui_text_style& style) {
    if (style.styled_cells) {
        render_cells(style.styled_cells + 1, style.styled_cells[0].code_point, x0, y0, clip, style);
        return;
    }
    if (!text || type_of(text) != TYPE_STRING) return;
    draw_source(string_chars(text), x0, y0, clip, style, (style.attributes & ATTR_TEXT) != 0);
}

void render_cells(const tui_cell* cells, uint32_t count, int32_t x0, int32_t y0, const clip_rect& clip,
                  const tui_text_style& style) {
    if (!cells) return;
    draw_source(cell_source{cells, int32_t(std::min<uint32_t>(count, INT32_MAX))}, x0, y0, clip, style,
                false);
}

void fill_rect(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t background) {
    int64_t right = std::min<int64_t>(int64_t(left) + width, scr.width);
    int64_t bottom = std::min<int64_t>(int64_t(top) + height, scr.height);
    int32_t l = std::max(left, 0), t = std::max(top, 0);
    for (int32_t y = t; y < bottom; y++) {
        tui_cell* row = cell_at(0, y);
        for (int32_t x = l; x < right; x++) {
            row[x].code_point = ' ';
            row[x].background = background;
        }
    }
}

wrapped_size measure_text_wrapped(const cell* text, int32_t max_width) {
    wrapped_size m{0, 1};
    if (!text || type_of(text) != TYPE_STRING) return m;
    string_source s = string_chars(text);
    int32_t current = 0;
    for (int32_t i = 0; i < s.n;) {
        uint32_t c = s.at(i);
        if (c == LF) {
            m.lines++;
            m.width = std::max(m.width, current);
            current = 0;
            i++;
            continue;
        }
        int32_t cw = char_width(int32_t(c));
        current += cw;
        if (max_width > 0 && current > max_width) {
            m.lines++;
            int32_t before = current - cw;
            m.width = std::max(m.width, before);
            if (before < 1) break;  // one character is wider than the limit
            current = 0;
            continue;  // the same character begins the next line
        }
        i++;
    }
    m.width = std::max(m.width, current);
    return m;
}

text_alignment align_text(const cell* text, const clip_rect& box, uint32_t flags) {
    int32_t w = box.right - box.left, h = box.bottom - box.top;
    if (flags == 0) return {0, 0, w, h};
    wrapped_size m = measure_text_wrapped(text, w);
    text_alignment a{0, 0, m.width, m.lines};
    if (m.width < w) {
        if (flags & PARA_CENTER) a.x = (w - m.width) / 2;
        else if (flags & PARA_RIGHT) a.x = w - m.width;
    }
    if (m.lines < h) {
        if (flags & PARA_MIDDLE) a.y = (h - m.lines) / 2;
        else if (flags & PARA_BOTTOM) a.y = h - m.lines;
    }
    return a;
}

}  // namespace zef::gui
