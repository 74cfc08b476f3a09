// tuple!: 3 to 12 unsigned bytes inside the cell, written 1.2.3; the length
// in header bits 19-22, byte i in payload byte i - 1. Arithmetic works byte
// by byte and saturates at 0 and 255. Bytes past the length are never read,
// so a builder need not clear them.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::tuple {

// The cell becomes the tuple of `count` bytes (at most 12), padded with
// zeros to 3; the header's flag bits stay.
cell* make_at(cell* c, const uint8_t* bytes, uint32_t count);
// Pushes a tuple from its raw parts: the length and payload words 1-3.
cell* push(uint32_t length, uint32_t word1, uint32_t word2, uint32_t word3);
// Pushes the tuple of the low bytes of `count` integers, padded to 3.
cell* push_from_ints(uint32_t count, const int32_t* values);
// The cell becomes r.g.b, or r.g.b.a when a is not -1.
cell* make_rgba(cell* c, int32_t r, int32_t g, int32_t b, int32_t a);

// The byte-wise arithmetic over the frame's two arguments, for the code
// (add to xor); the result is the frame's first cell. A number on the left
// changes places with the tuple, except for subtract, divide and
// remainder, which have no byte-wise reading and raise not-related.
cell* do_math(int op);

void register_type();

}  // namespace zef::tuple
