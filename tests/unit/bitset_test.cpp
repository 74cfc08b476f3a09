/*
 * Builds bitsets through the datatype's make action from specs written as source text, then checks
 * length in bits, membership, spec errors, molded form, bitwise results and order. Most helpers
 * look an action up by datatype and pass it cells directly; the bitwise test lays its operands on
 * the argument stack instead, where bitwise_op reads them and leaves its result in argument 0.
 */
#include <gtest/gtest.h>

#include "runtime/base/error_state.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/series/bitset.h"
#include "runtime/eval/actions.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/lexer_support.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class bitset_test : public eval_test {
protected:
    cell make(const std::string& spec_text) {
        cell spec = first_of(spec_text);
        cell proto;
        datatype::make_at(&proto, TYPE_BITSET);
        cell b = *datatype::implementation<action_sig::make>(TYPE_BITSET, ACT_MAKE)(&proto, &spec, TYPE_BITSET);
        *block::make_in(&root_cell, 1) = b;
        return b;
    }
    int32_t length(cell b) { return datatype::implementation<action_sig::length>(TYPE_BITSET, ACT_LENGTH_Q)(&b); }
    // Answers throw_break when make raises nothing, so a spec accepted by mistake shows as a
    // mismatch.
    err error_of(const std::string& spec) {
        try {
            make(spec);
        } catch (const unwind&) {
            reset_stacks();
            return last_error.id;
        }
        return err::throw_break;
    }
    bool picked(cell b, const std::string& position) {
        cell p = first_of(position);
        cell* r = datatype::implementation<action_sig::pick>(TYPE_BITSET, ACT_PICK)(&b, 0, &p);
        return logic_value(r) != 0;
    }
};

}  // namespace

TEST_F(bitset_test, sizes_follow_the_highest_position) {
    EXPECT_EQ(length(make("[]")), 8);
    EXPECT_EQ(length(make("\"\"")), 8);
    // An integer spec is a size in bits rounded up to whole bytes: 9 takes two bytes, so 16.
    EXPECT_EQ(length(make("0")), 0);
    EXPECT_EQ(length(make("9")), 16);
    cell r = make("[#\"a\" - #\"c\" 100]");
    // Position 100 needs 101 bits, which take 13 bytes.
    EXPECT_EQ(length(r), 13 * 8);
    for (int p : {97, 98, 99, 100}) EXPECT_TRUE(bitset::member_q(&r, p));
    EXPECT_FALSE(bitset::member_q(&r, 101));
    EXPECT_TRUE(bitset::member_q(&(const cell&)make("[1.9]"), 1));
}

TEST_F(bitset_test, spec_errors) {
    EXPECT_EQ(error_of("[#\"c\" - #\"a\"]"), err::script_past_end);
    EXPECT_EQ(error_of("[#\"a\" - 100]"), err::script_invalid_arg);
    EXPECT_EQ(error_of("[#\"a\" -]"), err::script_past_end);
    EXPECT_EQ(error_of("[-1]"), err::script_out_of_range);
}

TEST_F(bitset_test, complemented_sets_hold_everything_beyond_their_bytes) {
    cell c = make("[not #\"a\"]");
    EXPECT_FALSE(picked(c, "#\"a\""));
    EXPECT_TRUE(picked(c, "5000"));
    EXPECT_TRUE(picked(c, "-1"));
    EXPECT_EQ(length(c), 104);
    // The letter a is 97, bit 1 from the top of byte 12, hence the final 40: the bytes list what
    // is excluded.
    EXPECT_EQ(molded(c), "make bitset! [not #{00000000000000000000000040}]");
    EXPECT_EQ(molded(make("#{81}")), "make bitset! #{81}");
}

TEST_F(bitset_test, bitwise_operations_and_order) {
    cell a = make("#{F0}"), b = make("#{0F0F}");
    stack::push(&a);
    stack::st.arguments = stack::st.top - 1;
    stack::push(&b);
    bitset::bitwise_op(OP_AND);
    EXPECT_EQ(molded(*stack::arg(0)), "make bitset! #{00}");
    *stack::arg(0) = a;
    // INTERSECT gives the longer operand's length, where AND stopped at the shorter.
    bitset::bitwise_op(OP_INTERSECT);
    EXPECT_EQ(molded(*stack::arg(0)), "make bitset! #{0000}");
    *stack::arg(0) = a;
    bitset::bitwise_op(OP_OR);
    EXPECT_EQ(molded(*stack::arg(0)), "make bitset! #{FF0F}");
    reset_stacks();
    cell x = make("#{0102}"), y = make("#{0201}"), z = make("#{000000}");
    // y, whose lowest position is 6, goes ahead of x, whose lowest is 7, although 01 is the
    // smaller byte.
    EXPECT_EQ(actions::compare_order(&x, &y, COMP_SORT), 1);
    EXPECT_EQ(actions::compare_order(&x, &z, COMP_SORT), -1);
}
