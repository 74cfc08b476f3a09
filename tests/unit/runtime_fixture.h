// The runtime is process-wide: every unit test shares one initialisation.
#pragma once

#include "runtime/init.h"

namespace zef::test_support {

inline void ensure_runtime() {
    static bool done = [] {
        runtime::init();
        return true;
    }();
    (void)done;
}

}  // namespace zef::test_support
