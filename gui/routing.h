// Routing of decoded input to widgets and of events to View. Keys go to the
// focused widget; pointer input walks down the active window's widget tree
// by hit testing, with hover, capture, clicks and double clicks. Each send
// answers 0 (the input may travel on), 1 (a face handler answered `done`)
// or 2 (the target lost its face: routing must not touch it again).
#pragma once

#include <cstdint>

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

}  // namespace zef::gui
