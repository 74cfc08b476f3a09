// What the natives that evaluate code share: running a block as a native's
// result, running a loop body under the loop's catch level, and the loop
// step operations, which work on the scratch cells a loop keeps just below
// its loop frame (and which compiled loops would call the same way).
//
// Collector safety: every value these natives keep across an evaluation
// lives in a cell of their frame (arguments or pushed scratch); C++ locals
// hold only integers and stack addresses, which stay valid because the
// argument stack never moves.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/base/cell.h"
#include "runtime/base/unwind.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/natives_args.h"

namespace zef::natives {

constexpr uint64_t BLOCK_ONLY = types_of({TYPE_BLOCK});

// The argument check of natives whose checked arguments are the first
// ones, in spec order (check is set by callers that do not know them).
inline void check_args(bool check, std::initializer_list<uint64_t> types) {
    if (!check) return;
    int32_t i = 0;
    for (uint64_t t : types) {
        check_arg(i, uint32_t(i), t);
        i++;
    }
}

// Evaluates the block; its value becomes the native's result (cell 0).
// Answers 0 or the pending exit the evaluation reported.
inline uint32_t do_block(const cell* block) { return interpreter::eval_block(block, true); }

// One evaluation of a loop's body (or condition) in the current loop
// frame, its value the frame's result. A break, continue, return or exit
// that a datatype's callback could only raise as the C++ exception
// (eval/exits.h) is taken here as the pending exit it is; the stacks were
// unrolled to its target before it was raised either way.
template <typename F>
inline uint32_t taking_exits(F evaluation) {
    try {
        return evaluation();
    } catch (const unwind& u) {
        if (!exits::pending_q(u.code)) throw;
        exits::ex.thrown = u.code;
        return u.code;
    }
}
inline uint32_t eval_body(const cell* block) {
    return taking_exits([block] { return interpreter::eval_repeated_block(block, true, false); });
}

// The float count of loop and repeat in cell 0 becomes an integer! in
// place, truncated toward zero; a count that does not fit is -2147483648.
void count_to_integer();
void count_to_integer(cell* c);  // the same for the count in c

// Assigns values to a block of words as `set` does (foreach uses it too):
// `count` words from the block's head, the i-th word taking the i-th value
// of a series of values (none past its end), or every word `values` itself
// when it is no series of values or `only` is set. Without `any` an unset
// value raises script/need-value before anything is assigned; with `some`
// a none value leaves its word alone.
void set_many(cell* words, const cell* values, int32_t count, bool any, bool only, bool some);

// repeat's steps on its frame's cells (the word, the counter): the counter
// becomes i and the word takes it; at the end the word takes the counter
// as set would store it.
void repeat_step(cell* args, int32_t i);
void repeat_end(cell* args);

// --- Loop steps over the scratch layout -------------------------------------
// foreach and remove-each: the word (or words block) just below the loop
// frame's base, the series copy whose index the loop advances below it.
// Each answers 1 when a step was taken, 0 at the tail.
int32_t foreach_step();
int32_t foreach_step_multi(int32_t n);
// Removes the step's entries from the series copy when the body's value
// (the loop frame's result) is neither none nor false.
void remove_each_step(int32_t n);
// forall: the word just below the loop frame's base, the series copy below
// it. Fetches the word's value afresh, moves its index on when asked, and
// answers whether it is at its tail.
bool forall_step(bool advance);
void forall_restore();

}  // namespace zef::natives
