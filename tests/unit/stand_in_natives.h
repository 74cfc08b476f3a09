// The least stand-ins for the control natives that tests and benchmarks
// need before the real ones exist: loop, catch, throw, try, do, return,
// either and func, and do/trace as a native of its own. They live in table
// slots that no real native uses (109 on), so they never shadow one.
#pragma once

#include "runtime/datatypes/objects/function.h"
#include "runtime/eval/callbacks.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/trace.h"
#include "runtime/base/unwind.h"
#include "tests/unit/eval_driver.h"

namespace zef::test_support {

// Runs the body n times in a loop frame of its own. Both arguments are copied before that frame is
// opened. The unset cell is the result if n is zero or negative and the body never runs.
inline uint32_t loop_native(bool, const int32_t*) {
    int32_t n = cell_ops::get_int(stack::arg(0));
    cell body = *stack::arg(1);
    stack::mark_loop(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    for (int32_t i = 0; i < n; i++) {
        uint32_t code = interpreter::eval_block(&body, true);
        if (code == THROW_BREAK) {
            // The break has already made the loop frame current and stored its value there. Once
            // the record is cleared, the normal way out below works for it too.
            exits::clear();
            break;
        }
        if (code == THROW_CONTINUE) {
            exits::clear();
            continue;
        }
        // Other codes, such as a return, belong to a frame further out and are passed on
        // untouched.
        if (code) return code;
        stack::keep();
    }
    // Closes the loop frame and puts its value into the first cell of this native's frame, where
    // the caller expects the result.
    stack::unwind_last();
    stack::reset_to_last(stack::arguments() + 1);
    return 0;
}

inline uint32_t catch_native(bool, const int32_t*) {
    cell body = *stack::arg(0);
    // Remembered before the catch frame is opened, so that each way out can store its result in
    // this native's first cell.
    cell* base = stack::arguments();
    stack::mark_catch(interpreter::in.body_word);
    try {
        if (uint32_t code = interpreter::eval_block(&body, true)) return code;
        stack::unwind_last();
    } catch (const unwind& u) {
        // An exit not meant for a catch, such as an error, travels on before anything here is
        // cleared.
        if (!catches(CATCH_THROW, u.code)) throw;
        exits::clear();
        // Copied first, because pop_frame gives up the cells of both the catch frame and this
        // native.
        cell value = *stack::arguments();
        stack::pop_frame();
        *base = value;
    }
    // Sets the top just past the result, since the ways here leave it at different heights.
    stack::st.top = base + 1;
    return 0;
}

inline uint32_t throw_native(bool, const int32_t*) {
    // Fills the name cell behind the value with unset, for a throw without a name. throw_value
    // does not return, so no code is needed here.
    stack::push(&UNSET_CELL);
    stack::throw_value(THROW_THROW);
}

inline uint32_t try_native(bool, const int32_t*) {
    cell body = *stack::arg(0);
    cell* base = stack::arguments();
    stack::mark_try(interpreter::in.body_word);
    // The frame to which catch_error unrolls after an error; it must be taken while the try frame
    // is still on top.
    stack::frame* region = stack::top_frame();
    try {
        if (uint32_t code = interpreter::eval_block(&body, true)) return code;
        stack::unwind_last();
    } catch (const unwind& u) {
        // Takes errors and nothing else; a thrown value goes on to a catch further out.
        if (u.code != THROW_ERROR) throw;
        cell error = *exits::catch_error(region);
        stack::pop_frame();
        *base = error;
    }
    stack::st.top = base + 1;
    return 0;
}

inline uint32_t do_native(bool, const int32_t*) {
    // Opens no frame of its own; exit codes from the block go straight to the caller.
    cell body = *stack::arg(0);
    return interpreter::eval_block(&body, true);
}

inline uint32_t return_native(bool, const int32_t*) { return stack::throw_return(true); }

inline uint32_t either_native(bool, const int32_t*) {
    cell body = truthy(stack::arg(0)) ? *stack::arg(1) : *stack::arg(2);
    return interpreter::eval_block(&body, true);
}

// do/trace: the callback installed around the code.
inline uint32_t do_trace_native(bool, const int32_t*) {
    cell body = *stack::arg(0);
    cell callback = *stack::arg(1);
    bool installed = trace::install(&callback);
    uint32_t code = interpreter::eval_block(&body, true);
    // Removes the callback only if this call installed it, so one that was already active stays in
    // place.
    if (installed) trace::remove();
    return code;
}

inline uint32_t func_native(bool, const int32_t*) {
    cell spec = *stack::arg(0), body = *stack::arg(1);
    // Validation comes first because the flags it finds in the spec go into the function being
    // built.
    uint32_t flags = function::validate_spec(&spec);
    function::build(&spec, &body, 0, 0, 0, flags);
    // build leaves the new function on top of the stack; this copies it to the result cell.
    stack::set_last(stack::last_pushed());
    return 0;
}

// The names the stand-ins take, in the order of their table slots.
inline constexpr const char* STAND_IN_NAMES[] = {"loop",   "catch",  "throw",    "try", "do",
                                                 "return", "either", "do-trace", "func", "<"};

// Installs the stand-ins, keeping what they and define_basics replace, the
// global words and the table slots, for remove_stand_ins.
inline void define_stand_ins() {
    // Must come first, so that what define_basics replaces is recorded as well.
    begin_replacements();
    define_basics();
    callbacks::install();
    struct stand_in { uint32_t slot; natives::entry_fn fn; cell spec; };
    const stand_in list[] = {
        {109, loop_native, block_of({word_of("count"), word_of("body")})},
        {110, catch_native, block_of({word_of("block")})},
        {111, throw_native, block_of({word_of("value")})},
        {112, try_native, block_of({word_of("block")})},
        {113, do_native, block_of({word_of("value")})},
        {114, return_native, block_of({word_of("value")})},
        {115, either_native, block_of({word_of("cond"), word_of("t"), word_of("f")})},
        {116, do_trace_native, block_of({word_of("block"), word_of("callback")})},
        {117, func_native, block_of({word_of("spec"), word_of("body")})},
    };
    // Walks the list, not the names: the last name, "<", has no table entry here and is set
    // separately below as an operator.
    for (uint32_t i = 0; i < sizeof list / sizeof list[0]; i++) {
        set_native_slot(list[i].slot, list[i].fn);
        set_global(STAND_IN_NAMES[i], native_of(list[i].slot, list[i].spec));
    }
    set_global("<", op_of(native_of(natives::INDEX_EQUAL_Q + 3,
                                    block_of({word_of("value1"), word_of("value2")}))));
}

// Call it once after define_stand_ins, so that later tests find the earlier words and slots again.
inline void remove_stand_ins() { put_back_replacements(); }

}  // namespace zef::test_support
