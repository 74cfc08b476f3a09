// The type bits of an argument's typeset as the cached argument spec keeps
// them: 96 bits in words 1-3 of a typeset! cell, the bit of datatype t in
// byte t >> 3 (counted from word 1) under the mask 128 >> (t & 7).
#pragma once

#include <cstdint>

#include "runtime/cell.h"

namespace zef::typeset_bits {

inline bool has(const cell* ts, uint32_t type) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&ts->data1);
    return type < 96 && (bytes[type >> 3] & (0x80u >> (type & 7))) != 0;
}
inline void add(cell* ts, uint32_t type) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&ts->data1);
    if (type < 96) bytes[type >> 3] |= uint8_t(0x80u >> (type & 7));
}

// Every datatype but unset!.
void any_value(cell* out);
// The types of an argument's type block: a word stands for its value, a
// datatype adds its bit, a typeset all of its bits, a word value object!;
// nested blocks are skipped and anything else raises invalid-type-spec.
void from_spec(cell* out, const cell* types);

}  // namespace zef::typeset_bits
