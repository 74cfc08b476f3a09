// bitset!: a set of non-negative positions in a byte series (word 2), the
// most significant bit of byte 0 being position 0. A complemented bitset
// (the buffer's FLAG_COMPLEMENT) also holds every position past its stored
// bytes; the room past the tail always holds the fill byte.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::bitset {

bool complemented_q(const cell* b);
bool member_q(const cell* b, int64_t position);
// Combines the bitsets of the frame's argument cells 0 and 1 into the
// result slot; the operation is a math or set operation code.
cell* bitwise_op(int op);
void register_type();

}  // namespace zef::bitset
