// Windows, activation and focus. Every window widget has a record in the
// window list, oldest first; the active window is the one on the screen,
// normally the newest visible one. The focused widget receives the keys;
// each window remembers the widget that has the focus while it is active.
//
// Event handlers run inside the focus protocol and may destroy widgets and
// windows, so the protocol holds handles across them and looks the widgets
// up again after: it never follows a pointer that a handler may have freed.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/widgets.h"

namespace zef::gui {

struct tui_window {
    float left, top, right, bottom;  // the content bounds
    widget* window;                  // the window's widget
    widget* saved_focus;             // null: the window widget itself
    int32_t caret_count;             // widgets of the window that show a caret
};

// Delivers an event to a widget: its event callback, then View when it has
// a face. The routing installs the full delivery; the default calls the
// callback alone.
using deliver_fn = int32_t (*)(widget* w, int32_t type, native_event* record);

struct window_manager {
    std::vector<tui_window*> windows;
    tui_window* active;
    widget* focused;
    widget* hover;
    widget* pressed;
    std::vector<widget*> pointer_widgets;
    widget* last_made;
    deliver_fn deliver;
    // Frees a window's widget tree with its faces' states; the default frees
    // the widgets alone.
    void (*destroy_window)(widget* window);
};

extern window_manager wm;

// The window list, the pointer widget list and the frame buffer; once.
void make_lists();

void make_window_record(widget* w);
void grow_window_bounds(widget* w);
void reset_window_bounds(widget* w);
void count_caret(widget* w);
void take_initial_focus(widget* w);
void size_screen(tui_window* r);

void set_focus(widget* w, tui_window* r);
void activate_window(tui_window* r);
void pick_active_window();
uint32_t window_count();
bool window_listed_q(const tui_window* r);
bool window_newer_than_active_q(const tui_window* r);
void raise_window(tui_window* r);
// Marks a frame due when the widget (null: the focused one) lies in the
// active window.
void invalidate(widget* w);
void forget_widget(widget* w);
void free_window_record(widget* w);
// Forgets the widget, releases its window record and image cells, then the
// record itself. Widgets still under it lose their parent rather than keep
// a pointer to freed memory.
void free_widget(widget* w);
// Frees the widgets under w, deepest first, then w.
void free_widget_tree(widget* w);

bool window_widget_q(const widget* w);
// The first window widget walking up from w itself.
widget* window_of(widget* w);

struct cell_position {
    int32_t x, y;
};
// Absolute cell position: the offsets of the widget and its ancestors up to
// the window widget, summed as floats and truncated.
cell_position widget_position(const widget* w);
void render_tree(widget* w);
// Whether the focused widget shows the text cursor.
bool caret_visible_q();
// One frame pass: the inline area placed, and when a frame is due the
// active window rendered and written, the cursor hidden or shown with it.
void render_frame();

// Showing a window: it is activated only when it is newer than the active
// one, so showing an older window again does not bring it to the front.
void show_window(widget* window);
bool has_focus_q(const widget* w);
// The topmost widget of w's pane holding the point (in w's coordinates):
// the pane's faces from the last, those without a widget or hidden
// skipped; null when none holds it.
widget* hit_test(const widget* w, float x, float y);

void destroy_all_windows();
void reset_screen();

// The console's new size: every listed window is sent resize with the size
// in the record, and a full-screen UI is drawn again at once.
void on_console_resize(int32_t width, int32_t height);

}  // namespace zef::gui
