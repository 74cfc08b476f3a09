// User functions that the runtime calls with arguments it hands over
// itself (sort comparators, the lexer's trace callback).
#pragma once

#include <cstdint>

#include "runtime/cell.h"

namespace zef::callbacks {

// Runs the function! with the n argument cells in a kind-1 frame named by
// `name` (arguments past the given ones none, refinements off, locals
// pushed) and copies its result into `result`; with read_back >= 0, the
// final value of that argument goes to `read_back_into`. A break or
// continue leaving the function is raised as the C++ exception.
void run(const cell* fn, const cell* name, const cell* args, uint32_t n, cell* result,
         uint32_t category, int32_t read_back = -1, cell* read_back_into = nullptr);

// Installs the runners in the hooks of the datatypes and the lexer.
void install();

}  // namespace zef::callbacks
