#include "gui/kinds.h"

#include <algorithm>

#include "gui/colors.h"
#include "gui/faces.h"
#include "gui/kinds_list.h"
#include "gui/render.h"
#include "gui/rich_text_widget.h"
#include "gui/routing.h"
#include "gui/utilities.h"
#include "gui/windows.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/text.h"

namespace zef::gui {

namespace {

// Key codes the input decoder gives the keys a kind reacts to.
enum : int32_t {
    KEY_RIGHT = -22,
    KEY_LEFT = -23,
    KEY_CTRL_B = 2,
    KEY_CTRL_F = 6,
    KEY_TAB = 9,
    KEY_LINE_FEED = 10,
    KEY_ENTER = 13,
    KEY_BACKSPACE = 8,
    KEY_DELETE_BACK = 127,
    KEY_SPACE = 32,
};

struct kind_words {
    bool made;
    uint32_t base, field, button, group_box, check, radio;  // canonical symbols
    uint32_t caret, round;
    cell border_corners, border_color;  // word! cells to look options up by
};
kind_words kw;



bool string_q(const cell* c) { return c && type_of(c) == TYPE_STRING; }

// ---- base ----

// A base whose options name a face after `caret` marks where the cursor
// stands while that face has the focus: the named widget shows a caret,
// and while it is focused the caret is moved to (x, y).
void caret_scan(widget* w, int32_t x, int32_t y) {
    const cell* options = facet(&w->face, FACE_OPTIONS);
    if (!options || type_of(options) != TYPE_BLOCK) return;
    cell list = *options;
    int32_t n = block::zs_length(&list);
    if (n % 2 != 0) return;
    for (int32_t i = 0; i < n; i += 2) {
        const cell* pair = block::zs_head(&list) + i;
        if (word_canonical(pair) != kw.caret) continue;
        w->flags |= WIDGET_CARET_HOLDER;
        widget* target = face_handle_q(pair + 1);
        if (!target) continue;
        if (!(target->flags & WIDGET_CARET)) {
            target->flags |= WIDGET_CARET;
            // Counted now, so that its window shows the cursor for it.
            count_caret(target);
        }
        if (has_focus_q(target)) {
            scr.caret_x = x;
            scr.caret_y = y;
        }
    }
}

void setup_base(widget* w) {
    caret_scan(w, 0, 0);
    w->render = base_render;
}

// ---- field ----

void setup_field(widget* w) {
    w->flags |= WIDGET_CARET;
    w->edit = std::make_unique<tui_field_edit>();
    const cell* text = facet(&w->face, FACE_TEXT);
    if (string_q(text)) {
        text_measure m = measure_text(text, widget_size(w).width);
        w->edit->caret_index = m.count;
        w->edit->caret_column = m.width;
        w->edit->text_width = m.width;
    }
    w->render = field_render;
    w->event = field_event;
}

// The face's text as a string: any other value is replaced by an empty
// string, so that the keys always have something to edit.
cell* field_text(widget* w) {
    cell* text = facet(&w->face, FACE_TEXT);
    if (!text || string_q(text)) return text;
    cell fresh;
    string::make_at(&fresh, 16);
    text = facet(&w->face, FACE_TEXT);
    if (text) *text = fresh;
    return text;
}

int32_t width_at(const cell* text, int32_t index) {
    memory::series_buffer* b = series_buffer_of(text);
    return char_width(int32_t(string::char_at(b, uint32_t(series_head(text) + index))));
}

// Answers whether the key changed the text.
bool field_key(widget* w, int32_t key) {
    tui_field_edit& e = *w->edit;
    cell* text = field_text(w);
    if (!text) return false;
    int32_t length = string::zs_length(text);
    int32_t head = series_head(text);
    if (key == KEY_BACKSPACE || key == KEY_DELETE_BACK) {
        if (e.caret_index > 0) {
            e.caret_index--;
            int32_t cw = width_at(text, e.caret_index);
            string::remove_chars(text, uint32_t(head + e.caret_index), 1);
            e.caret_column -= cw;
            e.text_width -= cw;
            return true;
        }
    } else if (key == KEY_LEFT || key == KEY_CTRL_B) {
        if (e.caret_index > 0) {
            e.caret_index--;
            e.caret_column -= width_at(text, e.caret_index);
        }
    } else if (key == KEY_RIGHT || key == KEY_CTRL_F) {
        if (e.caret_index < length) {
            e.caret_column += width_at(text, e.caret_index);
            e.caret_index++;
        }
    } else if (key > 31) {
        int32_t cw = char_width(key);
        if (e.text_width <= widget_size(w).width - cw) {
            uint32_t at = uint32_t(head + std::min(e.caret_index, length));
            // A character from 80h on needs wider units wherever it goes.
            memory::series_buffer* b = string::widen_for(series_buffer_of(text), uint32_t(key), true);
            string::insert_char(b, at, uint32_t(key));
            e.caret_index++;
            e.caret_column += cw;
            e.text_width += cw;
            return true;
        }
    }
    return false;
}

// ---- group-box ----

constexpr uint32_t SQUARE_CORNERS[4] = {0x250C, 0x2510, 0x2514, 0x2518};
constexpr uint32_t ROUND_CORNERS[4] = {0x256D, 0x256E, 0x2570, 0x256F};
constexpr uint32_t LINE_ACROSS = 0x2500, LINE_DOWN = 0x2502;

struct frame_look {
    const uint32_t* corners;
    bool colored;
    uint32_t color;
};

frame_look frame_options(const widget* w) {
    frame_look look{SQUARE_CORNERS, false, 0};
    const cell* options = facet(&w->face, FACE_OPTIONS);
    if (!options || type_of(options) != TYPE_BLOCK) return look;
    cell list = *options;
    if (const cell* corners = block::select_word(&list, &kw.border_corners, false))
        if (word_canonical(corners) == kw.round) look.corners = ROUND_CORNERS;
    if (const cell* color = block::select_word(&list, &kw.border_color, false))
        if (type_of(color) == TYPE_TUPLE) {
            look.colored = true;
            look.color = rgb_to_xterm256(tuple_to_color(color));
        }
    return look;
}

void border_cell(int32_t x, int32_t y, uint32_t cp, const clip_rect& clip, const frame_look& look) {
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) return;
    tui_cell* c = cell_at(x, y);
    c->code_point = cp;
    if (look.colored) c->foreground = look.color;
}

cell word_cell(const char* name) {
    cell c = UNSET_CELL;
    cell_ops::set_type(&c, TYPE_WORD);
    set_word_symbol(&c, symbol::make(name));
    return c;
}

void make_words() {
    if (kw.made) return;
    kw.base = canonical_symbol("base");
    kw.field = canonical_symbol("field");
    kw.button = canonical_symbol("button");
    kw.group_box = canonical_symbol("group-box");
    kw.check = canonical_symbol("check");
    kw.radio = canonical_symbol("radio");
    kw.caret = canonical_symbol("caret");
    kw.round = canonical_symbol("round");
    kw.border_corners = word_cell("border-corners");
    kw.border_color = word_cell("border-color");
    kw.made = true;
}

}  // namespace

void base_render(int32_t x, int32_t y, widget* w) {
    if (w->flags & WIDGET_CARET_HOLDER)
        caret_scan(w, x, y);
    else
        render_widget(x, y, w, ATTR_TEXT);
}

void field_render(int32_t x, int32_t y, widget* w) {
    w->bottom = w->top + 1;
    render_widget(x, y, w, ATTR_TEXT | (w->flags & WIDGET_PASSWORD ? uint32_t(ATTR_MASKED) : 0u));
    if (has_focus_q(w) && w->edit) {
        scr.caret_x = x + w->edit->caret_column;
        scr.caret_y = y;
    }
}

// The face's own key actors have seen the key before the edit. A key that
// changed the text (a character inserted, Backspace) is followed by a
// change event, on which View's field-sync loads `data` from the new text;
// caret moves, a refused character, Enter and Tab send none. So `data`
// follows the typing key by key, and is in step when Enter sends enter and
// when the focus leaves.
int32_t field_event(widget* w, int32_t type, native_event* record) {
    if (!w->edit) return 0;
    if (!field_text(w)) return 0;
    if (type == EVENT_CLICK) {
        const cell* text = facet(&w->face, FACE_TEXT);
        text_measure m = measure_text(text, truncated_cells(record->x));
        w->edit->caret_index = m.count;
        w->edit->caret_column = m.width;
        invalidate(w);
        return 0;
    }
    int32_t key = record->key;
    if (type != EVENT_KEY || key == 0 || key == KEY_TAB || key == KEY_ENTER || key == KEY_LINE_FEED)
        return 0;
    bool changed = field_key(w, key);
    invalidate(w);
    if (!changed) return 0;
    return send_face_event(EVENT_CHANGE, w, 0) == ROUTE_STOP ? ROUTE_STOP : 0;
}

void button_render(int32_t x, int32_t y, widget* w) {
    render_widget(x, y, w, ATTR_TEXT | (has_focus_q(w) ? uint32_t(ATTR_INVERSE) : 0u));
}

// Space presses the button as a click would; any other key only shows the
// button again.
int32_t button_event(widget* w, int32_t type, native_event* record) {
    if (type != EVENT_KEY || record->key == 0) return 0;
    if (record->key == KEY_SPACE) return send_pointer_event(EVENT_CLICK, w, 0, 0, 0) == ROUTE_STOP ? ROUTE_STOP : 0;
    invalidate(w);
    return 0;
}

void group_box_render(int32_t x, int32_t y, widget* w) {
    render_widget(x, y, w, ATTR_NO_FACE_TEXT);
    frame_look look = frame_options(w);
    widget_box box = widget_size(w);
    clip_rect clip = widget_clip(x, y, w);
    if (box.width <= 0 || box.height <= 0) return;
    int32_t right = x + box.width - 1, bottom = y + box.height - 1;
    for (int32_t i = x + 1; i < right; i++) {
        border_cell(i, y, LINE_ACROSS, clip, look);
        border_cell(i, bottom, LINE_ACROSS, clip, look);
    }
    for (int32_t j = y + 1; j < bottom; j++) {
        border_cell(x, j, LINE_DOWN, clip, look);
        border_cell(right, j, LINE_DOWN, clip, look);
    }
    border_cell(x, y, look.corners[0], clip, look);
    border_cell(right, y, look.corners[1], clip, look);
    border_cell(x, bottom, look.corners[2], clip, look);
    border_cell(right, bottom, look.corners[3], clip, look);
    const cell* text = facet(&w->face, FACE_TEXT);
    if (!string_q(text)) return;
    cell title = *text;
    tui_text_style style{ATTR_TEXT, 0, 0, 0, nullptr};
    if (const cell* font = facet(&w->face, FACE_FONT); font && type_in_q(font, OBJECT_TYPES))
        style.foreground = font_foreground(font);
    render_text(&title, x + 1, y, clip, style);
}

// Only the mark and caption the kind built show: the face's own text is the
// caption already.
void choice_render(int32_t x, int32_t y, widget* w) {
    render_widget(x, y, w, ATTR_TEXT | ATTR_NO_FACE_TEXT | (has_focus_q(w) ? uint32_t(ATTR_INVERSE) : 0u));
}

// Space and a click change `data` in place, with no change notification:
// the face hears of it through `change`. A check turns none to true, a
// logic to its opposite and anything else to false; a radio is set.
int32_t choice_event(widget* w, int32_t type, native_event* record) {
    if (type == EVENT_FOCUS) {
        invalidate(w);
        return 0;
    }
    bool press = type == EVENT_CLICK || (type == EVENT_KEY && record->key == KEY_SPACE);
    if (!press) return 0;
    cell* data = facet(&w->face, FACE_DATA);
    if (!data) return 0;
    bool on = true;
    if (uint32_t(w->type) == kw.check) {
        if (type_of(data) == TYPE_LOGIC) on = !truthy(data);
        else on = type_of(data) == TYPE_NONE;
    }
    *data = on ? TRUE_CELL : FALSE_CELL;
    int32_t handle = w->handle;
    w->update(w);
    if (widget_of(handle) != w) return ROUTE_STOP;
    invalidate(w);
    return send_face_event(EVENT_CHANGE, w, 0) == ROUTE_STOP ? ROUTE_STOP : 0;
}

void setup_kind(widget* w) {
    make_words();
    if (setup_rich_text(w)) return;
    uint32_t kind = uint32_t(w->type);
    if (kind == kw.base) {
        setup_base(w);
    } else if (kind == kw.field) {
        setup_field(w);
    } else if (kind == kw.button) {
        w->render = button_render;
        w->event = button_event;
    } else if (kind == kw.group_box) {
        w->render = group_box_render;
    } else if (kind == kw.check || kind == kw.radio) {
        w->data = 0;
        w->render = choice_render;
        w->update = kind == kw.check ? check_update : radio_update;
        w->event = choice_event;
        w->update(w);
    } else if (kind == progress_type()) {
        setup_progress(w);
    } else if (kind == text_list_type()) {
        setup_text_list(w);
    }
}

void install_kinds() {
    make_words();
    kind_setup = setup_kind;
}

}  // namespace zef::gui
