// The rich-text widget and its metrics. Building the cells reads the face
// copy the widget holds and the text's buffer; nothing on the way allocates
// or evaluates (a word's value is only looked up), so the raw pointers into
// the text stay good until the style block is done. A fault in the block
// raises draw-invalid where it stands: the cells already styled keep
// their styles, and the array stays the widget's, sized to the text.
//
// Ranges in the style block count characters, and so do the cells, one per
// character whatever its plane: a range is applied as it stands, so that a
// style after a character above U+FFFF lands on the character it names.
#include "gui/rich_text_widget.h"

#include <algorithm>
#include <climits>
#include <new>

#include "gui/colors.h"
#include "gui/faces.h"
#include "gui/render.h"
#include "gui/utilities.h"
#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/point.h"

namespace zef::gui {

namespace {

constexpr uint32_t LF = 10;
constexpr int32_t NO_LIMIT = INT32_MAX;

struct rich_text_words {
    bool made;
    uint32_t rich_text;  // canonical symbols
    uint32_t backdrop, bold, italic, underline, strike, border;
};
rich_text_words rw;


void make_words() {
    if (rw.made) return;
    rw.rich_text = canonical_symbol("rich-text");
    rw.backdrop = canonical_symbol("backdrop");
    rw.bold = canonical_symbol("bold");
    rw.italic = canonical_symbol("italic");
    rw.underline = canonical_symbol("underline");
    rw.strike = canonical_symbol("strike");
    rw.border = canonical_symbol("border");
    rw.made = true;
}


// The characters of a string from its position, read in place.
struct text_chars {
    memory::series_buffer* b;
    uint32_t head;
    int32_t n;
    uint32_t at(int32_t i) const { return string::char_at(b, head + uint32_t(i)); }
};

text_chars chars_of(const cell* text) {
    cell s = *text;
    int32_t n = string::zs_length(&s);
    return {series_buffer_of(&s), uint32_t(series_head(&s)), std::max(n, 0)};
}

// The range clipped to the n cells: a start below 0 gives up the part cut
// off; false when nothing is left.
bool clip_range(int32_t n, int32_t& start, int32_t& count) {
    int64_t s = start, k = count;
    if (s < 0) {
        k += s;
        s = 0;
    }
    k = std::min<int64_t>(k, int64_t(n) - s);
    if (k <= 0) return false;
    start = int32_t(s);
    count = int32_t(k);
    return true;
}

// The palette colour of a face's `color`: a tuple not fully transparent
// (three components, or a fourth other than 255), else the default.
uint32_t background_of(const cell* color) {
    if (!color || type_of(color) != TYPE_TUPLE) return 0;
    uint32_t n = tuple_length(color);
    if (n < 3 || (n >= 4 && tuple_bytes(color)[3] == 255)) return 0;
    return rgb_to_xterm256(tuple_to_color(color));
}

void render_rich_text(int32_t x, int32_t y, widget* w) { render_widget(x, y, w, 0); }

// The box the metrics wrap at: the face's size, or no limit without one.
struct box_limit {
    int32_t width, height;
};
box_limit box_of(const cell* face) {
    const cell* size = facet(face, FACE_SIZE);
    if (size && type_of(size) == TYPE_PAIR) return {pair_x(size), pair_y(size)};
    if (size && type_of(size) == TYPE_POINT2D)
        return {truncated_cells(point_coord(size, 0)), truncated_cells(point_coord(size, 1))};
    return {NO_LIMIT, NO_LIMIT};
}

struct caret_place {
    int32_t column, line;
};

// Where character `count` starts: the text walked from its head, a line
// feed opening a line, a character that passes the box's width moved to
// the next line (a character too wide for any line stops the walk). A
// line feed starts where the line it ends stops; no character taken
// answers the top left.
caret_place caret_start(const text_chars& t, int32_t count, int32_t width) {
    int64_t column = 0;
    int32_t line = 0, taken = 0, i = 0;
    caret_place start{0, 0};
    while (taken < count && i < t.n) {
        uint32_t c = t.at(i);
        if (c == LF) {
            start = {int32_t(column), line};
            line++;
            column = 0;
            taken++;
            i++;
            continue;
        }
        int32_t cw = char_width(int32_t(c));
        if (column + cw > width) {
            if (column < 1) break;
            line++;
            column = 0;
            continue;
        }
        start = {int32_t(column), line};
        column += cw;
        taken++;
        i++;
    }
    return start;
}

// The caret index at column x of line y, counted from 1. A character that
// passes the width on the way to line y is read again on the next line and
// counted once; one too wide for any line stays where it is.
int32_t caret_at(const text_chars& t, int32_t x, int32_t y, int32_t width, bool char_index) {
    int32_t index = 1, line = 0, i = 0;
    int64_t column = 0;
    while (i < t.n && line < y) {
        uint32_t c = t.at(i);
        index++;
        i++;
        if (c == LF) {
            line++;
            column = 0;
            continue;
        }
        int64_t before = column;
        column += char_width(int32_t(c));
        if (column >= width) {
            line++;
            if (column > width && before > 0) {
                index--;
                i--;
            }
            column = 0;
        }
    }
    if (line == y) {
        while (i < t.n && column < x) {
            uint32_t c = t.at(i);
            index++;
            if (c == LF) break;
            column += char_width(int32_t(c));
            i++;
        }
    }
    if (char_index && i >= t.n && column <= x && line <= y) index--;
    return index;
}

// A pair's integers, or a point's coordinates truncated toward zero.
void point_argument(const cell* a, int32_t& x, int32_t& y) {
    x = y = 0;
    if (type_of(a) == TYPE_PAIR) {
        x = pair_x(a);
        y = pair_y(a);
    } else if (type_of(a) == TYPE_POINT2D) {
        x = truncated_cells(point_coord(a, 0));
        y = truncated_cells(point_coord(a, 1));
    }
}

}  // namespace

void style_color(tui_cell* cells, int32_t start, int32_t count, uint32_t packed, bool foreground) {
    int32_t n = int32_t(cells[0].code_point);
    if (!clip_range(n, start, count)) return;
    uint32_t color = rgb_to_xterm256(packed);
    for (tui_cell* c = cells + 1 + start, *end = c + count; c < end; c++)
        (foreground ? c->foreground : c->background) = color;
}

void style_attribute(tui_cell* cells, int32_t start, int32_t count, uint32_t bits) {
    int32_t n = int32_t(cells[0].code_point);
    if (!clip_range(n, start, count)) return;
    for (tui_cell* c = cells + 1 + start, *end = c + count; c < end; c++) c->attributes |= bits;
}

namespace draw_dialect {

void parse_text_styles(widget*, tui_cell* cells, const cell* styles, const cell* text) {
    make_words();
    cell blk = *styles;
    int32_t n = block::zs_length(&blk);
    const cell* head = block::zs_head(&blk);
    int32_t length = chars_of(text).n;
    int32_t start = 0, count = 0;
    auto fail = [&](int32_t at) {
        cell where = blk;
        set_series_head(&where, uint32_t(series_head(&blk) + at));
        fire(err::script_draw_invalid, &where);
    };
    auto skip_type = [&](int32_t& i, uint32_t type) {
        if (i + 1 < n && type_of(head + i + 1) == type) i++;
    };
    for (int32_t i = 0; i < n; i++) {
        const cell* v = head + i;
        switch (type_of(v)) {
            case TYPE_PAIR: {
                int64_t s = int64_t(pair_x(v)) - 1, k = pair_y(v);
                if (s + k > length) k = length - s;
                start = int32_t(std::max<int64_t>(s, INT32_MIN));
                count = int32_t(std::clamp<int64_t>(k, INT32_MIN, INT32_MAX));
                continue;
            }
            case TYPE_TUPLE:
                style_color(cells, start, count, tuple_to_color(v), true);
                continue;
            case TYPE_STRING:
            case TYPE_INTEGER:
            case TYPE_FLOAT:
                continue;
            case TYPE_WORD:
                break;
            default:
                fail(i);
        }
        uint32_t s = word_canonical(v);
        if (s == rw.backdrop) {
            if (i + 1 >= n) fail(i);
            const cell* color = head + i + 1;
            if (type_of(color) == TYPE_WORD) {
                color = word_context(color) == 0 ? nullptr : word::value_cell(color);
            }
            if (!color || type_of(color) != TYPE_TUPLE) fail(i);
            style_color(cells, start, count, tuple_to_color(color), false);
            i++;
        } else if (s == rw.bold || s == rw.italic) {
            style_attribute(cells, start, count, s == rw.bold ? ATTR_BOLD : ATTR_ITALIC);
        } else if (s == rw.underline || s == rw.strike || s == rw.border) {
            if (s != rw.border) style_attribute(cells, start, count, s == rw.underline ? ATTR_UNDERLINE : ATTR_STRIKE);
            skip_type(i, TYPE_TUPLE);
            skip_type(i, TYPE_LIT_WORD);
        } else {
            fail(i);
        }
    }
}

}  // namespace draw_dialect

void update_rich_text(widget* w) {
    const cell* face = &w->face;
    const cell* text = facet(face, FACE_TEXT);
    if (!text || type_of(text) != TYPE_STRING) return;
    text_chars t = chars_of(text);
    tui_cell* kept = w->styled_cells.get();
    if (kept && int32_t(kept[0].code_point) < t.n) w->styled_cells.reset();
    const cell* data = facet(face, FACE_DATA);
    if (t.n == 0 || !data || type_of(data) != TYPE_BLOCK) {
        w->styled_cells.reset();
        return;
    }
    if (!w->styled_cells) {
        w->styled_cells.reset(new (std::nothrow) tui_cell[size_t(t.n) + 1]());
        if (!w->styled_cells) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    }
    tui_cell* cells = w->styled_cells.get();
    cells[0] = tui_cell{uint32_t(t.n), 0, 0, 0};
    uint32_t background = background_of(facet(face, FACE_COLOR));
    for (int32_t i = 0; i < t.n; i++) cells[i + 1] = tui_cell{t.at(i), background, 0, 0};
    cell styles = *data;
    cell chars = *text;
    draw_dialect::parse_text_styles(w, cells, &styles, &chars);
}

bool setup_rich_text(widget* w) {
    make_words();
    if (uint32_t(w->type) != rw.rich_text) return false;
    w->update = update_rich_text;
    w->render = render_rich_text;
    update_rich_text(w);
    return true;
}

void OS_text_box_metrics(const cell* face, const cell* argument, int32_t type, cell* result) {
    const cell* text = facet(face, FACE_TEXT);
    if (!text || type_of(text) != TYPE_STRING) {
        *result = NONE_CELL;
        return;
    }
    text_chars t = chars_of(text);
    box_limit box = box_of(face);
    switch (type) {
        case 0:
        case 6: {
            int32_t count = type_of(argument) == TYPE_INTEGER ? cell_ops::get_int(argument) : 0;
            caret_place at = caret_start(t, count, box.width);
            // The lower caret stands below the upper one, in its column.
            point2D::make_at(result, float(at.column), float(type == 6 ? int64_t(at.line) + 1 : at.line));
            return;
        }
        case 1:
        case 5: {
            int32_t x, y;
            point_argument(argument, x, y);
            *result = integer_cell(caret_at(t, x, y, box.width, type == 5));
            return;
        }
        case 2:
            float_::set(result, 1.0);
            return;
        case 3: {
            cell s = *text;
            wrapped_size size = measure_text_wrapped(&s, box.width);
            point2D::make_at(result, float(size.width), float(size.lines));
            return;
        }
        default: {
            cell s = *text;
            *result = integer_cell(measure_text_wrapped(&s, box.width).lines);
            return;
        }
    }
}

}  // namespace zef::gui
