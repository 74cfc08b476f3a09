// The kinds whose visible text the language composes: the progress bar and
// the scrolling text list (their face's `text`), and the marks of check
// boxes and radio buttons (their widget's face-ui text). Each rebuild calls
// the matching function of TUI-helpers with the face, so it may evaluate
// any code: callers read the widget again through its handle afterwards.
#pragma once

#include <cstdint>

#include "gui/widgets.h"

namespace zef::gui {

// The canonical symbols of the type words `progress` and `text-list`.
uint32_t progress_type();
uint32_t text_list_type();

void setup_progress(widget* w);
void setup_text_list(widget* w);
// A check box's or radio button's update: its mark and caption become the
// widget's face-ui text.
void check_update(widget* w);
void radio_update(widget* w);

void progress_render(int32_t x, int32_t y, widget* w);
// Up and Down move the selection and scroll it into view; a click selects
// the row under the pointer; a selection that moved sends select, then
// change. Answers 2 when a handler freed the widget.
int32_t text_list_event(widget* w, int32_t type, native_event* record);

}  // namespace zef::gui
