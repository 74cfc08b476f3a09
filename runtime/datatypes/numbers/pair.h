// pair!: two int32 coordinates x (word 2) and y (word 3), written 10x20.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::pair {

cell* make_at(cell* c, int32_t x, int32_t y);
cell* push(int32_t x, int32_t y);
// The frame's cell 0 (a pair) with cell 1 under the operation code; the
// result is left in cell 0.
cell* do_math(int op);
void register_type();

}  // namespace zef::pair
