// The runtime runs on one thread whose C++ stack is large enough that the
// call stack (12,000 frames) and the argument stack (20,000 cells) fill
// before it does, so deep recursion ends in the language's stack-overflow
// error instead of a crash. The calling thread only waits: the system still
// runs on one thread at a time.
#pragma once

#include <cstddef>

namespace zef::deep_stack {

constexpr size_t STACK_BYTES = size_t(1) << 30;  // reserved, committed as used

// Runs fn(arg) on a thread with a stack of STACK_BYTES (guard page kept)
// and returns when it has finished.
void run(void (*fn)(void*), void* arg);

template <typename F>
void run(F&& f) {
    run([](void* p) { (*static_cast<F*>(p))(); }, &f);
}

}  // namespace zef::deep_stack
