// The math natives: exact results where the rules fold angles or snap to
// zero, the C library's NaN and infinities for domain errors, 32-bit
// shifts and the hexadecimal issues of to-hex.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/scalar_values.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using natives_math_test = eval_test;

// Calls the math natives directly from C++ with argument cells and one integer per refinement,
// then compares the cell that comes back or its molded text. The cases stand in tables, and a
// failure prints the row's index so that it can be found by counting. Arguments that a native
// refuses arrive as a thrown unwind, with the reason left in last_error.
const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();
// This is the nearest double to pi, not pi itself, so the C library's sine of it is about 1.2e-16.
// The radian rows that expect exactly 0.0 or INF therefore depend on the natives snapping such
// results.
const double PI = 3.141592653589793;

// An integer of -1 means that the refinement is absent, 0 that it is given without an argument,
// and a positive number is the index of its argument cell. Here the refinement is /radians, so
// degrees are the default.
const std::vector<int32_t> DEGREES{-1};
const std::vector<int32_t> RADIANS{0};

// Angles outside the basic range are folded before the C library is called: 390 becomes 30, and
// -200 has the sine of 20. 270 degrees points the same way as -90, so its tangent is -INF and not
// INF. The expected tangent of 225 is written as a computed tan of 45 because rounding may keep
// that from being exactly 1.
TEST_F(natives_math_test, float_natives) {
    struct row { natives::entry_fn fn; cell arg; std::vector<int32_t> refs; double expected; };
    const row rows[] = {
        {natives::sine_star, integer_cell(30), DEGREES, std::sin(30 * PI / 180)},
        {natives::sine_star, integer_cell(180), DEGREES, 0.0},
        {natives::sine_star, integer_cell(390), DEGREES, std::sin(30 * PI / 180)},
        {natives::sine_star, integer_cell(-200), DEGREES, std::sin(20 * PI / 180)},
        {natives::sine_star, float_value(PI), RADIANS, 0.0},
        {natives::cosine_star, integer_cell(90), DEGREES, 0.0},
        {natives::cosine_star, integer_cell(-90), DEGREES, 0.0},
        {natives::cosine_star, integer_cell(180), DEGREES, -1.0},
        {natives::tangent_star, integer_cell(90), DEGREES, INF},
        {natives::tangent_star, integer_cell(-90), DEGREES, -INF},
        {natives::tangent_star, integer_cell(270), DEGREES, -INF},
        {natives::tangent_star, integer_cell(225), DEGREES, std::tan(45 * PI / 180)},
        {natives::tangent_star, float_value(PI / 2), RADIANS, INF},
        {natives::arcsine_star, integer_cell(1), DEGREES, 90.0},
        {natives::arcsine_star, integer_cell(1), RADIANS, PI / 2},
        {natives::arcsine_star, integer_cell(2), DEGREES, NaN},
        {natives::arccosine_star, float_value(-1.0), DEGREES, 180.0},
        {natives::arctangent_star, integer_cell(1), DEGREES, 45.0},
        {natives::log_2_star, integer_cell(8), {}, 3.0},
        {natives::log_10_star, double_cell(TYPE_PERCENT, 10.0), {}, 1.0},
        {natives::log_e_star, integer_cell(0), {}, -INF},
        {natives::log_e_star, integer_cell(-1), {}, NaN},
        {natives::exp_star, integer_cell(1), {}, 2.718281828459045},
        {natives::square_root_star, integer_cell(-1), {}, NaN},
        {natives::square_root_star, double_cell(TYPE_PERCENT, 0.25), {}, 0.5},
    };
    for (const row& r : rows) {
        cell result = call_checked(r.fn, {r.arg}, r.refs);
        // The match is exact, with no tolerance. same_cell also has to accept a NaN against a NaN,
        // which a plain == on doubles would refuse.
        EXPECT_TRUE(same_cell(result, float_value(r.expected)))
            << natives::index_of(r.fn) << " row " << &r - rows << ": "
            << cell_ops::get_double(&result);
    }
}

// The second row settles the order of the arguments: y 0 and x -1 give 180, where swapping them
// would give -90. The first row is symmetric and cannot tell.
TEST_F(natives_math_test, arctangent2_takes_y_then_x) {
    struct row { cell y, x; std::vector<int32_t> refs; double expected; };
    const row rows[] = {
        {integer_cell(1), integer_cell(1), DEGREES, 45.0},
        {integer_cell(0), integer_cell(-1), DEGREES, 180.0},
        {float_value(1.0), integer_cell(0), RADIANS, PI / 2},
    };
    for (const row& r : rows) {
        cell result = call_checked(natives::arctangent2_star, {r.y, r.x}, r.refs);
        EXPECT_TRUE(same_cell(result, float_value(r.expected))) << &r - rows;
    }
}

// Percent values are refused here although the logarithm and square root rows above accept them.
TEST_F(natives_math_test, argument_check_refuses_other_types) {
    EXPECT_THROW(call_checked(natives::sine_star, {double_cell(TYPE_PERCENT, 0.5)}, DEGREES),
                 unwind);
    EXPECT_EQ(last_error.id, err::script_expect_arg);
}

// Without refinements the shift is to the right and keeps the sign: -8 by 1 is -4. /logical fills
// with zeros, so 0xFFFFFFF8 by 28 leaves 15. Counts of 32 and more, undefined for a C++ shift,
// must give what shifting out every bit would give: 0, or -1 for a negative number shifted
// arithmetically. A negative count returns the number unchanged.
TEST_F(natives_math_test, shift) {
    struct row { int32_t data, bits; bool left, logical; int32_t expected; };
    const row rows[] = {
        {-8, 1, false, false, -4},
        {-8, 28, false, true, 15},
        {-16, 2, false, false, -4},
        {1, 4, true, false, 16},
        {1, 31, true, false, INT32_MIN},
        {1, 32, true, false, 0},
        {1, 1, true, true, 2},  // /left wins
        {-1, 40, false, false, -1},
        {5, 40, false, false, 0},
        {-1, 32, false, true, 0},
        {5, -3, false, false, 5},
    };
    for (const row& r : rows) {
        cell result = call_checked(natives::shift_star, {integer_cell(r.data), integer_cell(r.bits)},
                                  {r.left ? 0 : -1, r.logical ? 0 : -1});
        EXPECT_TRUE(same_cell(result, integer_cell(r.expected))) << &r - rows;
    }
}

// The size keeps the lowest digits, so INT32_MIN, 80000000 in hexadecimal, gives 000 for a size of
// 3. Sizes above eight are cut to eight digits.
TEST_F(natives_math_test, to_hex) {
    struct row { int32_t value; int32_t size; const char* expected; };
    const row rows[] = {
        {255, 0, "#000000FF"}, {-1, 0, "#FFFFFFFF"}, {255, 2, "#FF"}, {255, 12, "#000000FF"},
        {INT32_MIN, 3, "#000"},
    };
    for (const row& r : rows) {
        // A size of 0 in the table stands for no refinement, which is why a real size of zero is
        // tried separately below.
        cell result = r.size ? call_checked(natives::to_hex_star,
                                           {integer_cell(r.value), integer_cell(r.size)}, {1})
                             : call_checked(natives::to_hex_star, {integer_cell(r.value)}, {-1});
        EXPECT_EQ(molded(result), r.expected) << &r - rows;
    }
    for (int32_t bad : {0, -2}) {
        // Set to an unrelated error first, so that an id left by the previous pass cannot satisfy
        // the check.
        last_error.id = err::internal_not_done;
        EXPECT_THROW(call_checked(natives::to_hex_star, {integer_cell(1), integer_cell(bad)}, {1}),
                     unwind);
        EXPECT_EQ(last_error.id, err::script_invalid_arg);
    }
}

}  // namespace
