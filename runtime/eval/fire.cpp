#include "runtime/base/fire.h"

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/trace.h"

namespace zef {

error_record last_error;

namespace {

// Cells an error needs while it is made. A raise on a nearly full argument
// stack (stack-overflow itself) leaves the making to the catcher, which has
// room again once it has unrolled the stack.
constexpr int64_t ERROR_ROOM = 64;

}  // namespace

// The arguments are copied first: they may live in the stack cells that the
// error is then made in. An error raised while another is being made (the
// catalog itself broken) travels with its id and arguments alone.
//
// The stacks are left as they were at the raise: the code that catches the
// error (try, the console, the outermost handler) records where it
// happened and unrolls them (stack::throw_error).
void fire(err id, const cell* arg1, const cell* arg2, const cell* arg3) {
    last_error.id = id;
    const cell* given[3] = {arg1, arg2, arg3};
    for (int i = 0; i < 3; i++)
        last_error.args[i] = given[i] ? *given[i] : cell{TYPE_NONE, 0, 0, 0};

    if (!error::ready()) throw unwind{THROW_ERROR};
    error::defer_thrown((arg1 ? 1u : 0u) | (arg2 ? 2u : 0u) | (arg3 ? 4u : 0u));
    if (stack::st.end - stack::st.top < ERROR_ROOM) throw unwind{THROW_ERROR};
    cell e = *error::thrown();
    if (trace::on(trace::EV_ERROR)) [[unlikely]] {
        // The tracer sees the error; an exit it leaves pending is not this
        // raise's, so the one that was travelling is put back after it, and
        // so is this error, in case the tracer raised and caught others.
        uint32_t pending = exits::ex.thrown;
        exits::clear();
        collector::root_guard guard(&e);
        trace::fire(trace::EV_ERROR, nullptr, -1, nullptr, &e);
        exits::ex.thrown = pending;
        error::set_thrown(&e);
    }
    throw unwind{THROW_ERROR};
}

}  // namespace zef
