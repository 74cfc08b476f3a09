// A test fixture for C++ tests of values: the runtime is initialised once,
// and whatever a test leaves on the argument stack is dropped after it.
#pragma once

#include <gtest/gtest.h>

#include "runtime/core/stack.h"
#include "tests/unit/runtime_fixture.h"

namespace zef::test_support {

class value_test : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_runtime();
        saved_top_ = stack::top();
    }
    void TearDown() override { stack::pop(uint32_t(stack::top() - saved_top_)); }

private:
    cell* saved_top_ = nullptr;
};

}  // namespace zef::test_support
