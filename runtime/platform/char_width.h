// How many terminal cells a code point takes: 0, 1 or 2, at Unicode 14.0.
#pragma once

#include <cstdint>

namespace zef::unicode {

extern const int32_t zero_width_ranges[];
extern const uint32_t zero_width_ranges_length;  // in integers: two per range
extern const int32_t wide_ranges[];
extern const uint32_t wide_ranges_length;

bool in_ranges_q(int32_t cp, const int32_t* table, uint32_t length);

inline int32_t char_width(int32_t cp) {
    if (cp == 0) return 0;
    if (cp < 32 || (cp >= 127 && cp <= 159)) return 1;  // control characters take one cell
    if (cp < 0x300) return 1;
    if (in_ranges_q(cp, zero_width_ranges, zero_width_ranges_length)) return 0;
    if (in_ranges_q(cp, wide_ranges, wide_ranges_length)) return 2;
    return 1;
}

}  // namespace zef::unicode
