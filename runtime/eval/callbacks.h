// User functions that the runtime calls with arguments it hands over
// itself (sort comparators, the lexer's trace callback, the functions of
// codec objects that do-codec runs).
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::callbacks {

struct call_options {
    uint32_t category = 0;       // the trace category (trace::CAT_...), 0 for none
    bool check_first = false;    // the first argument must pass its typeset
    int32_t read_back = -1;      // >= 0: that argument's final value is wanted,
    cell* read_back_into = nullptr;  // and goes here
};

// Runs the function! with the n argument cells in a kind-1 frame named by
// `name` (arguments past the given ones none, given cells past its
// arguments left out, refinements off, locals pushed) and copies its result
// into `result`. With check_first a first argument outside its typeset
// raises script/expect-arg. Answers 0, or the code of a break or continue
// that left the function (the stacks already unrolled to its target).
uint32_t call(const cell* fn, const cell* name, const cell* args, uint32_t n, cell* result,
              const call_options& options);

// The same for callers that cannot hand on a pending exit: a break or
// continue leaving the function is raised as the C++ exception. With
// read_back >= 0, the final value of that argument goes to read_back_into.
void run(const cell* fn, const cell* name, const cell* args, uint32_t n, cell* result,
         uint32_t category, int32_t read_back = -1, cell* read_back_into = nullptr);

// Installs the runners in the hooks of the datatypes and the lexer.
void install();

}  // namespace zef::callbacks
