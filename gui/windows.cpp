/*
 * Keeps the windows in a list whose last entry is the newest, chooses the active one, moves the
 * focus, frees widgets and draws the active window's tree. The state is shared through wm and scr:
 * invalidate marks the screen dirty, and render_frame draws only when it is. Events go out through
 * wm.deliver, and a handler may free widgets or switch windows. Code that goes on after such a
 * call therefore takes handles beforehand and checks them afterwards. make_lists comes first, as
 * it fills in the callbacks of wm that are still null.
 */
#include "gui/windows.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "gui/faces.h"
#include "gui/terminal.h"
#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"

namespace zef::gui {

window_manager wm;

namespace {

int32_t deliver_to_callback(widget* w, int32_t type, native_event* record) {
    return w->event(w, type, record);
}

// A window draws nothing of its own; render_tree goes on to its children.
void render_nothing(int32_t, int32_t, widget*) {}

widget* window_above(widget* w) { return w ? window_of(w) : nullptr; }

int32_t list_index(const tui_window* r) {
    auto it = std::find(wm.windows.begin(), wm.windows.end(), r);
    return it == wm.windows.end() ? -1 : int32_t(it - wm.windows.begin());
}

// A record is alive while its window widget is: freeing the widget frees
// the record, and a handle outlives neither.
bool record_alive_q(const tui_window* r, int32_t window_handle) {
    widget* w = widget_of(window_handle);
    return w && w->window == r;
}

// The window widgets as handles: handlers run while a snapshot is walked,
// and may free any of them.
std::vector<int32_t> window_handles() {
    std::vector<int32_t> handles;
    for (tui_window* r : wm.windows) handles.push_back(r->window->handle);
    return handles;
}

// Freeing a window may activate another and run its focus handlers, which
// may free widgets of this tree: each is looked up by its handle first.
void free_tree_widgets(widget* w) {
    int32_t handle = w->handle;
    if (w->children) {
        std::vector<int32_t> below;
        // The handles are collected before anything is freed, so the slot walk never runs while
        // widgets disappear. Children go before their parent.
        for_each_widget([&](widget* c) {
            if (c->parent == w) below.push_back(c->handle);
        });
        for (int32_t h : below)
            if (widget* c = widget_of(h)) free_tree_widgets(c);
    }
    if (widget_of(handle) == w) free_widget(w);
}

}  // namespace

void make_lists() {
    make_screen();
    init_widgets();
    wm.windows.reserve(4);
    wm.pointer_widgets.reserve(16);
    // A callback installed earlier is kept, so this may run before or after the routing sets its
    // own.
    if (!wm.deliver) wm.deliver = deliver_to_callback;
    if (!wm.destroy_window) wm.destroy_window = free_widget_tree;
}

bool window_widget_q(const widget* w) { return w && w->window; }

widget* window_of(widget* w) {
    while (w && !window_widget_q(w)) w = w->parent;
    return w;
}

// ---- records and bounds ----

void make_window_record(widget* w) {
    if (w->flags & WIDGET_FULLSCREEN) scr.full_screen = true;
    // This sets neither the focus flag nor sends an event; both come when set_focus runs for the
    // activated window.
    if (!wm.focused) wm.focused = w;
    tui_window* r = new (std::nothrow) tui_window{};
    if (!r) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    r->window = w;
    // At the end of the list the window counts as newer than the active one, which is what lets
    // show_window activate it.
    wm.windows.push_back(r);
    w->window = r;
    w->render = render_nothing;
}

void grow_window_bounds(widget* w) {
    // Only a window or a direct child of one widens the bounds; a deeper widget leaves them alone.
    widget* target = window_widget_q(w) ? w : window_widget_q(w->parent) ? w->parent : nullptr;
    if (!target) return;
    tui_window* r = target->window;
    r->left = std::min(r->left, w->left);
    r->top = std::min(r->top, w->top);
    r->right = std::max(r->right, w->right);
    r->bottom = std::max(r->bottom, w->bottom);
}

void size_screen(tui_window* r) {
    if (r) size_cells(r->right - r->left, r->bottom - r->top);
}

void reset_window_bounds(widget* w) {
    if (!window_widget_q(w)) return;
    tui_window* r = w->window;
    // Drops whatever growth the children caused, so the bounds can shrink again.
    r->left = w->left;
    r->top = w->top;
    r->right = w->right;
    r->bottom = w->bottom;
    size_screen(r);
}

void count_caret(widget* w) {
    if (!(w->flags & WIDGET_CARET)) return;
    // activate_window hides the cursor when this count is zero.
    if (widget* win = window_above(w->parent)) win->window->caret_count++;
}

void take_initial_focus(widget* w) {
    if (!(w->flags & WIDGET_FOCUSABLE)) return;
    widget* win = window_above(w->parent);
    // The first focusable widget wins, as later ones find saved_focus set. In a window that is not
    // active, set_focus only records the widget, and activation hands it the focus.
    if (win && !win->window->saved_focus) set_focus(w, win->window);
}

// ---- the list ----

uint32_t window_count() { return uint32_t(wm.windows.size()); }
bool window_listed_q(const tui_window* r) { return list_index(r) >= 0; }

bool window_newer_than_active_q(const tui_window* r) {
    int32_t i = list_index(r);
    if (i < 0 || r == wm.active) return false;
    // An active window missing from the list has index -1, so every listed window counts as newer.
    return !wm.active || i > list_index(wm.active);
}

void raise_window(tui_window* r) {
    int32_t i = list_index(r);
    if (i < 0) return;
    wm.windows.erase(wm.windows.begin() + i);
    wm.windows.push_back(r);
}

void invalidate(widget* w) {
    // Null stands for the focused widget. Changes in other windows mark nothing, since only the
    // active window is drawn.
    widget* win = window_of(w ? w : wm.focused);
    if (win && win->window == wm.active) scr.dirty = 1;
}

// ---- focus ----

void set_focus(widget* w, tui_window* r) {
    if (!w) return;
    if (!r) {
        widget* win = window_of(w);
        if (!win) return;
        r = win->window;
    }
    // An inactive window only remembers the widget; no event is sent until activate_window passes
    // it on.
    if (r != wm.active) {
        r->saved_focus = w;
        return;
    }
    int32_t w_handle = w->handle;
    int32_t r_handle = r->window->handle;
    widget* f = wm.focused;
    // When w is already wm.focused there is nothing to unfocus, but the flag is still set and the
    // focus event sent. A first window relies on this, being wm.focused before its activation.
    if (f && f != w) {
        cell face = w->face;
        collector::root_guard keep(&face);
        bool face_was_w = face_handle_q(&face) == w;
        // Cleared before the handler runs, so that a non-null value afterwards means the handler
        // moved the focus itself.
        wm.focused = nullptr;
        f->flags &= ~WIDGET_FOCUSED;
        native_event unfocus{};
        unfocus.target = f;
        wm.deliver(f, EVENT_UNFOCUS, &unfocus);
        if (!record_alive_q(r, r_handle) || !window_listed_q(r)) return;
        // A handler that destroyed w leaves no widget at its handle, whether
        // or not its face still names it.
        if (widget_of(w_handle) != w || (face_was_w && face_handle_q(&face) != w)) {
            if (!wm.focused) wm.focused = r->window;
            return;
        }
        // The handler's own choice of focus or window stands. Only a saved focus still naming the
        // old widget is replaced, so w gets the focus when r is next activated.
        if (wm.focused || r != wm.active) {
            if (r->saved_focus == f) r->saved_focus = w;
            return;
        }
    }
    // State is complete before the event goes out, and nothing is touched after it, so a handler
    // may free w.
    r->saved_focus = w;
    wm.focused = w;
    w->flags |= WIDGET_FOCUSED;
    native_event focus{};
    focus.target = w;
    wm.deliver(w, EVENT_FOCUS, &focus);
}

void activate_window(tui_window* r) {
    widget* target = r->saved_focus ? r->saved_focus : r->window;
    int32_t r_handle = r->window->handle;
    raise_window(r);
    // Has to precede set_focus, which would otherwise treat r as inactive and only record the
    // target.
    wm.active = r;
    set_focus(target, r);
    if (!record_alive_q(r, r_handle) || !window_listed_q(r)) return;
    if (r->caret_count == 0) hide_cursor();
    // Hover, press and pointer widgets were gathered for the window that was active before.
    wm.hover = nullptr;
    wm.pressed = nullptr;
    wm.pointer_widgets.clear();
}

void pick_active_window() {
    tui_window* chosen = nullptr;
    for (auto it = wm.windows.rbegin(); it != wm.windows.rend(); ++it)
        if (!((*it)->window->flags & WIDGET_HIDDEN)) {
            chosen = *it;
            break;
        }
    // With every window hidden, a listed active window stays; otherwise the newest hidden one is
    // taken.
    if (!chosen) {
        if (wm.active && window_listed_q(wm.active)) return;
        if (wm.windows.empty()) {
            wm.active = nullptr;
            scr.dirty = 0;
            return;
        }
        chosen = wm.windows.back();
    }
    if (chosen != wm.active) activate_window(chosen);
}

// ---- forgetting and freeing ----

void forget_widget(widget* w) {
    if (wm.hover == w) wm.hover = nullptr;
    if (wm.pressed == w) wm.pressed = nullptr;
    if (wm.last_made == w) wm.last_made = nullptr;
    auto& list = wm.pointer_widgets;
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    // Every record, not only the nearest: a saved focus must never outlive
    // its widget.
    for (tui_window* r : wm.windows)
        if (r->saved_focus == w) r->saved_focus = nullptr;
    // The focus falls back to the enclosing window without an event; for a window, which has no
    // parent, it becomes null.
    if (wm.focused == w) wm.focused = window_above(w->parent);
}

void free_window_record(widget* w) {
    tui_window* r = w->window;
    if (!r) return;
    int32_t i = list_index(r);
    if (i >= 0) wm.windows.erase(wm.windows.begin() + i);
    if (wm.active == r) wm.active = nullptr;
    w->window = nullptr;
    delete r;
    // Comes last because it may run focus handlers: by now the record is out of the list, the
    // active slot and the widget, so no handler can reach it.
    pick_active_window();
}

void free_widget(widget* w) {
    if (!w) return;
    forget_widget(w);
    // Children that outlive w become parentless, or their own release would count down in freed
    // memory.
    if (w->children)
        for_each_widget([&](widget* c) {
            if (c->parent == w) c->parent = nullptr;
        });
    bool window = window_widget_q(w);
    int32_t handle = w->handle;
    if (window) free_window_record(w);
    // Picking a new active window may run focus handlers that free w.
    if (widget_of(handle) == w) release_widget(w);
}

void free_widget_tree(widget* w) { free_tree_widgets(w); }

void show_window(widget* window) {
    if (!window_widget_q(window)) return;
    int32_t handle = window->handle;
    tui_window* r = window->window;
    // A window older than the active one is not raised by showing it.
    if (window_newer_than_active_q(r)) activate_window(r);
    // The activation's focus handlers may have closed the window.
    if (widget_of(handle) == window && window_listed_q(r)) invalidate(window);
}

bool has_focus_q(const widget* w) { return w && (w->flags & WIDGET_FOCUSED); }

// A comparison with NaN is false, so a NaN coordinate hits nothing.
widget* hit_test(const widget* w, float x, float y) {
    const cell* pane = facet(&w->face, FACE_PANE);
    if (!pane || type_of(pane) != TYPE_BLOCK) return nullptr;
    cell faces = *pane;
    // Walks from the last child back, since later children are drawn over earlier ones. Only
    // direct children are tested, with x and y relative to w.
    for (int32_t i = block::zs_length(&faces) - 1; i >= 0; i--) {
        widget* c = face_handle_q(block::zs_head(&faces) + i);
        if (!c || (c->flags & WIDGET_HIDDEN)) continue;
        // The right and bottom edges are outside: a child from 2 to 5 is hit at 2 and 4.9 but not
        // at 5, so neighbours never share a point.
        if (c->left <= x && x < c->right && c->top <= y && y < c->bottom) return c;
    }
    return nullptr;
}

// ---- rendering ----

cell_position widget_position(const widget* w) {
    // Offsets are added as floats and truncated once: 0.5 inside 0.5 lands in cell 1, where
    // truncating each would give 0. The window's own offset is left out.
    float x = 0, y = 0;
    for (const widget* p = w; p && !window_widget_q(p); p = p->parent) {
        x += p->left;
        y += p->top;
    }
    return {truncated_cells(x), truncated_cells(y)};
}

void render_tree(widget* w) {
    if (!w || (w->flags & WIDGET_HIDDEN)) return;
    cell_position at = widget_position(w);
    int32_t handle = w->handle;
    // Drawn before its children, so they appear on top; a hidden widget hides its whole subtree.
    w->render(at.x, at.y, w);
    if (widget_of(handle) != w) return;
    const cell* pane_facet = facet(&w->face, FACE_PANE);
    if (!pane_facet) return;
    cell pane = *pane_facet;
    if (type_of(&pane) != TYPE_BLOCK) return;
    collector::root_guard keep(&pane);
    // A render callback may change the block, so its length and head are read again at each step.
    for (int32_t i = 0; i < block::zs_length(&pane); i++) {
        cell child = block::zs_head(&pane)[i];
        if (widget* c = face_handle_q(&child)) render_tree(c);
    }
}

bool caret_visible_q() { return wm.focused && (wm.focused->flags & WIDGET_CARET); }

// The cursor is hidden and shown inside the frame's own write: one write
// per pass, and no moment where the cursor shows over a half-drawn frame.
void render_frame() {
    // Runs on every call, even when there turns out to be nothing to draw.
    place_inline_area();
    if (scr.dirty != 1) return;
    if (wm.active) {
        size_screen(wm.active);
        clear_screen();
        render_tree(wm.active->window);
    }
    bool caret = caret_visible_q();
    if (scr.width < 1 || scr.height < 1) {
        // No frame goes out for an empty screen, so the cursor is hidden by a write of its own.
        if (!caret) hide_cursor();
        return;
    }
    // Text still buffered in stdout goes out ahead of the frame.
    std::fflush(stdout);
    frame_begin();
    if (!caret && scr.terminal_mode && !scr.cursor_hidden) {
        frame_append("\x1b[?25l", 6);
        // The sequence bypasses hide_cursor, so the flag is updated here to keep later calls from
        // acting on a stale state.
        scr.cursor_hidden = true;
    }
    compose_frame(caret);
    if (caret && scr.cursor_hidden) {
        frame_append("\x1b[?25h", 6);
        scr.cursor_hidden = false;
    }
    frame_flush();
    std::fflush(stdout);
}

// ---- reset ----

void destroy_all_windows() {
    for (int32_t h : window_handles())
        if (widget* w = widget_of(h)) wm.destroy_window(w);
}

void on_console_resize(int32_t width, int32_t height) {
    scr.console_width = width;
    scr.console_height = height;
    native_event record{};
    // For a resize event x and y carry the new size in columns and rows, not a pointer position.
    record.x = float(width);
    record.y = float(height);
    for (int32_t h : window_handles()) {
        widget* w = widget_of(h);
        if (!w || !window_widget_q(w) || !window_listed_q(w->window)) continue;
        record.target = w;
        wm.deliver(w, EVENT_RESIZE, &record);
    }
    // Even here nothing is drawn unless a handler or an earlier change left the screen dirty.
    if (scr.alternate_active) render_frame();
}

void reset_screen() {
    destroy_all_windows();
    scr.width = scr.height = 0;
    scr.lines_up = 0;
    scr.dirty = 0;
    scr.caret_x = scr.caret_y = 0;
    scr.origin_column = scr.origin_row = 0;
    wm.active = nullptr;
    wm.hover = wm.focused = wm.pressed = nullptr;
    wm.pointer_widgets.clear();
    scr.used = 0;
    // Records still listed after the destroy callbacks are freed by hand; their widgets stay in
    // the slot table but no longer count as windows.
    for (tui_window* r : wm.windows) {
        r->window->window = nullptr;
        delete r;
    }
    wm.windows.clear();
    free_screen();
}

}  // namespace zef::gui
