// triple!: three int32 in words 1-3, pushed by PARSE to record positions
// while it backtracks. Only form and mold accept one.
#pragma once

#include "runtime/base/cell.h"

namespace zef::triple {

void register_type();

}  // namespace zef::triple
