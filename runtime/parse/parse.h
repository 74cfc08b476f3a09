// PARSE: matching a series (any block, any string, binary) against a rule
// block of the PARSE dialect, and taking values out of it or rewriting it
// as it matches.
//
// The engine is one iterative state machine over two private stacks held
// in the root block: the input stack (the series being parsed, one cell
// per level of `into`) and the rule stack (three-cell entries for the rule
// blocks entered and the keywords applied). Rule nesting costs stack
// cells, never native stack; either stack refuses to pass 10,000 cells.
//
// Parens, callbacks and the series actions may evaluate code, so they may
// grow or move any buffer and collect: the machine keeps positions as a
// block and an index (the current rule block in a cell of the evaluation
// stack, the input in its stack cell) and reads addresses again after
// each of them. A run started while another one runs (from a paren or a
// callback) works above the other's stack content and leaves it as it
// found it; every way out of a run, errors and exits included, empties
// the stacks down to where the run began.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::parse_dialect {

// Comparison modes of literal matches.
constexpr int MODE_FOLD = 0;  // case-insensitive
constexpr int MODE_CASE = 2;  // /case

// Makes the two stacks in the root block and the keyword table; called
// once by the runtime initialisation, after the natives table.
void init();

// Matches the input (a cell the collector sees) against the rules. `limit`
// is the /part limit as an absolute index (0 for none), `callback` the
// /trace function or null. The result (true or false, or the block of a
// top-level collect) goes to `result`. Answers 0, or the code of a pending
// exit (break, continue, return, exit) that left a paren of the rules: the
// stacks then belong to the exit and `result` is untouched.
uint32_t process(const cell* input, const cell* rules, int mode, int32_t limit,
                 const cell* callback, cell* result);

}  // namespace zef::parse_dialect
