// point2D! and point3D!: two or three IEEE singles in payload words 1-3
// (x, y, z), written (1.5, 2) and (1, 2, 3). Every computed coordinate is
// rounded to single when stored, so a magnitude beyond the single range
// becomes an infinity. pair! turns into point2D! when its arithmetic
// leaves the integers.
#pragma once

#include "runtime/base/cell.h"

namespace zef::point2D {

// The cell becomes the point; the header's flag bits stay.
cell* make_at(cell* c, float x, float y);
// The frame's cell 0 (a point2D!) with cell 1 (a point2D!, pair!,
// integer!, float! or percent!) under the operation code; the result is
// left in cell 0. Codes above remainder raise script/cannot-use.
cell* do_math(int op);
// The compare entry: a pair! as value2 counts as its point.
int compare(cell* value1, cell* value2, int op);
void register_type();

}  // namespace zef::point2D

namespace zef::point3D {

cell* make_at(cell* c, float x, float y, float z);
void register_type();

}  // namespace zef::point3D
