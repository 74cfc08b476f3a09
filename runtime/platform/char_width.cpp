#include "runtime/platform/char_width.h"

namespace zef::unicode {

bool in_ranges_q(int32_t cp, const int32_t* table, uint32_t length) {
    if (length == 0 || cp < table[0] || cp > table[length - 1]) return false;
    // The ranges are sorted and disjoint: a binary search over the pairs.
    uint32_t low = 0, high = length / 2;
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (cp > table[2 * mid + 1]) low = mid + 1;
        else high = mid;
    }
    return low < length / 2 && cp >= table[2 * low];
}

}  // namespace zef::unicode
