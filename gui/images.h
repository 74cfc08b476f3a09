// Images shown as cells: each cell holds two pixels stacked, the upper one
// as its background and the lower one as the foreground of a lower half
// block. The cells are made when the face's image changes, at the widget's
// size in cells, and copied onto the screen by the renderer.
#pragma once

#include "gui/widgets.h"
#include "runtime/base/cell.h"

namespace zef::gui {

// Replaces the widget's image cells by the image scaled (nearest
// neighbour) to its size; no cells when the value is no image with pixels
// or the widget has no area. The widget is cut to what the console can
// show, so the cells stay within a console's count however large the box.
// A transparent upper pixel gives a blank space whatever lies below it.
void image_to_cells(widget* w, const cell* image_value);

}  // namespace zef::gui
