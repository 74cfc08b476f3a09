// Case mapping: one code point to one code point, from the Unicode 11.0
// case data (a letter whose full mapping has several code points maps to
// the first of them, so ß upper-cases to S). Every case-insensitive
// comparison in the runtime folds both sides to upper case through here.
//
// Code points up to FFFFh map through two direct arrays built once by
// init(); the rare planes above walk a short sorted pair table.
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

constexpr int TO_LOWER = 0;
constexpr int TO_UPPER = 1;

struct state {
    uint32_t* upper;  // 65,536 entries: the mapping, or 0 when there is none
    uint32_t* lower;
};
extern state maps;

// Builds the two direct arrays; later calls do nothing.
void init();

// Above FFFFh: the pair table's mapping, or the code point itself.
uint32_t map_astral(uint32_t cp, int direction);

// The mapped code point, or the code point itself when it has none.
// The BMP case is one array read.
inline uint32_t map_char(uint32_t cp, int direction) {
    if (cp <= 0xFFFF) {
        uint32_t m = (direction == TO_UPPER ? maps.upper : maps.lower)[cp];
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
