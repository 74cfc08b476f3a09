/*
 * Turns faces into widgets and carries facet changes over to them. OS_make_view builds a widget
 * from the facets; afterwards the handle at the head of the face's state block leads back to it,
 * and an integer in the second cell gathers change bits, which OS_update_view takes, clears and
 * applies. Destroying a face unlinks its font and para, frees its pane's widgets before its own
 * and sets its state to none. Focus handlers and update callbacks may free widgets, so a saved
 * handle number is checked before a widget is used again.
 */
#include "gui/glue.h"

#include <algorithm>

#include "gui/faces.h"
#include "gui/images.h"
#include "gui/kinds.h"
#include "gui/render.h"
#include "gui/timers.h"
#include "gui/utilities.h"
#include "gui/windows.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/numbers/point.h"
#include "runtime/core/names/context.h"
#include "runtime/platform/terminal.h"
#include "runtime/core/names/symbol.h"
#include "runtime/base/value.h"

namespace zef::gui {

namespace {

// The canonical symbols of the words the glue compares facets with, made
// once: symbols live for the run.
struct glue_words {
    uint32_t window, field, area, text_list, drop_list, drop_down;
    uint32_t data, remove, take, clear;
    uint32_t system, view, auto_sync;  // as made: the lookups resolve them
};

const glue_words& words() {
    static glue_words w;
    static bool made = false;
    // Filled on the first call and reused, so that later checks of kinds and actions only compare
    // integers.
    if (!made) {
        auto c = canonical_symbol;
        w = {c("window"), c("field"), c("area"), c("text-list"), c("drop-list"), c("drop-down"),
             c("data"), c("remove"), c("take"), c("clear"), symbol::make("system"), symbol::make("view"),
             symbol::make("auto-sync?")};
        made = true;
    }
    return w;
}

const cell* facet_or_none(const cell* face, uint32_t position) {
    const cell* c = facet(face, position);
    // A missing facet reads as none through one shared cell, so callers can test the type without
    // a null check and must not write through the pointer.
    return c ? c : &NONE_CELL;
}

// An integer or other truthy value does not count, and neither does a missing facet: without a
// logic true in `visible` or `enabled`, a face is hidden or disabled.
bool exactly_true(const cell* c) { return type_of(c) == TYPE_LOGIC && truthy(c); }
bool object_q(const cell* c) { return type_in_q(c, OBJECT_TYPES); }

// As word_canonical, refinements and issues taken too.
uint32_t name_canonical(const cell* c) {
    return type_in_q(c, WORD_TYPES) ? symbol::resolve(word_symbol(c)) : 0;
}

struct coordinates {
    float x, y;
    bool integers;  // read from a pair!
};
// A pair!'s integers or a point2D!'s floats; any other value is 0x0.
coordinates read_coordinates(const cell* c) {
    if (type_of(c) == TYPE_PAIR) return {float(pair_x(c)), float(pair_y(c)), true};
    if (type_of(c) == TYPE_POINT2D) return {point_coord(c, 0), point_coord(c, 1), false};
    return {0, 0, false};
}

// The face flags that a widget keeps, as widget flags.
uint32_t widget_flags_of(uint32_t face_bits) {
    uint32_t f = 0;
    if (face_bits & FACE_ALL_OVER) f |= WIDGET_ALL_OVER;
    if (face_bits & FACE_PASSWORD) f |= WIDGET_PASSWORD;
    if (face_bits & FACE_FOCUSABLE) f |= WIDGET_FOCUSABLE;
    if (face_bits & FACE_FULLSCREEN) f |= WIDGET_FULLSCREEN;
    return f;
}

void set_flag(widget* w, uint32_t flag, bool on) { w->flags = on ? w->flags | flag : w->flags & ~flag; }

bool is_window_type(const widget* w) { return uint32_t(w->type) == words().window; }

// The value cell of a field of the object, or null.
cell* field_of(const cell* object, uint32_t symbol) {
    if (!object_q(object)) return nullptr;
    int32_t i = object::find_symbol(object_context(object), symbol);
    return i < 0 ? nullptr : object::get_values(object) + i;
}

cell* auto_sync_field() {
    // Walks system/view/auto-sync? and gives null at whichever step is missing; auto_sync_off then
    // changes nothing.
    const cell* sys = _context::global_value_cell(words().system);
    if (!sys) return nullptr;
    cell* view = field_of(sys, words().view);
    return view ? field_of(view, words().auto_sync) : nullptr;
}

// auto-sync? off while a kind's update runs, so that the facets it sets
// only mark flags; put back on every way out. The field is looked up again
// at the end: the update may have moved the values.
class auto_sync_off {
public:
    auto_sync_off() {
        cell* f = auto_sync_field();
        // With no field found, active stays false and the destructor writes nothing back.
        if (!f) return;
        saved = *f;
        active = true;
        cell off;
        logic::make_at(&off, false);
        *f = off;
    }
    ~auto_sync_off() {
        if (!active) return;
        if (cell* f = auto_sync_field()) *f = saved;
    }
    auto_sync_off(const auto_sync_off&) = delete;
    auto_sync_off& operator=(const auto_sync_off&) = delete;

private:
    cell saved = NONE_CELL;
    bool active = false;
    // Declared after saved, so that cell is initialised before its address is registered. The
    // guard keeps the old value alive while the update runs and may collect.
    collector::root_guard keep{&saved};
};

void move_widget(widget* w, const cell* offset) {
    coordinates at = read_coordinates(offset);
    // The extent is taken before the edges change: a box from 2 to 12 moved to 5 ends at 15.
    float width = w->right - w->left, height = w->bottom - w->top;
    w->left = at.x;
    w->top = at.y;
    w->right = at.x + width;
    w->bottom = at.y + height;
}

void resize_widget(widget* w, const cell* size) {
    coordinates s = read_coordinates(size);
    w->right = w->left + s.x;
    w->bottom = w->top + s.y;
    if (window_widget_q(w)) reset_window_bounds(w);
}

// A window's `selected` face takes the focus; none gives it to the window.
void update_selected(widget* w, const cell* face) {
    uint32_t t = uint32_t(w->type);
    if (t == words().field || t == words().area || !is_window_type(w)) return;
    // A value that is neither an object nor none leaves the focus where it is.
    cell selected = *facet_or_none(face, FACE_SELECTED);
    if (object_q(&selected)) {
        set_focus(face_handle_q(&selected), nullptr);
    } else if (type_of(&selected) == TYPE_NONE) {
        set_focus(w, nullptr);
    }
}

// The state block's widget and changed-facet cell, when it has both parts.
struct state_parts {
    widget* w;
    cell* changes;  // the integer cell, or null
};
state_parts read_state(const cell* face) {
    cell* state = facet(face, FACE_STATE);
    // Without a handle in the first cell the face counts as having no widget. A missing or
    // non-integer second cell still yields the widget, only with no changes to read.
    if (!state || type_of(state) != TYPE_BLOCK || block::zs_length(state) < 1) return {nullptr, nullptr};
    cell* first = block::zs_head(state);
    if (type_of(first) != TYPE_HANDLE) return {nullptr, nullptr};
    cell* second = block::zs_length(state) >= 2 ? first + 1 : nullptr;
    return {widget_of(handle_value(first)), second && type_of(second) == TYPE_INTEGER ? second : nullptr};
}

// A text-list hears of a removal before it happens: its first shown row
// and its selection are pulled in so that they stay within what is left.
void text_list_removal(const cell* owner, widget* w, int32_t index, int32_t part) {
    const cell* data = facet_or_none(owner, FACE_DATA);
    if (!type_in_q(data, SERIES_TYPES)) return;
    int32_t n = int32_t(series_buffer_of(data)->length());
    // The index counts from the buffer's first item, so the series position is taken off, and a
    // removal that begins before it counts as row 0. With ten items, position 0, index 3 and part
    // 2, a first row of 7 becomes 3 and a selection of 9 becomes 8.
    int32_t i = std::max(0, index - series_head(data));
    if (w->data > i) w->data = i;
    if (i == 0 && part >= n) w->data = 0;
    cell* selected = facet(owner, FACE_SELECTED);
    if (selected && type_of(selected) == TYPE_INTEGER) {
        int32_t r = std::max(0, n - part);
        if (cell_ops::get_int(selected) > r) *selected = integer_cell(r);
    }
}

// The window trees that the window manager frees take their faces' states
// with them; a window whose face no longer names it is freed alone.
void destroy_window_tree(widget* window) {
    // A guarded copy, because the widget that holds the original cell is freed along the way.
    cell face = window->face;
    collector::root_guard keep(&face);
    // The face may have been given another widget since; going down from the face would then free
    // that one instead of this window.
    if (face_handle_q(&face) == window)
        destroy_face_tree(&face);
    else
        free_widget_tree(window);
}

}  // namespace

widget* OS_make_view(const cell* face, widget* parent) {
    uint32_t face_bits = get_flags(facet_or_none(face, FACE_FLAGS));
    // The conversion is written into the face, so the window test and the read of the position
    // below both see the converted value.
    if (cell* offset = facet(face, FACE_OFFSET)) pair_to_point(offset);
    coordinates size = read_coordinates(facet_or_none(face, FACE_SIZE));
    uint32_t flags = widget_flags_of(face_bits);
    if (size.integers) flags |= WIDGET_INTEGER_SIZE;
    if (!exactly_true(facet_or_none(face, FACE_VISIBLE))) flags |= WIDGET_HIDDEN;
    if (!exactly_true(facet_or_none(face, FACE_ENABLED))) flags |= WIDGET_DISABLED;
    uint32_t type = name_canonical(facet_or_none(face, FACE_TYPE));
    cell* offset = facet(face, FACE_OFFSET);
    if (type == words().window && offset && type_of(offset) == TYPE_POINT2D) {
        // The face's own offset is zeroed before `at` is read from it, so the face and the
        // widget's box agree.
        set_point_coord(offset, 0, 0);
        set_point_coord(offset, 1, 0);
    }
    coordinates at = read_coordinates(facet_or_none(face, FACE_OFFSET));

    widget* w = make_widget(parent);
    w->flags = flags;
    w->left = at.x;
    w->top = at.y;
    w->right = at.x + size.x;
    w->bottom = at.y + size.y;
    w->face = *face;
    w->type = int32_t(type);
    wm.last_made = w;
    if (type == words().window) make_window_record(w);

    // Kept as a number, since w may dangle once focus handlers have run, and comparing through
    // widget_of needs no access to the widget.
    int32_t handle = w->handle;
    // A widget without a parent skips all of this, including the conversion of its image to cells.
    if (parent) {
        grow_window_bounds(w);
        if (kind_setup) kind_setup(w);
        count_caret(w);
        take_initial_focus(w);
        // A focus handler may have freed the widget, or the whole window.
        if (widget_of(handle) != w) return nullptr;
        const cell* image = facet_or_none(face, FACE_IMAGE);
        if (type_of(image) == TYPE_IMAGE) image_to_cells(w, image);
    }
    const cell* rate = facet_or_none(face, FACE_RATE);
    // Comes last because a bad rate raises: by then the widget is fully set up.
    if (type_of(rate) != TYPE_NONE) set_rate(w, rate);
    return w;
}

void OS_update_view(const cell* face) {
    state_parts parts = read_state(face);
    widget* w = parts.w;
    if (!w) return;
    uint32_t changes = parts.changes ? uint32_t(cell_ops::get_int(parts.changes)) : 0;
    // Cleared before anything is applied, so that a change marked by a handler or by the kind's
    // update stays for the next call instead of being wiped at the end.
    if (parts.changes) *parts.changes = integer_cell(0);
    int32_t handle = w->handle;

    if (changes & CHANGED_RATE) {
        // The old timer goes first in every case, so a rate of none simply leaves the widget
        // without one.
        remove_timer(w);
        const cell* rate = facet_or_none(face, FACE_RATE);
        if (type_of(rate) != TYPE_NONE) set_rate(w, rate);
    }
    if (changes & CHANGED_OFFSET) move_widget(w, facet_or_none(face, FACE_OFFSET));
    if (changes & CHANGED_SIZE) resize_widget(w, facet_or_none(face, FACE_SIZE));
    if (changes & CHANGED_SELECTED) {
        update_selected(w, face);
        // A handler that ran for the focus may have destroyed the widget.
        if (widget_of(handle) != w || face_handle_q(face) != w) return;
    }
    if (changes & CHANGED_ENABLED) set_flag(w, WIDGET_DISABLED, !exactly_true(facet_or_none(face, FACE_ENABLED)));
    if (changes & CHANGED_VISIBLE) {
        if (exactly_true(facet_or_none(face, FACE_VISIBLE))) {
            // The hidden flag is tested before it is cleared: only a window that really comes back
            // into view is raised, not one that was visible already.
            if (window_widget_q(w) && (w->flags & WIDGET_HIDDEN)) raise_window(w->window);
            w->flags &= ~WIDGET_HIDDEN;
        } else {
            w->flags |= WIDGET_HIDDEN;
        }
    }
    if (changes & CHANGED_FLAGS) {
        uint32_t bits = get_flags(facet_or_none(face, FACE_FLAGS));
        // Only these two flags follow a change here; the focusable and fullscreen ones stay as
        // OS_make_view set them.
        set_flag(w, WIDGET_ALL_OVER, bits & FACE_ALL_OVER);
        set_flag(w, WIDGET_PASSWORD, bits & FACE_PASSWORD);
    }
    // Done after the resize above, because the image is scaled to the widget's current box.
    if (changes & CHANGED_IMAGE) image_to_cells(w, facet_or_none(face, FACE_IMAGE));

    {
        // The inner scope ends right after the callback, so auto-sync? is back to its old value
        // before the rest of this function runs.
        auto_sync_off off;
        w->update(w);
    }
    // The callback may have freed the widget, and invalidating it would then touch freed memory.
    if (widget_of(handle) != w) return;
    invalidate(w);
    if ((changes & CHANGED_VISIBLE) && window_widget_q(w) && (w->flags & WIDGET_HIDDEN) &&
        w->window == wm.active) {
        // The active window has just been hidden, so another has to be chosen to take its place.
        pick_active_window();
        invalidate(nullptr);
    }
}

void OS_update_facet(const cell* owner, const cell* word, const cell* target, const cell* action,
                     const cell* new_value, int32_t index, int32_t part) {
    (void)new_value;
    const glue_words& g = words();
    if (name_canonical(word) == g.data) {
        widget* w = face_handle_q(owner);
        if (!w) return;
        uint32_t kind = uint32_t(w->type);
        if (kind == g.text_list) {
            uint32_t a = name_canonical(action);
            if (type_of(target) == TYPE_BLOCK && (a == g.remove || a == g.take || a == g.clear)) {
                // The items are still in the series at this point, so only the row and the
                // selection are adjusted and the ordinary update is skipped.
                text_list_removal(owner, w, index, part);
                return;
            }
        } else if ((kind == g.drop_list || kind == g.drop_down) && part == 0) {
            // For these two kinds a data change with a part of 0 needs no update.
            return;
        }
    }
    // Everything else takes the ordinary path, which applies whatever bits the face's state block
    // holds; no bit is added here.
    OS_update_view(owner);
}

void OS_destroy_view(const cell* face, bool empty) {
    destroy_face_tree(face);
    if (empty) post_quit_msg();
    // With the last window gone there is nothing left to draw, so no frame is asked for.
    if (window_count() > 0) invalidate(nullptr);
}

// The children are held in guarded cells: freeing a window may activate
// another and run its focus handlers, which may change any pane.
void destroy_face_tree(const cell* face) {
    widget* w = face_handle_q(face);
    if (!w) return;
    int32_t handle = w->handle;
    if (type_of(facet_or_none(face, FACE_RATE)) != TYPE_NONE) remove_timer(w);
    // The font and para are copied out of the face first, as unlinking works on the sub-object's
    // own list and must not depend on the face's values staying put.
    cell font = *facet_or_none(face, FACE_FONT);
    if (object_q(&font)) unlink_face(face, &font, FONT_PARENT);
    cell para = *facet_or_none(face, FACE_PARA);
    if (object_q(&para)) unlink_face(face, &para, PARA_PARENT);
    cell pane = *facet_or_none(face, FACE_PANE);
    if (type_of(&pane) == TYPE_BLOCK) {
        collector::root_guard keep_pane(&pane);
        // The length and head are read again on each turn, because a handler run while a child is
        // freed may have changed the pane.
        for (int32_t i = 0; i < block::zs_length(&pane); i++) {
            cell child = block::zs_head(&pane)[i];
            collector::root_guard keep_child(&child);
            destroy_face_tree(&child);
        }
    }
    // Freeing the children may already have taken this widget too; the handle check prevents a
    // second free.
    if (widget_of(handle) == w) free_widget(w);
    // With the state at none the face no longer leads to a widget, so a repeated call returns at
    // the top.
    if (cell* state = facet(face, FACE_STATE)) *state = NONE_CELL;
}

void OS_show_window(widget* window) { show_window(window); }

void OS_redraw(widget* w) { invalidate(w); }

screen_size get_screen_size() {
    int32_t columns = 80, rows = 24;
    if (!terminal_io::window_size(columns, rows) || columns <= 0 || rows <= 0) {
        // Set again because a failed or useless measurement may have left other numbers in the two
        // variables.
        columns = 80;
        rows = 24;
    }
    // The stored size also caps how many cells image_to_cells makes.
    scr.console_width = columns;
    scr.console_height = rows;
    return {columns, rows};
}

void update_font(const cell* font, int32_t index) {
    // Indexes count from 0 while facet positions count from 1. The `parent` list at position 10 is
    // index 9, so a change there keeps the realised form.
    if (index != 0 && index != 1 && index != 2 && index != 4 && index != 6) return;
    if (cell* state = facet(font, FONT_STATE)) *state = NONE_CELL;
}

void update_para(const cell* face, int32_t) {
    if (!type_in_q(facet_or_none(face, FACE_TYPE), WORD_TYPES)) return;
    cell* state = facet(face, FACE_STATE);
    // A face that is not shown has no such block and is passed over; nothing is remembered for
    // later.
    if (!state || type_of(state) != TYPE_BLOCK || block::zs_length(state) < 2) return;
    cell* changes = block::zs_head(state) + 1;
    // The bit is added to those already waiting, so 0x4 becomes 0x40004; applying it is left to a
    // later OS_update_view.
    if (type_of(changes) == TYPE_INTEGER)
        *changes = integer_cell(int32_t(uint32_t(cell_ops::get_int(changes)) | CHANGED_PARA));
}

int32_t color_support() { return scr.color_support; }

void init(int32_t colors) {
    make_lists();
    make_timer_list();
    scr.color_support = colors;
    // Windows freed by the window manager go through this hook, so that their faces' states are
    // cleared along with the widgets.
    wm.destroy_window = destroy_window_tree;
    install_renderers();
    install_kinds();
}

}  // namespace zef::gui
