// char!: a Unicode code point in word 2. Arithmetic runs through integer!'s
// core and must end on a code point again.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/value.h"

namespace zef::char_ {

constexpr uint32_t MAX_CODE_POINT = 0x10FFFF;

cell* do_math(int op);

void register_type();

}  // namespace zef::char_
