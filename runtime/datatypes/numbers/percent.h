// percent!: a float! whose double is a fraction shown in hundredths (50%
// holds 0.5). Everything but its text comes from float!.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::percent {

inline double get(const cell* c) { return cell_ops::get_double(c); }
cell* set(cell* c, double d);

void register_type();

}  // namespace zef::percent
