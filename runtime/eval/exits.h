// Non-local exits: errors, break, continue, return, exit and throw.
//
// Each exit travels outward through C++ by one of two roads:
// - errors and throw (and halt, a throw) raise the C++ exception `unwind`
//   carrying the code; a guarded region catches it and accepts it when its
//   catch level admits the code (runtime/base/unwind.h), else rethrows. A throw
//   has unrolled the stacks to its catch frame before it raises; an error
//   leaves them as the raise found them, so that the region that takes it
//   can name the failing call before it unrolls (exits::catch_error);
// - break, continue, return and exit find their target on the call stack
//   and unroll to it first. They are as common as calls, so they are a
//   pending exit: the code is stored in the thrown slot and every evaluation
//   function reports it by its return value (a native returns the code, the
//   interpreter's position-returning functions return NO_POSITION) until the
//   loop or function that is its target takes it and clears the slot.
// Once the stacks are unrolled nothing between the raise and the target may
// touch them: C++ frames on the way only return (or unwind), and RAII undoes
// their own state.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/unwind.h"
#include "runtime/core/stack.h"

namespace zef::exits {

struct state {
    uint32_t thrown;  // code of the exit in progress, 0 when none
};

extern state ex;

// What the interpreter's position-returning functions answer while a pending
// exit travels.
constexpr int32_t NO_POSITION = -1;

inline bool pending_q(uint32_t code) {
    return code == THROW_BREAK || code == THROW_CONTINUE || code == THROW_RETURN ||
           code == THROW_EXIT;
}
// Takes the exit: the thrown slot is cleared.
inline void clear() { ex.thrown = 0; }

// A pending exit turned into the exception, for C++ code that must hand one
// through frames that know nothing of pending exits (callbacks run by
// datatypes). Loops and function runners accept it in that form too.
[[noreturn]] inline void raise(uint32_t code) { throw zef::unwind{code}; }

// For a guarded region that has caught THROW_ERROR: records in the error
// raised its `where` (the innermost named call) and its call position, from
// the call stack as the raise left it, then unrolls the stacks to the
// region's own frame record (kept current, its frame emptied; function
// contexts of popped frames restored). Answers the error.
cell* catch_error(stack::frame* region);

// The outermost handler: an error that no try took is printed and the
// process ends with status -2; any other code that arrives here is runtime
// error 95.
[[noreturn]] void uncaught(uint32_t code);

}  // namespace zef::exits

namespace zef::stack {

// Pops call frames down to the nearest frame of the kind, a barrier or the
// bottom, restoring the function contexts recorded in popped kind-1 frames.
// With keep the reached frame stays current; without it the reached record
// is left on the stack while `arguments` is already its caller's, and the
// caller pops it. `top` is left in the popped region.
void unroll(uint32_t kind, bool keep);
inline void unroll_loop(bool keep) { unroll(FRAME_LOOP, keep); }

// Raises an error value that exists already (fire makes and raises the
// catalog's): its region records where it happened (exits::catch_error).
[[noreturn]] void throw_error(cell* error);
// Finds the loop (or returnable frame), makes it current with its result
// stored, and answers the pending code, also left in the thrown slot. A
// missing target or a barrier on the way raises the throw-class error.
uint32_t throw_break(bool with_value, bool continue_);
uint32_t throw_return(bool with_value);
// Finds the catch frame, leaves [value name] in it and raises the code.
[[noreturn]] void throw_value(uint32_t code);

}  // namespace zef::stack
