// The widget kinds that behave on their own: each kind's set-up, run once
// when its widget is made, and the callbacks it leaves in the record for
// drawing and for the keys and clicks routed to it. Faces of any other type
// keep the generic renderer and handle nothing.
#pragma once

#include <cstdint>

#include "gui/widgets.h"

namespace zef::gui {

// Gives the widget the callbacks and state of its face's type; a type
// without a kind of its own leaves the defaults.
void setup_kind(widget* w);

// Makes the type words the kinds are told apart by and hooks the set-up
// into the making of widgets. Once per run; later calls do nothing.
void install_kinds();

// The callbacks, reachable for drawing a widget on its own.
void base_render(int32_t x, int32_t y, widget* w);
void field_render(int32_t x, int32_t y, widget* w);
int32_t field_event(widget* w, int32_t type, native_event* record);
void button_render(int32_t x, int32_t y, widget* w);
int32_t button_event(widget* w, int32_t type, native_event* record);
void group_box_render(int32_t x, int32_t y, widget* w);
void choice_render(int32_t x, int32_t y, widget* w);
int32_t choice_event(widget* w, int32_t type, native_event* record);

}  // namespace zef::gui
