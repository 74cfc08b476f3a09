/*
 * Checks pairs through making, molding, arithmetic, ordering and access to their x and y. Two
 * helpers turn source text into values, run one operation and return either the molded result or a
 * short name for the error, so that a test compares plain strings. After an error they reset the
 * stacks, which the throw left as they were.
 */
#include <gtest/gtest.h>

#include "runtime/base/error_state.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/numbers/pair.h"
#include "runtime/eval/actions.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/lexer_support.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class pair_test : public eval_test {
protected:
    std::string made(const std::string& spec_text) {
        cell spec = first_of(spec_text);
        cell proto;
        datatype::make_at(&proto, TYPE_PAIR);
        try {
            return molded(*datatype::implementation<action_sig::make>(TYPE_PAIR, ACT_MAKE)(&proto, &spec, TYPE_PAIR));
        } catch (const unwind&) {
            reset_stacks();
            return last_error.id == err::script_bad_to_arg ? "bad-to-arg"
                   : last_error.id == err::syntax_malconstruct ? "malconstruct" : "other";
        }
    }
    // The operation finds its operands on the stack and not as parameters. After the first push,
    // top - 1 is the left operand, so the argument base is set there before the right one is
    // pushed. Both exits reset the stacks, the normal one only after the result has been molded.
    std::string math(const char* a, int op, const char* b) {
        stack::push(&(const cell&)first_of(a));
        stack::st.arguments = stack::st.top - 1;
        stack::push(&(const cell&)first_of(b));
        try {
            std::string r = molded(*pair::do_math(op));
            reset_stacks();
            return r;
        } catch (const unwind&) {
            reset_stacks();
            return last_error.id == err::math_zero_divide ? "zero-divide"
                   : last_error.id == err::script_invalid_arg ? "invalid-arg" : "other";
        }
    }
};

}  // namespace

TEST_F(pair_test, making_and_text) {
    // Floats are cut towards zero, so 1.9 becomes 1 and -2.9 becomes -2. A block with one number
    // is refused, while a single integer fills both halves.
    EXPECT_EQ(made("[1.9 -2.9]"), "1x-2");
    EXPECT_EQ(made("[1]"), "malconstruct");
    EXPECT_EQ(made("\"3x4\""), "3x4");
    EXPECT_EQ(made("\"3\""), "bad-to-arg");
    EXPECT_EQ(made("5"), "5x5");
    EXPECT_EQ(molded(first_of("-1x-2")), "-1x-2");
}

TEST_F(pair_test, arithmetic) {
    // The float is cut to 1 before adding, which gives 1 + 1 and 2 + 1. A float of 0.0 is refused
    // as an argument even for addition, whereas dividing by the integer 0 gives the usual math
    // error.
    EXPECT_EQ(math("1x2", OP_ADD, "1.9"), "2x3");
    EXPECT_EQ(math("1x2", OP_ADD, "0.0"), "invalid-arg");
    EXPECT_EQ(math("7x7", OP_REM, "2"), "1x1");
    EXPECT_EQ(math("7x7", OP_DIV, "0"), "zero-divide");
    EXPECT_EQ(math("4x6", OP_DIV, "2"), "2x3");
    EXPECT_EQ(math("10x20", OP_MUL, "0.0"), "invalid-arg");
    // The smallest 32-bit integer has no positive counterpart, so negating it gives the same
    // number again.
    cell big = first_of("-2147483648x0");
    auto neg = datatype::implementation<action_sig::one>(TYPE_PAIR, ACT_NEGATE);
    EXPECT_EQ(molded(*neg(&big)), "-2147483648x0");
}

TEST_F(pair_test, order_and_fields) {
    cell a = first_of("2x1"), b = first_of("1x100"), c = first_of("2000000000x0"), d = first_of("-2000000000x0");
    // The x values decide first: 2 is above 1, and the y of 100 doesn't matter.
    EXPECT_EQ(actions::compare_order(&a, &b, COMP_SORT), 1);
    // The difference, 4000000000, doesn't fit in 32 signed bits and would wrap to -294967296, so
    // an ordering based on subtraction would get the wrong sign.
    EXPECT_EQ(actions::compare_order(&c, &d, COMP_SORT), 1);
    cell p = first_of("1x2"), x = first_of("x"), five = first_of("5"), path = NONE_CELL;
    auto step = datatype::implementation<action_sig::eval_path>(TYPE_PAIR, ACT_EVAL_PATH);
    // The step writes into the pair cell it is given, so p itself becomes 5x2. A field other than
    // x or y, such as z, is an invalid path.
    step(&p, &x, &five, &path, nullptr, nullptr, 0, false, false, true, false);
    EXPECT_EQ(molded(p), "5x2");
    cell z = first_of("z");
    EXPECT_THROW(step(&p, &z, nullptr, &path, nullptr, nullptr, 0, false, false, true, false), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_path);
    reset_stacks();
}
