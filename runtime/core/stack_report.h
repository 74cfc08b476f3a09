// The call stack as the reports read it: the name of the call an error
// blames and of its arguments, and the names of the active calls, listed
// for collect-calls, for an error's stack field and for the "*** Stack:"
// line of an error's text.
// The frames themselves and how they open and close are runtime/core/stack.h;
// this reads them and never changes them (but for the pending throw's mark,
// which the caller's name uses up).
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/core/stack.h"

namespace zef::stack {

// Whether the record names no call of its own (<body> or <anon>).
bool anonymous_q(const frame* f);

// The word naming the innermost named call, starting where a pending throw
// began its search (and clearing that mark): <not-found> when there is none.
// The word is written into `out`.
cell* caller_name(cell* out);

// Appends name and base position pairs of the active calls, innermost first.
void collect_calls(cell* block);
// Appends the names of the calls from the bottom up to the end record
// (level 1: function! calls only).
void trace_to_block(int level, cell* block, const frame* end);
// Forms the same names, each followed by a space, into the string within
// the limit; answers the limit left.
int32_t trace_to_string(int level, const cell* stack_field, cell* string, int32_t limit);

}  // namespace zef::stack

namespace zef::error {
// The word naming argument n (from 0, over the word, lit-word, get-word and
// refinement values of the spec) of the function being called; <anon> when
// the call's name is no function or has no such argument.
cell argument_word(uint32_t n);
}  // namespace zef::error
