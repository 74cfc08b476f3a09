// Tests that drive the evaluation stack start and end with both stacks
// empty and no exit in progress.
#pragma once

#include <gtest/gtest.h>

#include "runtime/eval/exits.h"
#include "runtime/eval/stack.h"
#include "tests/unit/runtime_fixture.h"

namespace zef::test_support {

inline void reset_stacks() {
    stack::st.top = stack::st.arguments = stack::st.bottom;
    stack::st.frame_top = stack::st.frame_bottom;
    stack::st.pending_throw_frame = nullptr;
    exits::clear();
}

class eval_test : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_runtime();
        reset_stacks();
    }
    void TearDown() override { reset_stacks(); }
};

}  // namespace zef::test_support
