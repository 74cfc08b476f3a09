// Runtime initialisation: brings the runtime from nothing to the point where
// the interpreter can run, in a fixed order (hooks and platform first, the
// memory manager before any series, parents before their child datatypes,
// the root block before anything that hangs from it).
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::runtime {

constexpr uint32_t ROOT_CELLS = 8829;

struct state {
    bool start_up;  // set while the runtime's own words are being made
};

extern state rt;

// Defined with the start-up code (boot/runtime_init.cpp), the one place that
// names every layer.
void init();

}  // namespace zef::runtime
