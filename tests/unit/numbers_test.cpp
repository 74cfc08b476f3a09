/*
 * Checks arithmetic, comparison, rounding, conversion and text of integers, floats, percents and
 * chars by calling datatype actions straight from C++, without running interpreted code. The
 * helpers build cells by hand, look up an action by datatype and action id, and call it; actions
 * that read the argument stack get a frame pushed first, others take pointers. Larger groups are
 * tables whose expected result type is asserted before the payload is read, since the type decides
 * how to read it. Failures arrive as unwind and leave their details in the shared last_error,
 * which must be read before another error replaces it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "runtime/base/error_state.h"
#include "runtime/base/series.h"
#include "runtime/base/unwind.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/char.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/percent.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/word_variants.h"
#include "runtime/eval/actions.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using test_support::formed;
using test_support::molded;

namespace {

const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The cast keeps the bit pattern, so a negative n survives in the unsigned payload and reads back
// through integer_value.
cell int_cell(int32_t n) { return cell{TYPE_INTEGER, 0, uint32_t(n), 0}; }
cell char_cell(uint32_t cp) { return cell{TYPE_CHAR, 0, cp, 0}; }
cell float_cell(double d) {
    cell c;
    float_::set(&c, d);
    return c;
}
cell percent_cell(double d) {
    cell c;
    percent::set(&c, d);
    return c;
}
// Shares the float payload, a double of seconds, and changes just the header; that is why time
// results below can be read with float_::get.
cell time_cell(double seconds) {
    cell c = float_cell(seconds);
    c.header = TYPE_TIME;
    return c;
}
// A nonzero index makes the value start partway into the text: "ab" at 1 begins at b, and at 2 it
// stands at the end with nothing left to read.
cell string_cell(const char* text, uint32_t index = 0) {
    cell c;
    string::make_at(&c, 16);
    string::append_text(&c, text);
    set_series_head(&c, index);
    return c;
}
// The extra unit of capacity keeps the request above zero even for an empty list.
cell binary_cell(std::initializer_list<uint8_t> bytes) {
    node n = memory::alloc_series(int64_t(bytes.size()) + 1, 1, 0);
    for (uint8_t b : bytes) sys_series::append_byte(n, b);
    return cell{TYPE_BINARY, 0, n, 0};
}

// A frame on the argument stack for one action call, taken down however
// the call ends.
struct frame {
    // These member initializers run before the constructor body, so they record the stack as it
    // was before the two pushes.
    cell* saved_arguments = stack::st.arguments;
    cell* saved_top = stack::st.top;
    frame(cell a, cell b) {
        // The frame base must be set before pushing: it makes a argument 0 and b argument 1.
        stack::st.arguments = stack::st.top;
        stack::push(&a);
        stack::push(&b);
    }
    // Runs during unwinding too, so a test can raise one error after another without the argument
    // stack growing.
    ~frame() {
        stack::st.arguments = saved_arguments;
        stack::st.top = saved_top;
    }
};

uint32_t action_for(int op) { return numbers::action_of(op); }

// The direct action of the left value's datatype on the two values.
cell math(cell a, int op, cell b) {
    // Declared before the call so that it outlives it; the result cell is copied into the return
    // value before the frame is taken down.
    frame f(a, b);
    auto fn = datatype::implementation<action_sig::direct>(type_of(&a), action_for(op));
    EXPECT_NE(fn, nullptr);
    return *fn();
}

// For actions that read their operands from the frame. The none default fills the second slot for
// those that need one operand, such as absolute.
cell direct(uint32_t action, cell a, cell b = cell{TYPE_NONE, 0, 0, 0}) {
    frame f(a, b);
    return *datatype::implementation<action_sig::direct>(type_of(&a), action)();
}

// For actions that take their operand by pointer, such as negate and complement; no stack frame is
// built.
cell one(uint32_t action, cell a) {
    return *datatype::implementation<action_sig::one>(type_of(&a), action)(&a);
}

// With no flag set, ties go away from zero: 2.5 gives 3 and -2.5 gives -3. The tests set at most
// one flag at a time.
struct round_flags {
    bool even = false, down = false, half_down = false, floor = false, ceiling = false,
         half_ceiling = false;
};

// A null scale reaches the action as a null pointer, which is distinct from a scale of zero. A
// given scale is copied, so the action cannot alter the caller's cell.
cell rounded(cell v, const cell* scale = nullptr, round_flags f = {}) {
    cell s = scale ? *scale : cell{};
    auto fn = datatype::implementation<action_sig::round>(type_of(&v), ACT_ROUND);
    return *fn(&v, scale ? &s : nullptr, f.even, f.down, f.half_down, f.floor, f.ceiling,
               f.half_ceiling);
}

// Slot 0 holds none in place of a prototype and slot 1 the spec; the target type travels as the
// third argument. Pass ACT_MAKE where make accepts more than the default conversion does, as with
// logic values.
cell made(uint32_t type, cell spec, uint32_t action = ACT_TO) {
    frame f(cell{TYPE_NONE, 0, 0, 0}, spec);
    auto fn = datatype::implementation<action_sig::make>(type, action);
    return *fn(stack::arg(0), stack::arg(1), int(type));
}

// Returns the id of the error the call raises. If nothing is raised the test is marked failed, and
// the returned id is just a filler to satisfy the return type.
err error_of(auto&& call) {
    try {
        call();
    } catch (const unwind&) {
        return last_error.id;
    }
    ADD_FAILURE() << "no error raised";
    return err::throw_break;
}

// Yields 0 when the argument is not a datatype, so a wrong kind of argument shows up as a failed
// comparison.
uint32_t datatype_of_arg(int i) {
    const cell& a = last_error.args[i];
    return type_of(&a) == TYPE_DATATYPE ? datatype_id(&a) : 0;
}

std::string word_of_arg(int i) {
    const cell& a = last_error.args[i];
    return type_of(&a) == TYPE_WORD ? symbol::c_text(word_symbol(&a)) : "";
}

// Despite its name it answers whichever comparison op is passed, ordering included.
bool equal(cell a, cell b, int op = COMP_EQUAL) { return actions::compare(&a, &b, op); }

class numbers_test : public ::testing::Test {
protected:
    void SetUp() override { test_support::ensure_runtime(); }
};

}  // namespace

// Molding keeps enough digits to show 0.30000000000000004, while forming rounds: 0.1 + 0.7 is
// 0.7999999999999999 as a double but forms as 0.8.
TEST_F(numbers_test, float_sums_mold_and_form) {
    cell sum = math(float_cell(0.1), OP_ADD, float_cell(0.2));
    EXPECT_EQ(type_of(&sum), TYPE_FLOAT);
    EXPECT_EQ(molded(sum), "0.30000000000000004");
    EXPECT_EQ(formed(math(float_cell(0.1), OP_ADD, float_cell(0.7))), "0.8");
    // The switch to exponent notation falls between these two: 1e16 is still written out in full,
    // 1e17 is not.
    EXPECT_EQ(molded(float_cell(1e17)), "1.0e17");
    EXPECT_EQ(molded(float_cell(1e16)), "10000000000000000.0");
    EXPECT_EQ(formed(float_cell(1e20)), "1.0e20");
    // Plain IEEE negation of 0.0 gives -0.0, so this checks that no minus sign reaches the text.
    EXPECT_EQ(molded(one(ACT_NEGATE, float_cell(0.0))), "0.0");
    EXPECT_EQ(molded(direct(ACT_ABSOLUTE, float_cell(-0.0))), "0.0");
}

// A result outside the 32-bit range widens to float instead of wrapping: 2147483647 + 1 is
// 2147483648.0. Division stays integer when exact (8 / 2 is 4) and turns float otherwise (7 / 2 is
// 3.5). A remainder takes the sign of the dividend, so -7 by 2 leaves -1 and 7 by -2 leaves 1.
TEST_F(numbers_test, integer_arithmetic_overflows_into_float) {
    // The expected value is a double because it can hold both the 32-bit integers and the results
    // beyond them exactly.
    struct { int32_t a; int op; int32_t b; uint32_t type; double value; } cases[] = {
        {2147483647, OP_ADD, 1, TYPE_FLOAT, 2147483648.0},
        {INT32_MIN, OP_SUB, 1, TYPE_FLOAT, -2147483649.0},
        {65536, OP_MUL, 65536, TYPE_FLOAT, 4294967296.0},
        {7, OP_DIV, 2, TYPE_FLOAT, 3.5},
        {-7, OP_DIV, 2, TYPE_FLOAT, -3.5},
        {8, OP_DIV, 2, TYPE_INTEGER, 4},
        {6, OP_DIV, -2, TYPE_INTEGER, -3},
        {-7, OP_REM, 2, TYPE_INTEGER, -1},
        {7, OP_REM, -2, TYPE_INTEGER, 1},
        {2, OP_ADD, 3, TYPE_INTEGER, 5},
        {12, OP_AND, 10, TYPE_INTEGER, 8},
        {12, OP_OR, 3, TYPE_INTEGER, 15},
        {12, OP_XOR, 10, TYPE_INTEGER, 6},
    };
    for (const auto& c : cases) {
        cell r = math(int_cell(c.a), c.op, int_cell(c.b));
        ASSERT_EQ(type_of(&r), c.type) << c.a << " op " << c.op << " " << c.b;
        if (c.type == TYPE_FLOAT) EXPECT_EQ(float_::get(&r), c.value);
        else EXPECT_EQ(integer_value(&r), int32_t(c.value));
    }
    EXPECT_EQ(molded(math(int_cell(2147483647), OP_ADD, int_cell(1))), "2147483648.0");
    EXPECT_EQ(molded(math(int_cell(8), OP_DIV, int_cell(2))), "4");
}

TEST_F(numbers_test, integer_errors) {
    // The quotient would be 2147483648, one past the largest integer. Unlike addition, this case
    // raises an error and does not widen; the remainder has to be caught as well, because C++
    // leaves INT32_MIN % -1 undefined.
    EXPECT_EQ(error_of([] { math(int_cell(INT32_MIN), OP_DIV, int_cell(-1)); }), err::math_overflow);
    EXPECT_EQ(error_of([] { math(int_cell(INT32_MIN), OP_REM, int_cell(-1)); }), err::math_overflow);
    EXPECT_EQ(error_of([] { math(int_cell(1), OP_DIV, int_cell(0)); }), err::math_zero_divide);
    EXPECT_EQ(error_of([] { math(int_cell(1), OP_REM, int_cell(0)); }), err::math_zero_divide);
    // Negating or taking the absolute value of INT32_MIN has no 32-bit answer, and these two
    // actions report that as overflow.
    EXPECT_EQ(error_of([] { one(ACT_NEGATE, int_cell(INT32_MIN)); }), err::math_overflow);
    EXPECT_EQ(error_of([] { direct(ACT_ABSOLUTE, int_cell(INT32_MIN)); }), err::math_overflow);
    EXPECT_EQ(error_of([] { math(int_cell(1), OP_ADD, string_cell("a")); }),
              err::script_invalid_type);
    // Flipping the bits of 0 sets them all, which reads as -1 in two's complement.
    cell complemented = one(ACT_COMPLEMENT, int_cell(0));
    EXPECT_EQ(integer_value(&complemented), -1);
}

// With a compound value on the right, these operations raise not-related, and the error names an
// operation word and a datatype. The integer rows expect the integer type there, the float row
// expects the right-hand pair.
TEST_F(numbers_test, numbers_left_of_compound_values) {
    cell tuple{TYPE_TUPLE, 0, 0x030201, 0};
    cell pair{TYPE_PAIR, 0, 1, 2};
    cell date{TYPE_DATE, 0, 0, 0};
    struct { cell a; int op; cell b; const char* word; uint32_t type; } cases[] = {
        {int_cell(1), OP_SUB, tuple, "subtract", TYPE_INTEGER},
        {int_cell(1), OP_DIV, tuple, "divide", TYPE_INTEGER},
        {int_cell(1), OP_DIV, pair, "divide", TYPE_INTEGER},
        {int_cell(2), OP_MUL, date, "subtract", TYPE_INTEGER},
        {float_cell(1), OP_SUB, pair, "subtract", TYPE_PAIR},
    };
    for (const auto& c : cases) {
        // Must come first in the loop body: the two checks after it read the arguments this error
        // left in last_error.
        EXPECT_EQ(error_of([&] { math(c.a, c.op, c.b); }), err::script_not_related);
        EXPECT_EQ(word_of_arg(0), c.word);
        EXPECT_EQ(datatype_of_arg(1), c.type);
    }
}

// A power stays integer while it fits. 2 to the 31st is one too large and becomes float, yet -2 to
// the 31st is exactly INT32_MIN and stays; 46341 is the smallest positive base whose square,
// 2147488281, no longer fits. Negative or float exponents give a float, and 0 to the 0 is 1.
TEST_F(numbers_test, integer_power) {
    struct { int32_t base; cell exponent; uint32_t type; double value; } cases[] = {
        {2, int_cell(10), TYPE_INTEGER, 1024},
        {2, int_cell(31), TYPE_FLOAT, 2147483648.0},
        {2, int_cell(-2), TYPE_FLOAT, 0.25},
        {2, int_cell(-1), TYPE_FLOAT, 0.5},
        {0, int_cell(0), TYPE_INTEGER, 1},
        {3, int_cell(2), TYPE_INTEGER, 9},
        {-2, int_cell(31), TYPE_INTEGER, double(INT32_MIN)},
        {46341, int_cell(2), TYPE_FLOAT, 2147488281.0},
        {4, float_cell(0.5), TYPE_FLOAT, 2.0},
    };
    for (const auto& c : cases) {
        cell r = direct(ACT_POWER, int_cell(c.base), c.exponent);
        ASSERT_EQ(type_of(&r), c.type) << c.base;
        if (c.type == TYPE_FLOAT) EXPECT_EQ(float_::get(&r), c.value) << c.base;
        else EXPECT_EQ(integer_value(&r), int32_t(c.value)) << c.base;
    }
    // A bad exponent is reported as expect-arg, not as the invalid-type error that the arithmetic
    // operators raise.
    EXPECT_EQ(error_of([] { direct(ACT_POWER, int_cell(2), string_cell("x")); }),
              err::script_expect_arg);
    // A percent base keeps its type: 0.5 squared is 0.25, that is 25%.
    cell p = direct(ACT_POWER, percent_cell(0.5), int_cell(2));
    EXPECT_EQ(type_of(&p), TYPE_PERCENT);
    EXPECT_EQ(percent::get(&p), 0.25);
}

// Rounds integers to multiples of a step. 17 by 5 drops to 15 because the remainder 2 is under
// half the step, while 18 climbs to 20. Ties separate the modes: -15 by 10 is -20 by default but
// -10 with half-ceiling, and even picks 20 for 25 but 40 for 35.
TEST_F(numbers_test, integer_rounding_to_a_step) {
    // Turns a mode name into the matching flag; the empty name sets none and so selects the
    // default mode.
    auto flags = [](const char* which) {
        round_flags f;
        std::string w = which;
        f.even = w == "even";
        f.down = w == "down";
        f.half_down = w == "half-down";
        f.floor = w == "floor";
        f.ceiling = w == "ceiling";
        f.half_ceiling = w == "half-ceiling";
        return f;
    };
    // Edge rows: a step of 0 returns the number unchanged, and -5 acts like 5. INT32_MIN by 10
    // would round to -2147483650, which does not fit, so it is expected back as it was.
    struct { int32_t n; int32_t step; const char* mode; int32_t expect; } cases[] = {
        {17, 5, "", 15}, {18, 5, "", 20}, {-15, 10, "", -20}, {25, 10, "even", 20},
        {35, 10, "even", 40}, {-11, 10, "floor", -20}, {-15, 10, "half-ceiling", -10},
        {15, 10, "half-down", 10}, {11, 10, "ceiling", 20}, {-19, 10, "ceiling", -10},
        {19, 10, "down", 10}, {INT32_MIN, 10, "", INT32_MIN}, {2147483647, 10, "down", 2147483640},
        {20, 10, "", 20}, {7, 0, "", 7}, {7, -5, "", 5},
    };
    for (const auto& c : cases) {
        cell step = int_cell(c.step);
        cell r = rounded(int_cell(c.n), &step, flags(c.mode));
        ASSERT_EQ(type_of(&r), TYPE_INTEGER);
        EXPECT_EQ(integer_value(&r), c.expect) << c.n << " " << c.step << " " << c.mode;
    }
    EXPECT_EQ(error_of([&] {
                  cell step = int_cell(10);
                  rounded(int_cell(2147483647), &step, flags("floor"));
              }),
              err::math_overflow);
    // The step is used by magnitude, and the magnitude of INT32_MIN does not fit in 32 bits.
    EXPECT_EQ(error_of([&] {
                  cell step = int_cell(INT32_MIN);
                  rounded(int_cell(5), &step);
              }),
              err::math_overflow);
    // A float step makes the result float: 7 / 2.5 is 2.8, which rounds to 3 steps, or 7.5.
    cell half = float_cell(2.5);
    cell r = rounded(int_cell(7), &half);
    EXPECT_EQ(type_of(&r), TYPE_FLOAT);
    EXPECT_EQ(float_::get(&r), 7.5);
}

// Without a scale, floats round to whole numbers and percents to whole percents. An integer scale
// makes the result an integer. Infinity passes through, and so does 1e300 with a step of 1e-10,
// where the step is far below the precision of the value and the ratio 1e310 exceeds the double
// range.
TEST_F(numbers_test, float_rounding) {
    round_flags even, half_down, floor_;
    even.even = true;
    half_down.half_down = true;
    floor_.floor = true;
    cell one_i = int_cell(1), cent = float_cell(0.01), tiny = float_cell(1e-10);
    struct { cell value; const cell* scale; round_flags flags; uint32_t type; double expect; } cases[] = {
        {float_cell(2.5), nullptr, {}, TYPE_FLOAT, 3.0},
        {float_cell(2.5), nullptr, even, TYPE_FLOAT, 2.0},
        {float_cell(3.5), nullptr, even, TYPE_FLOAT, 4.0},
        {float_cell(2.5), nullptr, half_down, TYPE_FLOAT, 2.0},
        {float_cell(-2.5), nullptr, {}, TYPE_FLOAT, -3.0},
        {float_cell(-2.1), nullptr, floor_, TYPE_FLOAT, -3.0},
        {float_cell(2.5), &one_i, {}, TYPE_INTEGER, 3},
        {float_cell(1.23456), &cent, {}, TYPE_FLOAT, 1.23},
        {float_cell(1e300), &tiny, {}, TYPE_FLOAT, 1e300},
        {float_cell(INF), nullptr, {}, TYPE_FLOAT, INF},
        {percent_cell(0.12345), nullptr, {}, TYPE_PERCENT, 0.12},
        {percent_cell(0.5), &one_i, {}, TYPE_INTEGER, 0},
        {percent_cell(0.12345), &one_i, {}, TYPE_INTEGER, 0},
    };
    for (const auto& c : cases) {
        cell r = rounded(c.value, c.scale, c.flags);
        ASSERT_EQ(type_of(&r), c.type) << c.expect;
        if (c.type == TYPE_INTEGER) EXPECT_EQ(integer_value(&r), int32_t(c.expect));
        else EXPECT_EQ(float_::get(&r), c.expect);
    }
    // Kept out of the table because NaN compares unequal to itself, which would fail EXPECT_EQ.
    cell r = rounded(float_cell(NaN));
    EXPECT_TRUE(std::isnan(float_::get(&r)));
    cell tenth = float_cell(0.1), one_pct = percent_cell(0.01);
    // The step applies to the percent figure, not to the stored fraction: 12.345 by 0.1 gives
    // 12.3, stored as 0.123. The type follows the float scale.
    r = rounded(percent_cell(0.12345), &tenth);
    EXPECT_EQ(type_of(&r), TYPE_FLOAT);
    EXPECT_EQ(molded(r), "0.123");
    // Same rule with a percent scale of 0.01: the figure 12.345 rounds to 12.35, and the result
    // stays a percent.
    r = rounded(percent_cell(0.12345), &one_pct);
    EXPECT_EQ(molded(r), "12.35%");
    EXPECT_EQ(molded(rounded(percent_cell(0.12345))), "12%");
    cell big = float_cell(1e308);
    // 1.7 steps round to 2, and 2e308 is past the largest double, so an error is raised where
    // plain arithmetic would yield infinity.
    EXPECT_EQ(error_of([&] { rounded(float_cell(1.7e308), &big); }), err::math_overflow);
}

// The left operand sets the result type, so 50% + 1 is 150% while 1 + 50% is 1.5. A time on the
// right overrides this and gives a time. Float division by zero yields infinity, in contrast to
// the integer case, which raises an error.
TEST_F(numbers_test, mixed_arithmetic_result_types) {
    // The product 0.1 * 0.1 is written out because in doubles it is not exactly 0.01. A null text
    // skips the mold check for the time rows.
    struct { cell a; int op; cell b; uint32_t type; double value; const char* text; } cases[] = {
        {percent_cell(0.5), OP_ADD, int_cell(1), TYPE_PERCENT, 1.5, "150%"},
        {int_cell(1), OP_ADD, percent_cell(0.5), TYPE_FLOAT, 1.5, "1.5"},
        {percent_cell(0.1), OP_MUL, percent_cell(0.1), TYPE_PERCENT, 0.1 * 0.1, "1%"},
        {float_cell(1.5), OP_ADD, percent_cell(0.5), TYPE_FLOAT, 2.0, "2.0"},
        {int_cell(2), OP_MUL, time_cell(5400), TYPE_TIME, 10800, nullptr},
        {float_cell(2), OP_MUL, time_cell(5400), TYPE_TIME, 10800, nullptr},
        {percent_cell(0.5), OP_ADD, time_cell(1), TYPE_TIME, 1.5, nullptr},
        {float_cell(1.0), OP_DIV, float_cell(0.0), TYPE_FLOAT, INF, "1.#INF"},
        {float_cell(5.5), OP_REM, int_cell(2), TYPE_FLOAT, 1.5, "1.5"},
        {float_cell(-5.5), OP_REM, int_cell(2), TYPE_FLOAT, -1.5, "-1.5"},
        {float_cell(97.0), OP_ADD, char_cell(1), TYPE_FLOAT, 98.0, "98.0"},
    };
    for (const auto& c : cases) {
        cell r = math(c.a, c.op, c.b);
        ASSERT_EQ(type_of(&r), c.type) << c.value;
        EXPECT_EQ(float_::get(&r), c.value);
        if (c.text) {
            EXPECT_EQ(molded(r), c.text);
        }
    }
    EXPECT_EQ(molded(math(float_cell(5.5), OP_REM, float_cell(0.0))), "1.#NaN");
    // C's fmod would return 5.5 for an infinite divisor; here the expected result is NaN, so the
    // remainder cannot be a bare fmod call.
    EXPECT_EQ(molded(math(float_cell(5.5), OP_REM, float_cell(INF))), "1.#NaN");
    // A float accepts a char as its code point, as in 97.0 + 1 above, but a percent refuses it.
    EXPECT_EQ(error_of([] { math(percent_cell(0.5), OP_ADD, char_cell(1)); }),
              err::script_invalid_type);
    EXPECT_EQ(error_of([] { math(float_cell(1.0), OP_ADD, string_cell("1")); }),
              err::script_invalid_type);
    // Calls the arithmetic on bare doubles with a bitwise operator. The next check reads the error
    // this one leaves behind.
    EXPECT_EQ(error_of([] { float_::arith(1.0, 2.0, OP_OR); }), err::script_cannot_use);
    EXPECT_EQ(datatype_of_arg(1), TYPE_FLOAT);
}

// Plain equality tolerates small rounding differences, strict equality wants the same type and
// value, and sameness also tells 0.0 from -0.0. Around 100 neighbouring doubles lie about 1.42e-14
// apart, so the two rows there are 10 and 11 steps away: the first counts as equal, the second
// does not.
TEST_F(numbers_test, tolerant_and_exact_equality) {
    cell sum = math(float_cell(0.1), OP_ADD, float_cell(0.2));
    // Values next to zero match even across the sign, where a count of steps between doubles would
    // be enormous. Infinity equals itself under the strict and same operators but not under the
    // tolerant one, and neither ordering row with infinity holds.
    struct { cell a; cell b; int op; bool expect; } cases[] = {
        {sum, float_cell(0.3), COMP_EQUAL, true},
        {sum, float_cell(0.3), COMP_STRICT_EQUAL, false},
        {float_cell(100.0), float_cell(100.00000000000014), COMP_EQUAL, true},
        {float_cell(100.0), float_cell(100.00000000000016), COMP_EQUAL, false},
        {float_cell(1.0), float_cell(1.0000000000000002), COMP_EQUAL, true},
        {float_cell(1e-17), float_cell(0.0), COMP_EQUAL, true},
        {float_cell(-1e-300), float_cell(1e-300), COMP_EQUAL, true},
        {float_cell(INF), float_cell(INF), COMP_EQUAL, false},
        {float_cell(INF), float_cell(INF), COMP_STRICT_EQUAL, true},
        {float_cell(INF), float_cell(INF), COMP_SAME, true},
        {float_cell(0.0), float_cell(-0.0), COMP_SAME, false},
        {float_cell(0.0), float_cell(-0.0), COMP_STRICT_EQUAL, true},
        {float_cell(NaN), float_cell(NaN), COMP_EQUAL, false},
        {float_cell(NaN), float_cell(NaN), COMP_NOT_EQUAL, true},
        {float_cell(1.0), float_cell(INF), COMP_LESSER, false},
        {float_cell(INF), float_cell(1.0), COMP_GREATER, false},
        {float_cell(1.0), float_cell(2.0), COMP_LESSER, true},
        {int_cell(1), float_cell(1.0), COMP_EQUAL, true},
        {int_cell(1), float_cell(1.0), COMP_STRICT_EQUAL, false},
        {float_cell(1.0), int_cell(1), COMP_EQUAL, true},
        {int_cell(2), float_cell(1.5), COMP_GREATER, true},
        {int_cell(65), char_cell(65), COMP_EQUAL, true},
        {char_cell(65), int_cell(65), COMP_EQUAL, true},
        {int_cell(65), char_cell(65), COMP_STRICT_EQUAL, false},
        {char_cell(97), char_cell(65), COMP_EQUAL, false},
        {char_cell(97), char_cell(98), COMP_LESSER, true},
        {percent_cell(0.5), float_cell(0.5), COMP_EQUAL, true},
        {percent_cell(0.5), float_cell(0.5), COMP_STRICT_EQUAL, false},
        {int_cell(1), string_cell("1"), COMP_EQUAL, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(equal(c.a, c.b, c.op), c.expect)
            << molded(c.a) << " op " << c.op << " " << molded(c.b);
    }
    // Values of unrelated types are simply unequal, but asking for their order is an error.
    EXPECT_EQ(error_of([] { equal(int_cell(1), string_cell("1"), COMP_LESSER); }),
              err::script_invalid_compare);
    // The single-precision check accepts adjacent floats, rejects a gap of 0.001, and treats NaN
    // as unequal to itself.
    EXPECT_TRUE(float_::near_equal32_q(1.0f, std::nextafter(1.0f, 2.0f)));
    EXPECT_FALSE(float_::near_equal32_q(1.0f, 1.001f));
    EXPECT_FALSE(float_::near_equal32_q(std::nanf(""), std::nanf("")));
}

// Floats are cut toward zero (2.9 gives 2, -2.9 gives -2), but a time rounds, so 89.5 seconds
// gives 90. Binary is read big-endian: bytes 1 and 2 make 1 * 256 + 2 = 258. Beyond four bytes the
// leading four count, and an empty binary gives 0.
TEST_F(numbers_test, conversions_to_integer) {
    struct { cell spec; int32_t expect; } cases[] = {
        {float_cell(2.9), 2}, {float_cell(-2.9), -2}, {float_cell(-2147483648.0), INT32_MIN},
        {char_cell(65), 65}, {binary_cell({1, 2}), 258}, {binary_cell({}), 0},
        {binary_cell({1, 2, 3, 4, 5}), 0x01020304}, {time_cell(89.5), 90},
        {percent_cell(0.5), 0}, {int_cell(-7), -7},
    };
    for (const auto& c : cases) {
        cell r = made(TYPE_INTEGER, c.spec);
        ASSERT_EQ(type_of(&r), TYPE_INTEGER);
        EXPECT_EQ(integer_value(&r), c.expect);
    }
    struct { const char* text; int32_t expect; } texts[] = {
        {"12'345", 12345}, {"-2147483648", INT32_MIN}, {"+7", 7}, {"x42", 42},
    };
    for (const auto& c : texts) {
        // The x row starts at index 1, which proves that conversion begins at the string's current
        // position and not at its first character.
        cell spec = string_cell(c.text, c.text[0] == 'x' ? 1 : 0);
        cell r = made(TYPE_INTEGER, spec);
        EXPECT_EQ(integer_value(&r), c.expect) << c.text;
    }
    // The last entry is ten times INT32_MIN; text that is too large must be refused, not wrapped.
    for (const char* bad : {"", "1.5", "12a", "-21474836480"})
        EXPECT_EQ(error_of([&] { made(TYPE_INTEGER, string_cell(bad)); }), err::script_bad_to_arg)
            << bad;
    // Issues are read as hexadecimal in either letter case. Eight digits fill the 32 bits, so
    // FFFFFFFF comes out as -1.
    struct { const char* name; int32_t expect; } issues[] = {
        {"FF", 255}, {"ff", 255}, {"FFFFFFFF", -1}, {"7fffffff", 2147483647}, {"0", 0},
    };
    for (const auto& c : issues) {
        cell issue;
        issue::set_from_text(&issue, c.name);
        cell r = made(TYPE_INTEGER, issue);
        EXPECT_EQ(integer_value(&r), c.expect) << c.name;
    }
    // Nine digits are one too many, and G and x are not hexadecimal digits.
    for (const char* bad : {"123456789", "FG", "x"}) {
        cell issue;
        issue::set_from_text(&issue, bad);
        EXPECT_EQ(error_of([&] { made(TYPE_INTEGER, issue); }), err::script_invalid_data) << bad;
    }
    // One past the largest integer, although -2147483648.0 is accepted in the table above. NaN has
    // no integer value and falls under the same error.
    EXPECT_EQ(error_of([] { made(TYPE_INTEGER, float_cell(2147483648.0)); }), err::script_type_limit);
    EXPECT_EQ(error_of([] { made(TYPE_INTEGER, float_cell(NaN)); }), err::script_type_limit);
    // Conversion refuses a logic value, while make accepts true as 1.
    EXPECT_EQ(error_of([] { made(TYPE_INTEGER, TRUE_CELL); }), err::script_bad_to_arg);
    cell one = made(TYPE_INTEGER, TRUE_CELL, ACT_MAKE);
    EXPECT_EQ(integer_value(&one), 1);
}

// A two-element block is mantissa and power of ten: 1.5 and 3 give 1500. Eight bytes of binary are
// taken as the big-endian bits of a double.
TEST_F(numbers_test, conversions_to_float_and_percent) {
    cell spec;
    block::make_at(&spec, 2);
    *cell_ops::append_slot(&spec) = float_cell(1.5);
    integer::make_in(&spec, 3);
    EXPECT_EQ(molded(made(TYPE_FLOAT, spec, ACT_MAKE)), "1500.0");
    EXPECT_EQ(molded(made(TYPE_FLOAT, binary_cell({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}))), "1.0");
    // A number becomes a percent as a ratio, so 50 means 5000% and 0.5 means 50%.
    EXPECT_EQ(molded(made(TYPE_PERCENT, int_cell(50), ACT_MAKE)), "5000%");
    EXPECT_EQ(molded(made(TYPE_PERCENT, float_cell(0.5))), "50%");
    EXPECT_EQ(molded(made(TYPE_FLOAT, percent_cell(0.5))), "0.5");
    EXPECT_EQ(error_of([] { made(TYPE_FLOAT, TRUE_CELL); }), err::script_bad_to_arg);
    // Text may use a comma as decimal mark and apostrophes between digits. For percents the sign
    // matters: "50%" is one half, but a bare "50" is the ratio 50.
    struct { uint32_t type; const char* text; const char* mold; } texts[] = {
        {TYPE_FLOAT, "1,5", "1.5"}, {TYPE_FLOAT, "1'000.25", "1000.25"}, {TYPE_FLOAT, "-1e3", "-1000.0"},
        {TYPE_PERCENT, "50%", "50%"}, {TYPE_PERCENT, "0.5", "50%"}, {TYPE_PERCENT, "50", "5000%"},
    };
    for (const auto& c : texts) EXPECT_EQ(molded(made(c.type, string_cell(c.text))), c.mold) << c.text;
    for (const char* bad : {"", "abc", "1.5.5"})
        EXPECT_EQ(error_of([&] { made(TYPE_FLOAT, string_cell(bad)); }), err::script_bad_to_arg)
            << bad;
    // Text that is not a number, including an unclosed bracket, must surface as the conversion
    // error and not as some other one.
    for (const char* bad : {"", "abc", "[1", "\"x\""})
        EXPECT_EQ(error_of([&] { made(TYPE_PERCENT, string_cell(bad)); }), err::script_bad_to_arg)
            << bad;
    // Adds a third element to the earlier block, which no longer has the shape of a mantissa and
    // an exponent.
    integer::make_in(&spec, 4);
    EXPECT_EQ(error_of([&] { made(TYPE_FLOAT, spec); }), err::script_bad_to_arg);
}

// The fraction is shown times 100 without a needless decimal part. NaN carries no percent sign,
// and 1e-20 is small enough to print as 0%.
TEST_F(numbers_test, percent_text) {
    struct { double value; const char* text; } cases[] = {
        {0.5, "50%"}, {0.125, "12.5%"}, {0.001, "0.1%"}, {NaN, "1.#NaN"}, {1e-20, "0%"},
    };
    for (const auto& c : cases) EXPECT_EQ(molded(percent_cell(c.value)), c.text);
}

// Results stay chars and whole code points: 97 / 2 is 48 and 97 + 1.9 is 98, with no widening to
// float as integers have.
TEST_F(numbers_test, char_arithmetic_stays_on_code_points) {
    struct { cell b; int op; uint32_t expect; } cases[] = {
        {int_cell(1), OP_ADD, 98}, {float_cell(1.9), OP_ADD, 98}, {int_cell(2), OP_DIV, 48},
        {char_cell(95), OP_AND, 65}, {int_cell(1), OP_SUB, 96}, {int_cell(10), OP_REM, 7},
    };
    for (const auto& c : cases) {
        cell r = math(char_cell(97), c.op, c.b);
        ASSERT_EQ(type_of(&r), TYPE_CHAR);
        EXPECT_EQ(char_value(&r), c.expect);
    }
    cell r = math(char_cell(65), OP_OR, char_cell(32));
    EXPECT_EQ(char_value(&r), 97u);
    // The result must lie within the code point range: 97 - 98 is negative, and 97 * 100000 is far
    // above 0x10FFFF.
    EXPECT_EQ(error_of([] { math(char_cell(97), OP_SUB, char_cell(98)); }), err::math_overflow);
    EXPECT_EQ(error_of([] { math(char_cell(97), OP_MUL, int_cell(100000)); }), err::math_overflow);
    EXPECT_EQ(error_of([] { math(char_cell(97), OP_DIV, int_cell(0)); }), err::math_zero_divide);
    EXPECT_EQ(error_of([] { math(char_cell(97), OP_ADD, percent_cell(0.5)); }),
              err::script_invalid_type);
    cell a = direct(ACT_ABSOLUTE, char_cell(97));
    EXPECT_EQ(type_of(&a), TYPE_CHAR);
    EXPECT_EQ(char_value(&a), 97u);
}

// A string gives the character at its current position, and a binary gives its first UTF-8
// sequence: three bytes form 0x20AC and the trailing 0x41 is ignored.
TEST_F(numbers_test, conversions_to_char) {
    struct { cell spec; uint32_t expect; } cases[] = {
        {int_cell(0x10FFFF), 0x10FFFF}, {float_cell(65.7), 65}, {string_cell("ab", 1), 'b'},
        {char_cell(120), 120}, {binary_cell({0xE2, 0x82, 0xAC, 0x41}), 0x20AC},
        {binary_cell({0x41}), 'A'},
    };
    for (const auto& c : cases) {
        cell r = made(TYPE_CHAR, c.spec);
        ASSERT_EQ(type_of(&r), TYPE_CHAR);
        EXPECT_EQ(char_value(&r), c.expect);
    }
    // Surrogates are not characters, and 0x110000 is one past the last code point.
    EXPECT_EQ(error_of([] { made(TYPE_CHAR, int_cell(0xD800)); }), err::script_out_of_range);
    EXPECT_EQ(error_of([] { made(TYPE_CHAR, int_cell(0x110000)); }), err::script_out_of_range);
    EXPECT_EQ(error_of([] { made(TYPE_CHAR, int_cell(-1)); }), err::script_out_of_range);
    EXPECT_EQ(error_of([] { made(TYPE_CHAR, string_cell("")); }), err::script_bad_to_arg);
    // An index at the end of the text leaves no character to take, just like an empty string.
    EXPECT_EQ(error_of([] { made(TYPE_CHAR, string_cell("ab", 2)); }), err::script_bad_to_arg);
    EXPECT_EQ(error_of([] { made(TYPE_CHAR, binary_cell({})); }), err::script_bad_to_arg);
    // The lead byte announces three bytes but two are present; 0xFF cannot occur in UTF-8 at all.
    EXPECT_EQ(error_of([] { made(TYPE_CHAR, binary_cell({0xE2, 0x82})); }), err::access_invalid_utf8);
    EXPECT_EQ(error_of([] { made(TYPE_CHAR, binary_cell({0xFF})); }), err::access_invalid_utf8);
    EXPECT_EQ(formed(char_cell('x')), "x");
    // Special characters are written with a caret escape. 0x85 is escaped without the flag; 0xE9
    // is shown as hexadecimal with it set.
    struct { uint32_t cp; bool all; const char* text; } molds[] = {
        {'x', false, "#\"x\""}, {'\n', false, "#\"^/\""}, {'^', false, "#\"^^\""},
        {'"', false, "#\"^\"\""}, {0x85, false, "#\"^(85)\""}, {0xE9, true, "#\"^(E9)\""},
    };
    for (const auto& m : molds) EXPECT_EQ(molded(char_cell(m.cp), m.all), m.text);
    cell out;
    string::make_at(&out, 16);
    cell c = char_cell('A');
    // The call returns what remains of the length budget: the text takes four characters, leaving
    // 6 of 10.
    EXPECT_EQ(actions::dispatch_mold(&c, &out, false, false, false, nullptr, 10, 0), 6);
}

TEST_F(numbers_test, integer_text_and_triples) {
    EXPECT_EQ(molded(int_cell(0)), "0");
    EXPECT_EQ(molded(int_cell(-45)), "-45");
    // The magnitude of this value does not fit in an int32_t, so simply negating it before writing
    // digits would fail.
    EXPECT_EQ(molded(int_cell(INT32_MIN)), "-2147483648");
    EXPECT_EQ(formed(int_cell(2147483647)), "2147483647");

    // The three numbers sit in the three fields after the header, the middle one stored as an
    // unsigned bit pattern.
    cell t{TYPE_TRIPLE, 1, uint32_t(-2), 2147483647};
    cell out;
    string::make_at(&out, 16);
    int32_t left = actions::dispatch_form(&t, &out, nullptr, 100);
    EXPECT_EQ(test_support::text_of(&out), "make triple! [1 -2 2147483647]");
    EXPECT_EQ(left, 100 - 30);
    EXPECT_EQ(molded(t), "make triple! [1 -2 2147483647]");
}

// Floats are cut to whole numbers before the parity test: 2.9 counts as 2 and is even, where
// rounding would give 3.
TEST_F(numbers_test, even_odd_and_helpers) {
    auto even = [](cell c) {
        return datatype::implementation<action_sig::predicate>(type_of(&c), ACT_EVEN_Q)(&c);
    };
    EXPECT_TRUE(even(int_cell(4)));
    EXPECT_FALSE(even(int_cell(-3)));
    EXPECT_TRUE(even(float_cell(2.9)));
    EXPECT_FALSE(even(float_cell(-3.2)));
    EXPECT_TRUE(even(char_cell('b')));
    // This is the largest double below 0.5. Adding 0.5 and flooring would round up to 1, so that
    // shortcut cannot be used.
    EXPECT_EQ(float_::to_nearest_int(0.49999999999999994), 0);
    // Ties here go upward, giving 3 and -2, unlike the default of the round action, which takes
    // -2.5 to -3.
    EXPECT_EQ(float_::to_nearest_int(2.5), 3);
    EXPECT_EQ(float_::to_nearest_int(-2.5), -2);
    EXPECT_STREQ(integer::to_text(-2147483647), "-2147483647");
    EXPECT_EQ(integer::sign(-9), -1);
    EXPECT_TRUE(float_::special_q(NaN));
    EXPECT_FALSE(float_::special_q(1e308));
}
