#include "runtime/unicode/case_map.h"

namespace zef::case_folding {

namespace {

// The direct arrays live outside the managed heap for the whole process.
uint32_t upper_array[0x10000];
uint32_t lower_array[0x10000];

void fill(uint32_t* array, const pair* pairs, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) array[pairs[i].from] = pairs[i].to;
}

}  // namespace

state maps{upper_array, lower_array};

// The arrays are static and start cleared, so building them twice is
// harmless; the flag only saves the work.
void init() {
    static bool built = false;
    if (built) return;
    fill(upper_array, bmp_upper, bmp_upper_count);
    fill(lower_array, bmp_lower, bmp_lower_count);
    built = true;
}

uint32_t map_astral(uint32_t cp, int direction) {
    const pair* pairs = direction == TO_UPPER ? astral_upper : astral_lower;
    uint32_t count = direction == TO_UPPER ? astral_upper_count : astral_lower_count;
    if (cp < pairs[0].from || cp > pairs[count - 1].from) return cp;
    for (uint32_t i = 0; i < count && pairs[i].from <= cp; i++)
        if (pairs[i].from == cp) return pairs[i].to;
    return cp;
}

}  // namespace zef::case_folding
