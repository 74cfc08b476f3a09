// Runtime entry points that natives and the library call instead of going
// through the interpreter: argument checks and the errors they raise.
#pragma once

#include <cstdint>

#include "runtime/cell.h"

namespace zef::runtime {

// script/expect-arg for the value passed as argument `index` (0-based) of
// the call being made: names the call, the value's datatype and the argument.
[[noreturn]] void fire_expect_arg(const cell* value, uint32_t index);

}  // namespace zef::runtime
