// What the benchmarks that run Zef code after the whole start-up share:
// code lexed once and kept on the argument stack, evaluated there, and the
// best of a few timed runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>

#include "bench/same_cpu.h"
#include "boot/entry.h"
#include "runtime/core/stack.h"
#include "runtime/eval/interpreter.h"
#include "runtime/lexer/lexer.h"

namespace zef::bench {

// The whole start-up on this CPU, then the native frame that the code's
// errors would unwind to, with its result cell.
inline void start_booted() {
    stay_on_this_cpu();
    boot::start_runtime();
    stack::mark_native(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
}

// The code, lexed once and kept on the stack above the native frame that
// the interpreter's errors would unwind to.
inline cell* lexed(const char* text) {
    cell code;
    lexer::scan(&code, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    return stack::push(&code);
}

inline void evaluate(cell* code) {
    cell* top = stack::st.top;
    cell* kept = stack::push(code);
    interpreter::eval_block(kept, true);
    stack::st.top = top;
}

// The fastest of `rounds` evaluations, in milliseconds.
inline double best_ms(cell* code, int rounds = 7) {
    double best = 1e300;
    for (int i = 0; i < rounds; i++) {
        auto start = std::chrono::steady_clock::now();
        evaluate(code);
        auto end = std::chrono::steady_clock::now();
        double ms = std::chrono::duration<double, std::milli>(end - start).count();
        if (ms < best) best = ms;
    }
    return best;
}

}  // namespace zef::bench
