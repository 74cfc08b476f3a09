// The plan runner: evaluates a block that has a plan, with the paren
// blocks, the branches of if, unless and either and the bodies of the
// functions it calls that have plans of their own, in one loop over their
// steps and a stack of activations (one per block being evaluated), not
// one C++ call per nested evaluation.
//
// Each activation is what one evaluation of a block by the interpreter
// keeps in C++ frames: the block (which the collector sees from here) and
// the interpreter's position to put back, the plan in use, where the enclosing evaluation goes on, and for a function body the
// function's frame, its base and the tracing it found. Frames and cells on
// the stacks are laid down as the interpreter lays them; exits travel as
// they do there: a pending exit pops activations until a function body
// takes a return or exit, or the runner's first activation hands the code
// to its caller; an exception pops them all, putting back what each kept,
// unless it is a pending exit raised as the exception inside a function
// body, which is then taken as the pending exit it is.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/core/stack.h"
#include "runtime/eval/plan.h"

namespace zef::plan {

// Evaluates the block from pc, as interpreter::eval_block would, with the
// plan made for it. Answers 0 or a pending exit code.
uint32_t run(plan* p, const cell* block, int32_t pc, bool copy_result);

// The iterations of loop, repeat, foreach (of one word), while or until,
// whose native has opened its loop frame, their body evaluated with its
// plan `count` times (loop, repeat), while the foreach step takes a value,
// while the condition (the native's first argument) holds, or until the
// body's value is true: answers
// what the native's iterations leave (0 after the last or a break, else
// the pending exit that left the loop), or NO_PLAN when the body has none,
// or tracing is on, and the native must run them. `args` is the native
// frame's first cell.
enum loop_kind : uint8_t { LOOP_COUNT, LOOP_REPEAT, LOOP_FOREACH, LOOP_WHILE, LOOP_UNTIL };
constexpr uint32_t NO_PLAN = 0xFFFFFFFFu;
uint32_t run_loop(loop_kind kind, cell* args, const cell* body, int64_t count);

// A paren lays two frames, its own and its block's, and no cell of its
// own: were the frame limit met between them, the overflow's room for the
// error (cells dropped from the top) would be the enclosing calls' cells.
// So a paren, by the runner or the expression evaluator, meets the limit
// before it opens either, with stack-overflow as any deep nesting does.
[[noreturn, gnu::cold]] void paren_overflow();
inline void mark_paren(const cell* name) {
    if (stack::st.frame_top + 2 > stack::st.frame_end) [[unlikely]] paren_overflow();
    stack::mark_interp_native(name);
}

// The collector's root marker of the runner's blocks and operator copies.
void init();

// Sets the `active` mark of every plan the runner is in.
void mark_running(bool on);

}  // namespace zef::plan
