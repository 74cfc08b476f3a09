/*
 * Checks typeset! values: how they mold and turn into blocks, how equality differs from sorting,
 * and how the bitwise operations take a datatype! operand. A small builder makes each set from a
 * list of type numbers, and most results are compared as molded text.
 */
#include <gtest/gtest.h>

#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/series/typeset.h"
#include "runtime/datatypes/series/typeset_bits.h"
#include "runtime/eval/actions.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

cell of(std::initializer_list<uint32_t> types) {
    cell ts;
    typeset::clear_at(&ts);
    for (uint32_t t : types) typeset_add(&ts, t);
    return ts;
}

class typeset_test : public eval_test {};

}  // namespace

TEST_F(typeset_test, text_forms) {
    EXPECT_EQ(molded(of({TYPE_INTEGER, TYPE_FLOAT})), "make typeset! [integer! float!]");
    EXPECT_EQ(molded(of({})), "make typeset! []");
    cell b;
    // Float is added first, yet integer! comes out first: the order of adding is not kept.
    typeset::to_block(&(const cell&)of({TYPE_FLOAT, TYPE_INTEGER}), &b);
    EXPECT_EQ(molded(b), "[integer! float!]");
}

TEST_F(typeset_test, equality_looks_at_every_bit_and_sorting_at_members) {
    cell a = of({TYPE_INTEGER}), b = of({TYPE_INTEGER});
    EXPECT_TRUE(actions::compare(&a, &b, COMP_EQUAL));
    typeset_words(&b)[2] |= 1;  // a bit above every registered datatype
    EXPECT_FALSE(actions::compare(&a, &b, COMP_EQUAL));
    cell two = of({TYPE_INTEGER, TYPE_FLOAT});
    EXPECT_EQ(actions::compare_order(&a, &two, COMP_SORT), -1);
}

TEST_F(typeset_test, bitwise_operations_take_a_datatype_as_a_one_member_set) {
    stack::push(&(const cell&)of({TYPE_INTEGER}));
    // Makes the typeset just pushed arg(0), so the datatype pushed next becomes arg(1).
    stack::st.arguments = stack::st.top - 1;
    cell dt;
    datatype::make_at(&dt, TYPE_FLOAT);
    stack::push(&dt);
    typeset::bitwise_op(OP_OR);
    EXPECT_EQ(molded(*stack::arg(0)), "make typeset! [integer! float!]");
    *stack::arg(1) = of({TYPE_FLOAT});
    // arg(0) still holds the result of the OR, so taking float! away leaves integer!.
    typeset::bitwise_op(OP_EXCLUDE);
    EXPECT_EQ(molded(*stack::arg(0)), "make typeset! [integer!]");
}
