#include "runtime/eval/exits.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/string.h"
#include "runtime/eval/actions.h"
#include "runtime/fire.h"
#include "runtime/platform/process.h"
#include "runtime/print_hooks.h"

namespace zef::exits {

state ex;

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

void unroll_last(uint32_t kind) {
    cell* saved = st.arguments;
    unroll(kind, false);
    cell* base = base_of_record_above(top_frame());
    *base = *saved;
    st.arguments = st.top = base;
}

namespace {

// The process ends here when an error finds no try: the error is printed as
// `print` prints it, through the value printers.
[[noreturn]] void print_and_exit(cell* error) {
    set_last(error);
    cell* text = string::push_new(64);
    actions::dispatch_form(st.arguments, text, nullptr, NO_PART_LIMIT);
    print_hooks::call_printers(text, true);
    platform::run_exit_hooks();
    std::fflush(stdout);
    std::_Exit(-2);
}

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

// Makes the target current with its frame emptied, and stores the exit's
// value (the exiting frame's cell 0) or unset! as its result.
uint32_t take_target(frame* target, bool with_value, uint32_t code) {
    cell value = *st.arguments;
    st.frame_top = target + 1;
    st.arguments = st.top = base_of_record_above(target);
    *st.arguments = with_value ? value : UNSET_CELL;
    exits::ex.thrown = code;
    return code;
}

}  // namespace

void throw_error(cell* error) {
    cell e = *error;  // the error may lie in the cells being unrolled
    if (frames_empty()) print_and_exit(&e);
    cell* saved_top = st.top;
    unroll(FRAME_TRY, false);
    st.frame_top--;
    st.top = saved_top;
    if (frames_empty()) {
        uint32_t k = kind_of(st.frame_bottom);
        if (k != FRAME_TRY && k != FRAME_BARRIER) print_and_exit(&e);
    }
    push(&e);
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
