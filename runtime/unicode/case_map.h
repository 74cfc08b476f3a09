// Case mapping: one code point to one code point, from the Unicode 11.0
// case data (a letter whose full mapping has several code points maps to
// the first of them, so ß upper-cases to S). Every case-insensitive
// comparison in the runtime folds both sides to upper case through here.
//
// Code points up to FFFFh map through constant two-level tables, an index
// by the high byte into blocks of 256 targets, so that start-up builds and
// writes nothing; the rare planes above walk a short sorted pair table.
#pragma once

#include <cstdint>

namespace zef::case_folding {

struct pair {
    uint32_t from;
    uint32_t to;
};

// The generated tables (case_tables.cpp), each sorted by `from`.
extern const pair bmp_upper[];
extern const uint32_t bmp_upper_count;
extern const pair bmp_lower[];
extern const uint32_t bmp_lower_count;
extern const pair astral_upper[];
extern const uint32_t astral_upper_count;
extern const pair astral_lower[];
extern const uint32_t astral_lower_count;
// Up to FFFFh: the block of each high byte and the blocks' targets, 0
// where a code point has no mapping (block 0 has none at all).
extern const uint8_t bmp_upper_index[256];
extern const uint16_t bmp_upper_blocks[][256];
extern const uint8_t bmp_lower_index[256];
extern const uint16_t bmp_lower_blocks[][256];

constexpr int TO_LOWER = 0;
constexpr int TO_UPPER = 1;

// Above FFFFh: the pair table's mapping, or the code point itself.
uint32_t map_astral(uint32_t cp, int direction);

// The mapped code point, or the code point itself when it has none.
// The BMP case is two reads.
inline uint32_t map_char(uint32_t cp, int direction) {
    if (cp <= 0xFFFF) {
        uint32_t m = direction == TO_UPPER ? bmp_upper_blocks[bmp_upper_index[cp >> 8]][cp & 0xFF]
                                           : bmp_lower_blocks[bmp_lower_index[cp >> 8]][cp & 0xFF];
        return m ? m : cp;
    }
    return map_astral(cp, direction);
}

inline uint32_t to_upper(uint32_t cp) { return map_char(cp, TO_UPPER); }
inline uint32_t to_lower(uint32_t cp) { return map_char(cp, TO_LOWER); }

// The upper case when it differs from the code point, else the lower case.
inline uint32_t toggle(uint32_t cp) {
    uint32_t up = to_upper(cp);
    return up != cp ? up : to_lower(cp);
}

}  // namespace zef::case_folding
