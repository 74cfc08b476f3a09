#include "runtime/eval/exits.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/base/fire.h"
#include "runtime/base/print_hooks.h"
#include "runtime/core/stack_report.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/actions.h"
#include "runtime/os/process.h"

namespace zef::exits {

state ex;

namespace {

// Names the failing call from the call stack as the raise left it, pops
// the frames above `new_top` (putting back the function contexts they
// recorded) and empties the frame at `base`; then the error, made now if
// the raise had no room for it, gets its where and call position.
cell* take_error(stack::frame* new_top, cell* base) {
    using namespace stack;
    cell where;
    caller_name(&where);
    uint32_t depth = frame_depth();
    while (st.frame_top > new_top) {
        frame* f = --st.frame_top;
        if (kind_of(f) == FRAME_FUNC) restore_context(f);
    }
    st.arguments = st.top = base;
    cell* e = const_cast<cell*>(error::thrown());
    error::set_where(e, &where);
    cell* stack_field = error::field_of(e, error::FIELD_STACK);
    if (type_of(stack_field) != TYPE_BLOCK) *stack_field = cell{TYPE_INTEGER, 0, depth, 0};
    return e;
}

// The process ends here when an error finds no try: the error is printed as
// `print` prints it, through the value printers.
[[noreturn]] void print_and_exit(const cell* error) {
    // The emptied frame's first cell takes the error; the text goes above it.
    stack::set_last(error);
    stack::keep();
    cell* text = string::push_new(64);
    actions::dispatch_form(stack::arguments(), text, nullptr, NO_PART_LIMIT);
    print_hooks::call_printers(text, true);
    platform::run_exit_hooks();
    std::fflush(stdout);
    std::_Exit(-2);
}

}  // namespace

cell* catch_error(stack::frame* region) {
    cell* base = stack::st.frame_top == region + 1 ? stack::arguments()
                                                  : stack::base_of_record_above(region);
    return take_error(region + 1, base);
}

void uncaught(uint32_t code) {
    if (code != THROW_ERROR) runtime_error(RUNTIME_NO_CATCH, "no CATCH for THROW");
    print_and_exit(take_error(stack::st.frame_bottom, stack::bottom()));
}

}  // namespace zef::exits

namespace zef::stack {

void unroll(uint32_t kind, bool keep) {
    if (frames_empty()) {
        st.top = st.arguments + 1;
        return;
    }
    frame* remembered = st.frame_top;
    cell* old_arguments = st.arguments;
    for (;;) {
        frame* f = --st.frame_top;
        if (kind_of(f) == FRAME_FUNC) restore_context(f);
        uint32_t k = kind_of(f);
        if (st.frame_top <= st.frame_bottom || k == kind || k == FRAME_BARRIER) break;
    }
    if (keep) st.frame_top++;
    if (st.frame_top == remembered) {
        st.top = st.arguments + 1;
    } else if (st.frame_top == st.frame_bottom) {
        st.arguments = st.top = st.bottom;
    } else {
        st.top = old_arguments + 1;
        st.arguments = st.bottom + st.frame_top->saved_args;
    }
    if (!keep) st.frame_top++;
}

namespace {

// The throw-class error of an exit that found no target.
[[noreturn]] void no_target(err id, const cell* arg = nullptr) { fire(id, arg); }

// Walks down from the exit's own record to its target: a record that the
// test accepts, or null when a barrier or the bottom comes first (the
// barrier flag says which).
template <typename Test>
frame* find_target(Test accepts, bool& barrier) {
    barrier = false;
    if (frames_empty()) return nullptr;
    frame* f = st.frame_top - 1;  // the exit's own call
    for (;;) {
        if (kind_of(f) == FRAME_BARRIER) {
            barrier = true;
            return nullptr;
        }
        if (f <= st.frame_bottom) return nullptr;
        f--;
        if (accepts(f)) return f;
        if (f <= st.frame_bottom) return nullptr;
    }
}

// Makes the target current with only its result slot kept, and stores
// the exit's value (the exiting frame's cell 0) or unset! there. The exit
// travels back to its target by return values, and a trace callback that
// runs on the way pushes its frame at the top: the result must lie below.
uint32_t take_target(frame* target, bool with_value, uint32_t code) {
    cell value = *st.arguments;
    st.frame_top = target + 1;
    st.arguments = base_of_record_above(target);
    st.top = st.arguments + 1;
    *st.arguments = with_value ? value : UNSET_CELL;
    exits::ex.thrown = code;
    return code;
}

}  // namespace

void throw_error(cell* error) {
    error::set_thrown(error);
    throw zef::unwind{THROW_ERROR};
}

uint32_t throw_break(bool with_value, bool continue_) {
    bool barrier;
    frame* target = find_target([](const frame* f) { return kind_of(f) == FRAME_LOOP; }, barrier);
    if (!target) no_target(continue_ ? err::throw_continue : err::throw_break);
    return take_target(target, with_value && !continue_, continue_ ? THROW_CONTINUE : THROW_BREAK);
}

uint32_t throw_return(bool with_value) {
    bool barrier;
    frame* target =
        find_target([](const frame* f) { return (f->header & FLAG_RETURNABLE) != 0; }, barrier);
    if (!target) no_target(err::throw_return);
    return take_target(target, with_value, with_value ? THROW_RETURN : THROW_EXIT);
}

void throw_value(uint32_t code) {
    cell value = st.arguments[0];
    cell name = st.arguments[1];
    if (!st.pending_throw_frame && !frames_empty()) st.pending_throw_frame = st.frame_top - 1;
    bool barrier;
    frame* target = find_target([](const frame* f) { return kind_of(f) == FRAME_CATCH; }, barrier);
    if (!target) no_target(err::throw_throw, &value);
    st.frame_top = target + 1;
    st.arguments = st.top = base_of_record_above(target);
    push(&value);
    push(&name);
    exits::ex.thrown = code;
    throw zef::unwind{code};
}

}  // namespace zef::stack
