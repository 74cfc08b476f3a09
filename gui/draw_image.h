// DRAW onto an image!: the commands rasterised by cairo into the image's
// own pixels, while windows in the terminal keep drawing with cells.
#pragma once

#include "runtime/base/cell.h"

namespace zef::gui {

// Runs the commands on the image in place; an image without pixels is
// left as it is. The image's owners hear one poke covering the whole image
// (index and part -1). An error of the dialect is raised once the pixels
// painted before it are written back.
void draw_on_image(const cell* image, const cell* commands);

}  // namespace zef::gui
