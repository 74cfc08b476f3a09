// The runtime is process-wide: every unit test shares one initialisation.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/base/init.h"

namespace zef::test_support {

inline void ensure_runtime() {
    static bool done = [] {
        runtime::init();
        return true;
    }();
    (void)done;
}

// Runs checks in a child process that ends with failure when one of them
// failed: for tests whose leftovers would stay for the rest of the process
// (symbols are never dropped, and every collection marks them all).
template <class Checks>
void in_child_process(Checks checks) {
    EXPECT_EXIT(
        {
            checks();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace zef::test_support
