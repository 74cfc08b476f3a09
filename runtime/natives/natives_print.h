// print and prin, and what the library reads of them.
#pragma once

#include <cstdint>

namespace zef::natives {

// Whether the last printed output ended with a line end: set by print,
// cleared by prin; the library routine last-lf? answers it.
extern uint32_t last_lf_q;

// Prints the current frame's first value (a block is reduced first) with
// or without a line end; the result is unset. Answers 0 or the code of an
// exit that left the reduction.
uint32_t print_value(bool line_end);

}  // namespace zef::natives
