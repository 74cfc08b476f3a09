// Both stacks empty and no exit in progress: where tests and benchmarks
// that drive the evaluation stack start and end.
#pragma once

#include "runtime/core/stack.h"
#include "runtime/eval/exits.h"

namespace zef::test_support {

inline void reset_stacks() {
    stack::st.top = stack::st.arguments = stack::st.bottom;
    stack::st.frame_top = stack::st.frame_bottom;
    stack::st.pending_throw_frame = nullptr;
    exits::clear();
}

}  // namespace zef::test_support
