#include "gui/routing.h"

#include "gui/windows.h"

namespace zef::gui {

// Until the routing reaches View, an event goes no further than the
// delivery the window manager holds.
int32_t send_event(int32_t type, native_event* record, uint32_t) {
    return record->target ? wm.deliver(record->target, type, record) : ROUTE_ON;
}

int32_t send_widget_event(int32_t type, widget* w, uint32_t flags) {
    if (w->flags & WIDGET_DISABLED) return ROUTE_ON;
    native_event record{};
    record.target = w;
    return send_event(type, &record, flags);
}

int32_t send_face_event(int32_t, widget*, int32_t) { return ROUTE_ON; }

int32_t send_pointer_event(int32_t type, widget* w, float x, float y, uint32_t flags) {
    if (w->flags & WIDGET_DISABLED) return ROUTE_ON;
    native_event record{};
    record.target = w;
    record.x = x;
    record.y = y;
    return send_event(type, &record, flags);
}

}  // namespace zef::gui
