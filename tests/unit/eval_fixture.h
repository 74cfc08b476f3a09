// Tests that drive the evaluation stack start and end with both stacks
// empty and no exit in progress.
#pragma once

#include <gtest/gtest.h>

#include "tests/unit/eval_state.h"
#include "tests/unit/runtime_fixture.h"

namespace zef::test_support {

class eval_test : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_runtime();
        reset_stacks();
    }
    void TearDown() override { reset_stacks(); }
};

}  // namespace zef::test_support
