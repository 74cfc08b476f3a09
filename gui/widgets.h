// Widget records: one per shown face, owned by the backend. A face reaches
// its widget through the handle! that heads its `state` block, and that
// handle holds a slot number with the slot's generation, never an address:
// a freed slot answers no widget to the handles it gave out, and a slot
// whose generation would wrap is retired, so a state block that a script
// copied, kept or forged cannot reach a freed or another widget.
//
// The collector marks the face and cached value of every live widget (and
// its face-ui text), so a widget never holds a value the collector dropped.
#pragma once

#include <cstdint>
#include <memory>

#include "gui/screen.h"
#include "runtime/base/cell.h"
#include "runtime/base/memory.h"

namespace zef::gui {

struct widget;
struct tui_window;
// The record of one event being dispatched, held by the code that routes
// it for the time of the dispatch; every field zero when it is made.
struct native_event {
    widget* target;
    float x, y;     // pointer position relative to the target, in cells
    int32_t key;    // the key, or the value a widget passes with select and change
    float wheel;    // +1 up, -1 down
};

enum widget_flag : uint32_t {
    WIDGET_INTEGER_SIZE = 0x10000,
    WIDGET_HIDDEN = 0x20000,
    WIDGET_DISABLED = 0x40000,
    WIDGET_ALL_OVER = 0x100000,
    WIDGET_CARET = 0x200000,
    WIDGET_FOCUSABLE = 0x400000,
    WIDGET_AWAY = 0x1000000,
    WIDGET_FOCUSED = 0x2000000,
    WIDGET_PASSWORD = 0x10000000,
    WIDGET_FULLSCREEN = 0x40000000,
    WIDGET_CARET_HOLDER = 0x80000000,
};

// Event types the focus protocol sends.
constexpr int32_t EVENT_FOCUS = 17;
constexpr int32_t EVENT_UNFOCUS = 18;
constexpr int32_t EVENT_RESIZE = 30;
constexpr int32_t EVENT_CONSUMED = 2;

using update_fn = void (*)(widget* w);
using render_fn = void (*)(int32_t x, int32_t y, widget* w);
using event_fn = int32_t (*)(widget* w, int32_t type, native_event* record);

// Where a field's caret stands in its text, and the width the whole text
// takes, so that the editing keys need not measure the text again.
struct tui_field_edit {
    int32_t caret_index;   // characters of the text before the caret
    int32_t caret_column;  // their display width
    int32_t text_width;
};

struct widget {
    int32_t type;  // canonical symbol of the face's `type`
    uint32_t flags;
    float left, top, right, bottom;  // in cells, relative to the parent
    widget* parent;                  // null for windows
    uint32_t children;               // live widgets whose parent this is
    // The face image as cells, row by row: image_count cells, or none.
    std::unique_ptr<tui_cell[]> image_cells;
    uint32_t image_count;
    node face_ui;  // the text the kind built for the face, or 0
    // Per-kind data: the record of a window, the first shown row of a list.
    tui_window* window;
    int32_t data;
    std::unique_ptr<tui_field_edit> edit;  // a field's caret, else null
    // A rich-text face's characters as styled cells: a first cell whose
    // code point word is the count N, then N cells; else null.
    std::unique_ptr<tui_cell[]> styled_cells;
    update_fn update;
    render_fn render;
    event_fn event;
    cell face;    // a copy of the face object value
    cell cached;  // a value the kind keeps alive
    int32_t handle;
};

// A zeroed widget with the parent and the default callbacks, entered in the
// slot table; its handle is never 0.
widget* make_widget(widget* parent);
// Releases the widget's own parts and its slot. The window manager's
// references must be gone first (forget_widget does that).
void release_widget(widget* w);
// The live widget of a handle value, null for 0, a freed or a stale handle.
widget* widget_of(int32_t handle);
// The widget whose handle heads the face's `state` block, or null.
widget* face_handle_q(const cell* face);

// A float coordinate as cells, truncated toward zero; NaN and what no
// int32 holds give 0 (their conversion is undefined).
inline int32_t truncated_cells(float f) {
    return f > -2147483520.0f && f < 2147483520.0f ? int32_t(f) : 0;
}

struct widget_box {
    int32_t width, height;  // truncated toward zero
};
widget_box widget_size(const widget* w);

// The defaults a kind starts from: the render callback draws through the
// generic renderer when one is installed.
void default_update(widget* w);
void default_render(int32_t x, int32_t y, widget* w);
int32_t default_event(widget* w, int32_t type, native_event* record);
extern render_fn generic_renderer;
// Run on every widget made under a parent, before it is counted in its
// window: gives the widget its kind's callbacks. Null makes none.
using setup_fn = void (*)(widget* w);
extern setup_fn kind_setup;

// Live widgets; the slots, for walks over every widget.
uint32_t widget_count();
uint32_t slot_count();
widget* slot_widget(uint32_t index);
template <typename F>
void for_each_widget(F f) {
    for (uint32_t i = 0, n = slot_count(); i < n; i++)
        if (widget* w = slot_widget(i)) f(w);
}

// Installs the collector's marker for the widgets (once).
void init_widgets();

}  // namespace zef::gui
