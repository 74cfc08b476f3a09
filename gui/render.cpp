// The generic widget renderer: what every widget kind without a look of its
// own shows, and what the others draw their parts over. It reads the face
// copy the widget holds; nothing on its way allocates or evaluates until
// the draw hook runs, last, so the facet cells it reads stay where they are.
#include <algorithm>
#include <climits>

#include "gui/colors.h"
#include "gui/faces.h"
#include "gui/render.h"
#include "gui/windows.h"
#include "gui/utilities.h"
#include "runtime/core/block.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/text.h"
#include "runtime/base/value.h"

namespace zef::gui {

draw_fn draw_hook = nullptr;

namespace {

// Positions of the fields of a para and a font that the renderer reads.
enum : uint32_t { PARA_ALIGN = 4, PARA_V_ALIGN = 5, PARA_WRAP_Q = 6, FONT_COLOR = 6 };

struct render_words {
    bool made;
    uint32_t right, center, middle, bottom;  // canonical symbols
    cell hint;                               // a word! of `hint`
};
render_words rw;


bool object_q(const cell* c) { return c && type_in_q(c, OBJECT_TYPES); }


// The widget's own callback default: escapes in the face's text are read.
void render_with_escapes(int32_t x, int32_t y, widget* w) { render_widget(x, y, w, ATTR_TEXT); }

// An image is w cells a row: each row is drawn on its own and cut at the
// clip's edges, so that a parent that cuts the widget cuts every row of
// the picture the same and never moves one row's cells onto the next.
// The row width is the one the cells were made at: the box, within what
// the console shows. A count that is no whole number of such rows (the
// console resized since) draws only the whole rows it holds.
void draw_image_cells(int32_t x, int32_t y, const widget* w, const clip_rect& clip,
                      const tui_text_style& style) {
    widget_box box = widget_size(w);
    int32_t row = std::min(box.width, std::max(scr.console_width, 1));
    if (row <= 0 || !w->image_cells) return;
    uint32_t rows = w->image_count / uint32_t(row);
    tui_text_style cut = style;
    cut.para_flags &= ~uint32_t(PARA_WRAP);
    int64_t first = std::max<int64_t>(0, int64_t(clip.top) - y);
    int64_t last = std::min<int64_t>(rows, int64_t(clip.bottom) - y);
    for (int64_t r = first; r < last; r++)
        render_cells(w->image_cells.get() + r * row, uint32_t(row), x, y + int32_t(r), clip, cut);
}

// A start moved by an offset, held within what a position can be.
int32_t moved(int32_t at, int32_t by) {
    return int32_t(std::clamp<int64_t>(int64_t(at) + by, INT32_MIN, INT32_MAX));
}

// The face's text, or its hint (dimmed) when it has no text; null when
// there is nothing to write.
const cell* face_text(const cell* face, uint32_t& attributes) {
    const cell* text = facet(face, FACE_TEXT);
    if (text && type_of(text) == TYPE_STRING && string::zs_length(text) > 0) return text;
    const cell* options = facet(face, FACE_OPTIONS);
    if (!options || type_of(options) != TYPE_BLOCK) return text;
    cell list = *options;
    cell* hint = block::select_word(&list, &rw.hint, false);
    if (!hint || type_of(hint) != TYPE_STRING) return text;
    attributes |= ATTR_DIM;
    return hint;
}

}  // namespace

clip_rect widget_clip(int32_t x, int32_t y, const widget* w) {
    widget_box size = widget_size(w);
    int64_t l = x, t = y, r = int64_t(x) + size.width, b = int64_t(y) + size.height;
    const widget* p = w->parent;
    if (p && !window_widget_q(p)) {
        int64_t px = int64_t(x) - truncated_cells(w->left), py = int64_t(y) - truncated_cells(w->top);
        widget_box ps = widget_size(p);
        l = std::max(l, px);
        t = std::max(t, py);
        r = std::min(r, px + ps.width);
        b = std::min(b, py + ps.height);
    }
    // A box wholly off the screen is empty, and stays on the screen too.
    l = std::clamp<int64_t>(l, 0, scr.width);
    t = std::clamp<int64_t>(t, 0, scr.height);
    r = std::clamp<int64_t>(r, l, scr.width);
    b = std::clamp<int64_t>(b, t, scr.height);
    return {int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
}

uint32_t para_flags(const cell* para) {
    uint32_t flags = 0;
    if (const cell* a = facet(para, PARA_ALIGN)) {
        uint32_t s = word_canonical(a);
        if (s && s == rw.right) flags |= PARA_RIGHT;
        else if (s && s == rw.center) flags |= PARA_CENTER;
    }
    if (const cell* v = facet(para, PARA_V_ALIGN)) {
        uint32_t s = word_canonical(v);
        if (s && s == rw.middle) flags |= PARA_MIDDLE;
        else if (s && s == rw.bottom) flags |= PARA_BOTTOM;
    }
    if (const cell* wrap = facet(para, PARA_WRAP_Q); wrap && type_of(wrap) == TYPE_LOGIC && logic_value(wrap))
        flags |= PARA_WRAP;
    return flags;
}

uint32_t font_color(const cell* font) {
    const cell* c = facet(font, FONT_COLOR);
    return c && type_of(c) == TYPE_TUPLE ? tuple_to_color(c) : 0;
}

uint32_t font_foreground(const cell* font) {
    const cell* c = facet(font, FONT_COLOR);
    return c && type_of(c) == TYPE_TUPLE ? rgb_to_xterm256(tuple_to_color(c)) : color_word(COLOR_DEFAULT, 0);
}

void render_widget(int32_t x, int32_t y, widget* w, uint32_t attributes) {
    const cell* face = &w->face;
    tui_text_style style{};
    if (const cell* color = facet(face, FACE_COLOR); color && type_of(color) == TYPE_TUPLE)
        style.background = rgb_to_xterm256(tuple_to_color(color));
    if (const cell* font = facet(face, FACE_FONT); object_q(font))
        style.foreground = font_foreground(font);
    if (const cell* para = facet(face, FACE_PARA); object_q(para)) style.para_flags = para_flags(para);

    clip_rect clip = widget_clip(x, y, w);
    if (clip.right - clip.left < 1 || clip.bottom - clip.top < 1) return;
    fill_rect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, style.background);

    if (w->image_count) draw_image_cells(x, y, w, clip, style);

    style.attributes = attributes;
    if (w->face_ui) {
        cell ui = UNSET_CELL;
        cell_ops::set_type(&ui, TYPE_STRING);
        set_series_head(&ui, 0);
        set_series_node(&ui, w->face_ui);
        set_string_side(&ui, 0);
        render_text(&ui, x, y, clip, style);
    }

    if (!(attributes & ATTR_NO_FACE_TEXT)) {
        uint32_t text_attributes = attributes;
        const cell* text = face_text(face, text_attributes);
        if (text && type_of(text) == TYPE_STRING) {
            widget_box box = widget_size(w);
            text_alignment at = align_text(text, clip_rect{0, 0, box.width, box.height}, style.para_flags);
            tui_text_style text_style = style;
            text_style.attributes = text_attributes;
            // Styled cells stand for the text, placed by its extent.
            text_style.styled_cells = w->styled_cells.get();
            render_text(text, moved(x, at.x), moved(y, at.y), clip, text_style);
        }
    }

    // Last: the draw block may evaluate code, which may move every facet.
    const cell* draw = facet(face, FACE_DRAW);
    if (draw_hook && draw && type_of(draw) == TYPE_BLOCK && block::zs_length(draw) > 0) {
        cell block = *draw;
        draw_hook(w, &block, x, y, clip, attributes);
    }
}

void install_renderers() {
    if (rw.made) return;
    rw.right = canonical_symbol("right");
    rw.center = canonical_symbol("center");
    rw.middle = canonical_symbol("middle");
    rw.bottom = canonical_symbol("bottom");
    rw.hint = UNSET_CELL;
    cell_ops::set_type(&rw.hint, TYPE_WORD);
    set_word_symbol(&rw.hint, symbol::make("hint"));
    rw.made = true;
    generic_renderer = render_with_escapes;
}

}  // namespace zef::gui
