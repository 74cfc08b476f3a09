// typeset!: a set of datatypes held whole in its cell, 96 bits in words
// 1-3 (see runtime/datatypes/series/typeset_bits.h for the bit layout).
#pragma once

#include <cstdint>

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"

namespace zef::typeset {

inline void clear_at(cell* c) { *c = cell{TYPE_TYPESET, 0, 0, 0}; }
// The destination becomes a new block of the member datatypes' words.
cell* to_block(const cell* ts, cell* destination);
// Combines the typesets of the frame's argument cells 0 and 1 into the
// result slot; the operation is a math or set operation code.
cell* bitwise_op(int op);
void register_type();

}  // namespace zef::typeset
