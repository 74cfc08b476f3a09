#include <gtest/gtest.h>

#include "runtime/base/value.h"
#include "runtime/datatypes/numbers/tuple.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class tuple_test : public eval_test {};

}  // namespace

// The builders the boot code and image! use: none of them is reachable
// from a script.
TEST_F(tuple_test, builders_from_raw_parts) {
    EXPECT_EQ(molded(*tuple::push(4, 0x04030201u, 0, 0)), "1.2.3.4");
    EXPECT_EQ(molded(*tuple::push(12, 0x04030201u, 0x08070605u, 0x0C0B0A09u)),
              "1.2.3.4.5.6.7.8.9.10.11.12");
    int32_t ints[] = {257, -1};
    EXPECT_EQ(molded(*tuple::push_from_ints(2, ints)), "1.255.0");
    cell c{TYPE_NONE, 0, 0, 0};
    EXPECT_EQ(molded(*tuple::make_rgba(&c, 10, 20, 30, -1)), "10.20.30");
    EXPECT_EQ(molded(*tuple::make_rgba(&c, 10, 20, 30, 40)), "10.20.30.40");
    EXPECT_EQ(tuple_length(&c), 4u);
}
