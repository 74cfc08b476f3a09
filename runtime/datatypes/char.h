// char!: a Unicode code point in word 2. Arithmetic runs through integer!'s
// core and must end on a code point again.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/value.h"

namespace zef::char_ {

constexpr uint32_t MAX_CODE_POINT = 0x10FFFF;

// The whole header is written.
cell* push(uint32_t code_point);
cell* make_in(cell* block, uint32_t code_point);
cell* do_math(int op);

void register_type();

}  // namespace zef::char_
