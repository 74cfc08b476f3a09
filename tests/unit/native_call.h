// Calling a native the way compiled code does: a native frame, the
// arguments pushed (mandatory ones, then those of the given refinements),
// the entry called with its refinement integers, the frame closed keeping
// the result.
#pragma once

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/datatypes/float.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/stack.h"
#include "tests/unit/eval_fixture.h"

namespace zef::test_support {

inline const cell NATIVE_NAME{TYPE_WORD, 0, 1, 0};

inline cell call_native(natives::entry_fn fn, std::initializer_list<cell> args,
                        std::vector<int32_t> refs = {}, bool check = true) {
    stack::mark_native(&NATIVE_NAME);
    for (const cell& a : args) stack::push(&a);
    refs.push_back(-1);  // room for entries that read past their refinements
    fn(check, refs.data());
    cell result = *stack::arguments();
    stack::unwind();
    stack::pop(1);
    return result;
}

inline cell logic_value(bool b) { return cell{TYPE_LOGIC, b ? 1u : 0u, 0, 0}; }
inline cell int_value(int32_t n) { return cell{TYPE_INTEGER, 0, uint32_t(n), 0}; }
inline cell float_value(double d) {
    cell c;
    float_::set(&c, d);
    return c;
}
inline cell typed_double(uint32_t type, double d) {
    cell c = float_value(d);
    c.header = type;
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
            return a.header == b.header && a.data1 == b.data1 && a.data2 == b.data2 &&
                   a.data3 == b.data3;
    }
}

}  // namespace zef::test_support
