// Values for the tests of the value natives: the compound scalars built
// in their cells, and a comparison of results that takes NaN as NaN.
#pragma once

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "runtime/datatypes/numbers/float.h"
#include "runtime/eval/natives.h"
#include "tests/unit/natives_support.h"

namespace zef::test_support {

// The value natives are called with their argument check on unless a test
// says otherwise, so both roads are exercised.
inline cell call_checked(natives::entry_fn fn, std::initializer_list<cell> args,
                         std::vector<int32_t> refs = {}, bool check = true) {
    return call_native(fn, args, std::move(refs), check);
}

inline cell logic_value(bool b) { return cell{TYPE_LOGIC, b ? 1u : 0u, 0, 0}; }
inline cell float_value(double d) {
    cell c;
    float_::set(&c, d);
    return c;
}
inline cell pair_value(int32_t x, int32_t y) {
    return cell{TYPE_PAIR, 0, uint32_t(x), uint32_t(y)};
}
inline cell point_value(std::initializer_list<float> coords) {
    cell c{coords.size() == 3 ? TYPE_POINT3D : TYPE_POINT2D, 0, 0, 0};
    int i = 0;
    for (float f : coords) std::memcpy(reinterpret_cast<uint8_t*>(&c) + 4 + 4 * i++, &f, 4);
    return c;
}
inline cell tuple_value(std::initializer_list<uint8_t> bytes) {
    cell c{TYPE_TUPLE | uint32_t(bytes.size()) << 19, 0, 0, 0};
    int i = 0;
    for (uint8_t b : bytes) reinterpret_cast<uint8_t*>(&c)[4 + i++] = b;
    return c;
}

// Same value: type and payload; doubles compare as numbers (NaN to NaN).
inline bool same_cell(const cell& a, const cell& b) {
    if (type_of(&a) != type_of(&b)) return false;
    switch (type_of(&a)) {
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: {
            double x = cell_ops::get_double(&a), y = cell_ops::get_double(&b);
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        default:
            return a.header == b.header && payload_word(&a, 1) == payload_word(&b, 1) &&
                   payload_word(&a, 2) == payload_word(&b, 2) &&
                   payload_word(&a, 3) == payload_word(&b, 3);
    }
}

}  // namespace zef::test_support
