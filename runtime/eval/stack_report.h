// The call stack as the reports read it: the names of the active calls,
// listed for collect-calls, for an error's stack field and for the
// "*** Stack:" line of an error's text. The frames themselves and how they
// open and close are runtime/eval/stack.h; this reads them and never
// changes them.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/eval/stack.h"

namespace zef::stack {

// Appends name and base position pairs of the active calls, innermost first.
void collect_calls(cell* block);
// Appends the names of the calls from the bottom up to the end record
// (level 1: function! calls only).
void trace_to_block(int level, cell* block, const frame* end);
// Forms the same names, each followed by a space, into the string within
// the limit; answers the limit left.
int32_t trace_to_string(int level, const cell* stack_field, cell* string, int32_t limit);

}  // namespace zef::stack
