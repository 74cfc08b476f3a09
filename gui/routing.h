// Routing of decoded input to widgets and of events to View. Keys go to the
// focused widget; pointer input walks down the active window's widget tree
// by hit testing, with hover, capture, clicks and double clicks. Each send
// answers 0 (the input may travel on), 1 (a face handler answered `done`)
// or 2 (the target lost its face: routing must not touch it again).
//
// Handlers run inside the routing and may free any widget. The routing
// holds a widget's handle across every send and looks it up again after:
// a widget that is gone ends the routing as an answer of 2 would, so no
// step ever follows a pointer that a handler freed.
#pragma once

#include <cstdint>

#include "gui/input.h"
#include "gui/widgets.h"

namespace zef::gui {

enum event_type : int32_t {
    EVENT_DOWN = 1,
    EVENT_UP = 2,
    EVENT_CLICK = 9,
    EVENT_DBL_CLICK = 10,
    EVENT_WHEEL = 11,
    EVENT_OVER = 12,
    EVENT_KEY = 13,
    EVENT_KEY_DOWN = 14,
    EVENT_ENTER = 19,
    EVENT_SELECT = 25,
    EVENT_CHANGE = 26,
};

enum route_answer : int32_t { ROUTE_ON = 0, ROUTE_DONE = 1, ROUTE_STOP = 2 };

// Click state: no click pending, a click completed (a second one soon makes
// a double click), a double click just reported.
enum click_state : int32_t { CLICK_NONE = 0, CLICK_ONE = 2, CLICK_DOUBLE = 10 };
// Frame time within which a second release makes a double click, and the
// most the click timer counts to.
constexpr int32_t DOUBLE_CLICK_MS = 500;
constexpr int32_t CLICK_TIMER_MAX = 800;

// The pointer state the routing keeps beside the window manager's hover
// widget, captured widget (wm.pressed) and pressed list
// (wm.pointer_widgets).
struct routing_state {
    float last_x, last_y;  // relative to the hover widget
    int32_t click_state;
    int32_t click_timer;  // frame ms since the last release
    // The context of the face that the last `send-event` down went to, so
    // that the up after it makes the click, as a press and release of a
    // real button do; 0 when the last event sent was no down.
    node sent_press;
};
extern routing_state routing;

// One event to the face of the record's target through `system/view/awake`;
// nothing raised there leaves this call.
int32_t send_event(int32_t type, native_event* record, uint32_t flags);
// The widget's own callback, then its face: time, focus and unfocus.
int32_t send_widget_event(int32_t type, widget* w, uint32_t flags);
// A kind's select or change, carrying the picked value; the callback is
// not called.
int32_t send_face_event(int32_t type, widget* w, int32_t picked);
// A pointer event at x, y of the widget: its callback, then its face.
int32_t send_pointer_event(int32_t type, widget* w, float x, float y, uint32_t flags);

// A key to the widget (null: the focused one): key-down, then key, then
// the kind's own handling, each only while the one before answered 0.
void route_key(widget* w, int32_t character, int32_t special);
// A pointer move at x, y of the widget, down to the deepest widget under it.
int32_t route_mouse_over(int32_t type, widget* w, float x, float y, uint32_t flags, bool capture);
// Pointer input for the captured widget while the pointer is away from it.
void route_captured(int32_t type, float x, float y, uint32_t flags, uint32_t mask);
// A press or release at x, y of the widget; answers (T << 16) | (K << 8) | B:
// B the answer for the transition itself, K the one for the click (0 when
// none was sent), T the type finally sent (click, dbl-click or the type).
int32_t route_mouse_button(int32_t type, widget* w, float x, float y, uint32_t flags);
// A button transition from the window widget, with the release's end of
// capture and the counting of clicks.
void route_button(int32_t type, widget* window, float x, float y, uint32_t flags);
// A wheel turn; reaches every enclosing face, whatever they answer.
int32_t route_wheel(int32_t delta, widget* w, float x, float y, uint32_t flags);

// A decoded input to the routing: keys to the focus, pointer input to the
// active window's widget.
void route_input(const input_record& r);
// A frame went by: a pending click grows older.
void count_click_frame();
// Forgets the pointer state (no window is left).
void reset_routing();

// Puts the full delivery in the window manager and the face lookup in the
// event records; once.
void install_routing();

}  // namespace zef::gui
