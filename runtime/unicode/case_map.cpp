/*
 * Maps code points above FFFFh by a linear scan of sorted pairs.
 */
#include "runtime/unicode/case_map.h"

namespace zef::case_folding {

uint32_t map_astral(uint32_t cp, int direction) {
    const pair* pairs = direction == TO_UPPER ? astral_upper : astral_lower;
    uint32_t count = direction == TO_UPPER ? astral_upper_count : astral_lower_count;
    // The table must not be empty, or count - 1 would wrap.
    if (cp < pairs[0].from || cp > pairs[count - 1].from) return cp;
    for (uint32_t i = 0; i < count && pairs[i].from <= cp; i++)
        if (pairs[i].from == cp) return pairs[i].to;
    return cp;
}

}  // namespace zef::case_folding
