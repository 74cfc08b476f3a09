// The conditional and selection natives: if, unless, either, any, all,
// switch and case. None of them opens a loop frame, so break and continue
// inside their blocks reach the enclosing loop; none catches anything.
//
// Two truth tests: the falsy test (none and false are false, every other
// value, unset included, true) for if, unless, any and all; the condition
// test, where unset raises script/no-return, for either and case.
#include "runtime/base/fire.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/interpreter_internal.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_flow.h"
#include "runtime/eval/support.h"

namespace zef::natives {

namespace {

bool condition(const cell* c) {
    if (type_of(c) == TYPE_UNSET) fire(err::script_no_return);
    return truthy(c);
}

// any and all walk the block's expressions one at a time. The block is
// copied into a scratch cell first: cell 0 is the result slot. Each value
// is pushed, judged and dropped; `stop_when` is the truth that ends the
// walk with that value (any) or with none (all).
uint32_t walk(bool stop_when, bool all) {
    cell* code = stack::push(stack::arg(0));
    cell* base = stack::top();
    int32_t pc = series_head(code);
    bool any_value = false;
    while (pc < interpreter::code_length(code)) {
        pc = interpreter::eval_one(code, pc, interpreter::code_length(code), true);
        if (pc < 0) [[unlikely]] return exits::ex.thrown;
        any_value = true;
        cell* v = stack::last_pushed();
        if (truthy(v) == stop_when) {
            if (all) none::box();
            else stack::set_last(v);
            return 0;
        }
        if (all) stack::set_last(v);
        stack::st.top = base;
    }
    if (!all || !any_value) none::box();
    return 0;
}

}  // namespace

uint32_t if_star(bool check, const int32_t*) {
    if (check) check_arg(1, 1, BLOCK_ONLY);
    if (!truthy(stack::arg(0))) {
        none::box();
        return 0;
    }
    return do_block(stack::arg(1));
}

uint32_t unless_star(bool check, const int32_t*) {
    if (check) check_arg(1, 1, BLOCK_ONLY);
    if (truthy(stack::arg(0))) {
        none::box();
        return 0;
    }
    return do_block(stack::arg(1));
}

uint32_t either_star(bool check, const int32_t*) {
    if (check) {
        check_arg(1, 1, BLOCK_ONLY);
        check_arg(2, 2, BLOCK_ONLY);
    }
    return do_block(stack::arg(condition(stack::arg(0)) ? 1 : 2));
}

uint32_t any_star(bool check, const int32_t*) {
    check_args(check, {BLOCK_ONLY});
    return walk(true, false);
}

uint32_t all_star(bool check, const int32_t*) {
    check_args(check, {BLOCK_ONLY});
    return walk(false, true);
}

// Nothing in the cases block is evaluated while it is scanned: a cell
// matches when it has value's datatype and compares equal to it. The block
// that follows the match (several values may share it) is evaluated. A
// match with no block after it counts as no match: /default then runs.
uint32_t switch_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(1, 1, BLOCK_ONLY);
        check_arg(refs[0], 3, BLOCK_ONLY);
    }
    runtime::select_in_block(true, true);
    cell* found = stack::last_pushed();
    if (type_of(found) == TYPE_BLOCK) return do_block(found);
    if (type_of(found) == TYPE_NONE && refs[0] >= 0) return do_block(stack::arg(refs[0]));
    none::box();
    return 0;
}

// Conditions and branches alternate: a truthy condition runs the block
// after it (or the expression after it, whatever it is); a falsy one skips
// exactly one cell. With /all every condition is tested, and the result is
// the last branch's value only when the last condition tested was truthy.
uint32_t case_star(bool check, const int32_t* refs) {
    check_args(check, {BLOCK_ONLY});
    bool all = refs[0] >= 0;
    cell* code = stack::push(stack::arg(0));
    cell* base = stack::top();
    int32_t pc = series_head(code);
    bool taken = false;
    while (pc < interpreter::code_length(code)) {
        taken = false;
        pc = interpreter::eval_one(code, pc, interpreter::code_length(code), true);
        if (pc < 0) [[unlikely]] return exits::ex.thrown;
        if (pc >= interpreter::code_length(code)) fire(err::script_need_value, words::global(words::W_OF_CASE));
        bool yes = condition(stack::last_pushed());
        stack::st.top = base;
        if (!yes) {
            pc++;
            continue;
        }
        cell next = *interpreter::code_at(code, pc);
        if (type_of(&next) == TYPE_BLOCK) {
            if (uint32_t exit = do_block(&next)) [[unlikely]] return exit;
            pc++;
        } else {
            pc = interpreter::eval_one(code, pc, interpreter::code_length(code), false);
            if (pc < 0) [[unlikely]] return exits::ex.thrown;
        }
        stack::st.top = base;
        taken = true;
        if (!all) return 0;
    }
    if (!taken) none::box();
    return 0;
}

}  // namespace zef::natives
