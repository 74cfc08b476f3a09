#include "gui/kinds_list.h"

#include "gui/faces.h"
#include "gui/render.h"
#include "gui/routing.h"
#include "gui/utilities.h"
#include "gui/windows.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/series/map.h"
#include "runtime/eval/callbacks.h"

namespace zef::gui {

namespace {

enum : int32_t { KEY_UP = -20, KEY_DOWN = -21 };

struct helper_words {
    bool made;
    uint32_t helpers;  // TUI-helpers
    uint32_t progress, text_list, checkbox, radio;  // the make-...-ui fields
    uint32_t progress_type, text_list_type;         // canonical symbols of the kinds
};
helper_words hw;

void make_words() {
    if (hw.made) return;
    hw.helpers = symbol::make("TUI-helpers");
    hw.progress = symbol::make("make-progress-ui");
    hw.text_list = symbol::make("make-text-list-ui");
    hw.checkbox = symbol::make("make-checkbox-ui");
    hw.radio = symbol::make("make-radio-ui");
    hw.progress_type = canonical_symbol("progress");
    hw.text_list_type = canonical_symbol("text-list");
    hw.made = true;
}

// Runs the function of TUI-helpers named by the symbol with the widget's
// face, through the evaluation stack, and leaves its result in `result`
// (a cell the caller keeps on the stack). A helper that a script replaced
// by something that is no function is not called.
bool run_helper(uint32_t name, const widget* w, cell* result) {
    make_words();
    const cell* helpers = _context::global_value_cell(hw.helpers);
    if (!helpers || !type_in_q(helpers, OBJECT_TYPES)) return false;
    int32_t i = object::find_symbol(object_context(helpers), name);
    if (i < 0) return false;
    cell* fn = stack::push(object::get_values(helpers) + i);
    if (type_of(fn) != TYPE_FUNCTION) {
        stack::pop(1);
        return false;
    }
    cell* face = stack::push(&w->face);
    cell word = UNSET_CELL;
    cell_ops::set_type(&word, TYPE_WORD);
    set_word_symbol(&word, name);
    callbacks::run(fn, &word, face, 1, result, 0);
    stack::pop(2);
    return true;
}

void rebuild_with(uint32_t name, widget* w) {
    cell* result = stack::push(&NONE_CELL);
    run_helper(name, w, result);
    stack::pop(1);
}

// The mark's text answered by the helper becomes the face-ui text, as the
// helper's own set-face-ui left it; a face whose widget went meanwhile
// keeps nothing.
void choice_ui(uint32_t name, widget* w) {
    int32_t handle = w->handle;
    cell* result = stack::push(&NONE_CELL);
    if (run_helper(name, w, result) && widget_of(handle) == w && type_of(result) == TYPE_STRING)
        w->face_ui = series_node(result);
    stack::pop(1);
}

void progress_update(widget* w) {
    make_words();
    rebuild_with(hw.progress, w);
}

// ---- text-list ----

int32_t item_count(const cell* data) {
    uint32_t t = type_of(data);
    if (t == TYPE_MAP) return map::count(data);
    if (t == TYPE_BLOCK || t == TYPE_HASH) return block::zs_length(data);
    return 0;
}

// The same series at the same position (or, for other values, the same
// datatype): the rows already built still belong to it.
bool same_data_q(const cell* a, const cell* b) {
    if (type_of(a) != type_of(b)) return false;
    if (!type_in_q(a, SERIES_TYPES)) return true;
    return series_node(a) == series_node(b) && series_head(a) == series_head(b);
}

const cell* facet_or_none(const cell* face, uint32_t position) {
    const cell* c = facet(face, position);
    return c ? c : &NONE_CELL;
}

// Another series in `data` starts the list from its top; a list that
// shrank to no more items than the rows scrolled off does too.
void text_list_update(widget* w) {
    make_words();
    const cell* data = facet_or_none(&w->face, FACE_DATA);
    if (!same_data_q(data, &w->cached)) {
        w->cached = *data;
        w->data = 0;
    }
    uint32_t t = type_of(data);
    if ((t == TYPE_BLOCK || t == TYPE_HASH) && block::zs_length(data) <= w->data) w->data = 0;
    rebuild_with(hw.text_list, w);
}

int32_t selected_of(const widget* w) {
    const cell* s = facet_or_none(&w->face, FACE_SELECTED);
    return type_of(s) == TYPE_INTEGER ? cell_ops::get_int(s) : 0;
}

void set_selected(widget* w, int32_t value) {
    if (cell* s = facet(&w->face, FACE_SELECTED)) *s = integer_cell(value);
}

// The selection moved to `picked`: select first, whose handler may move it
// elsewhere (then the list leaves it there), then the rows, then change.
int32_t selection_moved(widget* w, int32_t picked, int32_t before) {
    int32_t handle = w->handle;
    int32_t answer = send_face_event(EVENT_SELECT, w, picked);
    if (answer == ROUTE_STOP) return ROUTE_STOP;
    if (widget_of(handle) != w) return ROUTE_STOP;
    int32_t now = selected_of(w);
    if (now != before) return 0;
    set_selected(w, picked);
    text_list_update(w);
    if (widget_of(handle) != w) return ROUTE_STOP;
    invalidate(w);
    if (answer == ROUTE_ON && send_face_event(EVENT_CHANGE, w, picked) == ROUTE_STOP) return ROUTE_STOP;
    return 0;
}

}  // namespace

uint32_t progress_type() {
    make_words();
    return hw.progress_type;
}

uint32_t text_list_type() {
    make_words();
    return hw.text_list_type;
}

void setup_progress(widget* w) {
    w->update = progress_update;
    w->render = progress_render;
    progress_update(w);
}

void setup_text_list(widget* w) {
    w->data = 0;
    w->cached = NONE_CELL;
    w->update = text_list_update;
    w->event = text_list_event;
    text_list_update(w);
}

void check_update(widget* w) {
    make_words();
    choice_ui(hw.checkbox, w);
}

void radio_update(widget* w) {
    make_words();
    choice_ui(hw.radio, w);
}

void progress_render(int32_t x, int32_t y, widget* w) { render_widget(x, y, w, 0); }

int32_t text_list_event(widget* w, int32_t type, native_event* record) {
    int32_t before = selected_of(w);
    int32_t picked = before;
    int32_t n = item_count(facet_or_none(&w->face, FACE_DATA));
    if (type == EVENT_KEY) {
        int32_t top = w->data;
        if (record->key == KEY_UP) {
            if (picked > 1) {
                picked--;
                if (picked - 1 < top && top > 0) top--;
            }
        } else if (record->key == KEY_DOWN) {
            if (picked < n) {
                picked++;
                if (top < picked - widget_size(w).height) top++;
            }
        } else {
            return 0;
        }
        w->data = top;
    } else if (type == EVENT_FOCUS) {
        int32_t handle = w->handle;
        text_list_update(w);
        if (widget_of(handle) != w) return ROUTE_STOP;
        invalidate(w);
        return 0;
    } else if (type == EVENT_CLICK) {
        int32_t row = w->data + truncated_cells(record->y) + 1;
        // A click below the last item selects nothing.
        if (row > n) return 0;
        picked = row;
        if (type_of(facet_or_none(&w->face, FACE_SELECTED)) != TYPE_INTEGER) set_selected(w, before);
    } else {
        return 0;
    }
    if (picked == before) return 0;
    return selection_moved(w, picked, before);
}

}  // namespace zef::gui
