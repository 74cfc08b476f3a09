/*
 * Pins how handle! values form, mold, compare and get pushed as null. Most cases build their cells
 * with make and pass them to the formatting helpers or to actions::compare, so the runtime has to
 * be set up before each test body runs.
 */
#include <gtest/gtest.h>

#include "runtime/base/unwind.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/objects/handle.h"
#include "runtime/eval/actions.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using test_support::formed;
using test_support::molded;

namespace {

class handle_test : public ::testing::Test {
protected:
    void SetUp() override { test_support::ensure_runtime(); }
};

cell make(int32_t value, uint32_t kind) {
    cell c;
    handle::make_at(&c, value, kind);
    return c;
}

}  // namespace

TEST_F(handle_test, forms_as_eight_hex_digits) {
    EXPECT_EQ(formed(make(42, handle::FD)), "0000002Ah");
    // The digits are the raw 32 bits, so -1 shows as eight Fs with no minus sign.
    EXPECT_EQ(formed(make(-1, handle::FD)), "FFFFFFFFh");
    EXPECT_EQ(formed(make(0, handle::NULL_KIND)), "00000000h");
}

TEST_F(handle_test, molds_plainly_and_with_all) {
    EXPECT_EQ(molded(make(10, handle::WINDOW)), "handle!");
    EXPECT_EQ(molded(make(10, handle::WINDOW), true), "#[handle! 0000000Ah window]");
    EXPECT_EQ(molded(make(0, handle::NULL_KIND), true), "#[handle! 00000000h]");
    EXPECT_EQ(molded(make(3, handle::RICH_TEXT), true), "#[handle! 00000003h rich-text]");
}

TEST_F(handle_test, compares_by_value_alone) {
    cell a = make(5, handle::FD), b = make(5, handle::FONT), c = make(7, handle::FD);
    EXPECT_TRUE(actions::compare(&a, &b, COMP_EQUAL));
    EXPECT_TRUE(actions::compare(&a, &c, COMP_LESSER));
    EXPECT_FALSE(actions::compare(&c, &a, COMP_LESSER_EQUAL));
    EXPECT_EQ(payload_word(&a, 3), 0xFFFFFFFFu);

    // An integer holding the same 5 is simply unequal to the handle, but asking which is less
    // unwinds.
    cell n{TYPE_INTEGER, 0, 5, 0};
    EXPECT_FALSE(actions::compare(&a, &n, COMP_EQUAL));
    EXPECT_THROW(actions::compare(&a, &n, COMP_LESSER), unwind);
}

TEST_F(handle_test, push_null_is_a_null_handle) {
    cell* before = stack::top();
    cell* h = handle::push_null();
    EXPECT_EQ(type_of(h), uint32_t(TYPE_HANDLE));
    EXPECT_EQ(handle_value(h), 0);
    EXPECT_EQ(handle_kind(h), uint32_t(handle::NULL_KIND));
    // Pops whatever was pushed since before, leaving the stack at its old depth; failed EXPECT
    // checks don't skip this.
    stack::pop(uint32_t(stack::top() - before));
}
