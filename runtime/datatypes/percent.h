// percent!: a float! whose double is a fraction shown in hundredths (50%
// holds 0.5). Everything but its text comes from float!.
#pragma once

#include <cstdint>

#include "runtime/cell.h"

namespace zef::percent {

inline double get(const cell* c) { return cell_ops::get_double(c); }
cell* set(cell* c, double d);
cell* box(double d);
cell* push(double d);
// From the two stored words of the double (low word is word 2).
cell* set_raw(cell* c, uint32_t low, uint32_t high);
cell* load(cell* block, uint32_t high, uint32_t low);
cell* push_raw(uint32_t low, uint32_t high);

void register_type();

}  // namespace zef::percent
