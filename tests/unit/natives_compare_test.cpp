// The comparison, identity, sign and min/max natives called through their
// entries, as compiled code calls them.
#include <gtest/gtest.h>

#include <limits>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/datatypes/numbers/logic.h"
#include "tests/unit/scalar_values.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using natives_compare_test = eval_test;

const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(natives_compare_test, comparisons_give_logic_results) {
    // `onef` is the float equal to `one`, and `A` differs from `a` in case only, so these pairs
    // tell loose from strict comparison.
    cell one = integer_cell(1), onef = float_value(1.0), two = integer_cell(2);
    cell a = make_string("a"), A = make_string("A");
    struct row { natives::entry_fn fn; cell x, y; bool expected; };
    // Loose equality accepts 1 with 1.0 and "a" with "A", strict equality neither. An integer and
    // a string are simply unequal: equality gives false for them and raises nothing.
    const row rows[] = {
        {natives::equal_q_star, one, onef, true},
        {natives::strict_equal_q_star, one, onef, false},
        {natives::equal_q_star, a, A, true},
        {natives::strict_equal_q_star, a, A, false},
        {natives::not_equal_q_star, one, two, true},
        {natives::lesser_q_star, one, two, true},
        {natives::greater_q_star, one, two, false},
        {natives::lesser_or_equal_q_star, one, onef, true},
        {natives::greater_or_equal_q_star, two, onef, true},
        {natives::equal_q_star, one, a, false},
        {natives::not_equal_q_star, one, a, true},
    };
    for (const row& r : rows) {
        cell result = call_checked(r.fn, {r.x, r.y}, {}, false);
        // The index tells which native failed, as the rows are run by one shared line.
        EXPECT_TRUE(same_cell(result, logic_value(r.expected))) << natives::index_of(r.fn);
    }
}

TEST_F(natives_compare_test, ordering_values_that_cannot_be_compared_raises) {
    for (natives::entry_fn fn : {natives::lesser_q_star, natives::greater_or_equal_q_star}) {
        // Preset to an unrelated error, so the id left by the previous round cannot satisfy the
        // check below.
        last_error.id = err::internal_not_done;
        EXPECT_THROW(call_checked(fn, {integer_cell(1), make_string("a")}), unwind);
        EXPECT_EQ(last_error.id, err::script_invalid_compare);
    }
}

TEST_F(natives_compare_test, same_is_identity_not_equality) {
    cell b = make_string("x");
    cell b_next = b;
    // Same buffer as `b` but one position further on, so the two cells are not the same value.
    set_series_head(&b_next, 1);
    struct row { cell x, y; bool expected; };
    // Strings are the same only with the same buffer and position, so an equal copy fails. Floats
    // go by their bits: 0.0 and -0.0 differ although they are equal as numbers, while a NaN is the
    // same as itself. Tuples of different length differ even when the extra part is 0.
    const row rows[] = {
        {b, b, true},
        {b, make_string("x"), false},
        {b_next, b, false},
        {float_value(0.0), float_value(-0.0), false},
        {float_value(NaN), float_value(NaN), true},
        {integer_cell(1), float_value(1.0), false},
        {*none_value, *none_value, true},
        {tuple_value({1, 2, 3}), tuple_value({1, 2, 3}), true},
        {tuple_value({1, 2, 3}), tuple_value({1, 2, 3, 0}), false},
        {pair_value(1, 2), pair_value(1, 2), true},
    };
    for (const row& r : rows) {
        cell result = call_checked(natives::same_q_star, {r.x, r.y}, {}, false);
        // The number printed on failure is the row's index in the table.
        EXPECT_EQ(logic_value(&result), uint32_t(r.expected)) << &r - rows;
    }
}

TEST_F(natives_compare_test, not_inverts_truthiness) {
    struct row { cell value; bool expected; };
    // Among these values only none and false count as untrue; 0 and unset are both truthy, so
    // their negation is false.
    const row rows[] = {
        {integer_cell(0), false}, {*none_value, true}, {*false_value, true}, {*unset_value, false},
    };
    for (const row& r : rows) {
        cell result = call_checked(natives::not_star, {r.value});
        EXPECT_EQ(logic_value(&result), uint32_t(r.expected)) << &r - rows;
    }
}

TEST_F(natives_compare_test, sign_tests) {
    struct row { cell value; int sign; bool zero; };
    // Negative zero has sign 0 and is zero. 1e-300 is still positive, so no tolerance is applied.
    // NaN also has sign 0 but is not zero, which is why `zero` is a column of its own.
    const row rows[] = {
        {integer_cell(0), 0, true},
        {integer_cell(-5), -1, false},
        {float_value(-0.0), 0, true},
        {float_value(1e-300), 1, false},
        {float_value(NaN), 0, false},
        {double_cell(TYPE_PERCENT, -0.5), -1, false},
        {double_cell(TYPE_TIME, 60.0), 1, false},
    };
    for (const row& r : rows) {
        cell s = call_checked(natives::sign_q_star, {r.value});
        EXPECT_TRUE(same_cell(s, integer_cell(r.sign))) << &r - rows;
        // The negative and positive tests must agree with the sign just checked; for sign 0, NaN
        // included, both are false.
        cell neg = call_checked(natives::negative_q_star, {r.value});
        cell pos = call_checked(natives::positive_q_star, {r.value});
        EXPECT_EQ(logic_value(&neg), uint32_t(r.sign < 0)) << &r - rows;
        EXPECT_EQ(logic_value(&pos), uint32_t(r.sign > 0)) << &r - rows;
        cell z = call_checked(natives::zero_q_star, {r.value});
        EXPECT_EQ(logic_value(&z), uint32_t(r.zero)) << &r - rows;
    }
    EXPECT_THROW(call_checked(natives::sign_q_star, {make_string("1")}), unwind);
    EXPECT_EQ(last_error.id, err::script_expect_arg);
}

TEST_F(natives_compare_test, zero_and_nan_of_compound_values) {
    struct row { natives::entry_fn fn; cell value; bool expected; };
    // A compound value is zero only when each of its parts is, and -0.0 counts as zero in a point.
    // Infinity is not NaN, and an integer is accepted by the NaN test with the answer false.
    const row rows[] = {
        {natives::zero_q_star, pair_value(0, 0), true},
        {natives::zero_q_star, pair_value(0, 1), false},
        {natives::zero_q_star, tuple_value({0, 0, 0}), true},
        {natives::zero_q_star, tuple_value({0, 0, 1}), false},
        {natives::zero_q_star, point_value({0.0f, -0.0f, 0.0f}), true},
        {natives::zero_q_star, cell{TYPE_CHAR, 0, 0, 0}, true},
        {natives::NaN_q_star, float_value(INF), false},
        {natives::NaN_q_star, float_value(NaN), true},
        {natives::NaN_q_star, integer_cell(5), false},
    };
    for (const row& r : rows) {
        cell result = call_checked(r.fn, {r.value});
        EXPECT_EQ(logic_value(&result), uint32_t(r.expected)) << &r - rows;
    }
}

TEST_F(natives_compare_test, max_and_min) {
    cell nan = float_value(NaN);
    struct row { bool max; cell a, b, expected; };
    // On a tie max returns its first argument and min its second, seen by type for 1 and 1.0. NaN
    // wins on either side. Pairs, points and tuples are compared part by part, a plain number
    // standing for each part: 1x5 with 3 gives 3x5. A float is cut to a whole number for a pair,
    // 3.9 to 3, but 1e10 does not fit one and the result becomes a point. For a tuple, -4 counts
    // as less than any part.
    const row rows[] = {
        {true, integer_cell(1), float_value(2.5), float_value(2.5)},
        {true, integer_cell(3), float_value(2.5), integer_cell(3)},
        {true, integer_cell(1), float_value(1.0), integer_cell(1)},
        {false, integer_cell(1), float_value(1.0), float_value(1.0)},
        {true, integer_cell(1), nan, nan},
        {false, nan, integer_cell(1), nan},
        {true, pair_value(1, 5), integer_cell(3), pair_value(3, 5)},
        {false, integer_cell(2), pair_value(1, 5), pair_value(1, 2)},
        {true, pair_value(1, 5), pair_value(4, 2), pair_value(4, 5)},
        {true, pair_value(1, 5), float_value(3.9), pair_value(3, 5)},
        {true, pair_value(1, 5), float_value(1e10), point_value({1e10f, 1e10f})},
        {false, pair_value(1, 5), point_value({2.5f, 2.5f}), point_value({1.0f, 2.5f})},
        {true, point_value({1.0f, 2.0f, 3.0f}), integer_cell(2), point_value({2.0f, 2.0f, 3.0f})},
        {true, point_value({1.0f, 2.0f}), point_value({0.0f, float(NaN)}),
         point_value({1.0f, float(NaN)})},
        {true, tuple_value({1, 2, 3}), integer_cell(2), tuple_value({2, 2, 3})},
        {false, integer_cell(300), tuple_value({1, 2, 3}), tuple_value({1, 2, 3})},
        {true, tuple_value({1, 2, 3}), integer_cell(-4), tuple_value({1, 2, 3})},
        {true, tuple_value({1, 9, 3}), tuple_value({4, 5, 6}), tuple_value({4, 9, 6})},
        {true, make_string("abc"), make_string("abd"), make_string("abd")},
    };
    for (const row& r : rows) {
        cell result = call_checked(r.max ? natives::max_star : natives::min_star, {r.a, r.b});
        // The expected string has a buffer of its own, so the text is compared; `same_cell` would
        // compare the cells' payloads and fail.
        if (type_of(&r.expected) == TYPE_STRING) {
            EXPECT_EQ(utf8_of(result), utf8_of(r.expected)) << &r - rows;
            continue;
        }
        if (type_of(&r.expected) == TYPE_POINT2D || type_of(&r.expected) == TYPE_POINT3D) {
            // NaN coordinates compare by their bits here.
            EXPECT_EQ(result.header, r.expected.header) << &r - rows;
            // Comparing words lets a NaN coordinate match, which a float comparison would refuse.
            for (int i = 1; i <= 3; i++)
                EXPECT_EQ(payload_word(&result, i), payload_word(&r.expected, i)) << &r - rows;
            continue;
        }
        // The type has to match too, which is what tells integer 1 from float 1.0 in the tie rows;
        // `same_cell` takes two NaN floats as equal.
        EXPECT_TRUE(same_cell(result, r.expected)) << &r - rows;
    }
}

TEST_F(natives_compare_test, max_and_min_errors) {
    struct row { cell a, b; err id; };
    // Three different refusals: types with no order between them, a float too large to be used
    // with a tuple, and a type that max does not take as an argument.
    const row rows[] = {
        {integer_cell(1), make_string("a"), err::script_invalid_compare},
        {tuple_value({1, 2, 3}), float_value(1e12), err::script_type_limit},
        {*none_value, integer_cell(1), err::script_expect_arg},
    };
    for (const row& r : rows) {
        // Reset for each row, so an id left by the row before cannot pass for this one's.
        last_error.id = err::internal_not_done;
        EXPECT_THROW(call_checked(natives::max_star, {r.a, r.b}), unwind) << &r - rows;
        EXPECT_EQ(last_error.id, r.id) << &r - rows;
    }
}

}  // namespace
