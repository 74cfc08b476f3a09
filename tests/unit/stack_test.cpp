// The evaluation stack and the unrolling of non-local exits, driven the way
// natives and the interpreter drive them.
#include <gtest/gtest.h>

#include "runtime/base/error_state.h"
#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/core/stack_report.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/os/process.h"
#include "tests/unit/eval_fixture.h"

using namespace zef;

namespace {

// A frame name for the tests that do not care which call a frame stands for.
const cell NAME{TYPE_WORD, 0, 1, 0};

cell int_cell(int32_t v) { return cell{TYPE_INTEGER, 0, uint32_t(v), 0}; }

class stack_test : public test_support::eval_test {
protected:
    // Depth of the argument stack in cells, counted from its bottom.
    static uint32_t cells_used() { return stack::index_of(stack::top()); }
};

TEST_F(stack_test, argument_stack_holds_19999_cells) {
    // push_star hands back the new cell for the caller to fill, so the header is written at once.
    // One cell fewer than the stack's size can be in use.
    for (uint32_t i = 0; i < stack::ARGUMENT_CELLS - 1; i++) stack::push_star()->header = TYPE_NONE;
    EXPECT_EQ(cells_used(), stack::ARGUMENT_CELLS - 1);
    EXPECT_THROW(stack::push_star(), unwind);
    EXPECT_EQ(last_error.id, err::internal_stack_overflow);
    // Room is left for the error machinery, and the stack works again.
    EXPECT_EQ(cells_used(), stack::ARGUMENT_CELLS - 5);
    stack::reset();
    // push answers the address of the new cell, so getting the bottom shows that the reset stack
    // was empty.
    EXPECT_EQ(stack::push(none_value), stack::bottom());
}

TEST_F(stack_test, call_stack_holds_12000_frames) {
    for (uint32_t i = 0; i < stack::CALL_FRAMES; i++) stack::mark_native(&NAME);
    EXPECT_EQ(stack::frame_depth(), stack::CALL_FRAMES);
    EXPECT_THROW(stack::mark_native(&NAME), unwind);
    EXPECT_EQ(last_error.id, err::internal_stack_overflow);
    // The refused frame was not added: popping CALL_FRAMES times empties the stack exactly.
    for (uint32_t i = 0; i < stack::CALL_FRAMES; i++) stack::pop_frame();
    EXPECT_TRUE(stack::frames_empty());
    stack::mark_native(&NAME);
    EXPECT_EQ(stack::frame_depth(), 1u);
}

// Follows one caller frame through the ways of closing a call. They differ in where the result
// goes and in how many of the caller's own cells survive.
TEST_F(stack_test, closers_leave_the_result_where_the_caller_wants_it) {
    stack::mark_native(&NAME);          // the caller
    stack::push(none_value);            // its result slot
    cell* caller_base = stack::arguments();

    stack::mark_native(&NAME);          // a call: result pushed for the caller
    cell seven = int_cell(7);
    stack::push(&seven);
    stack::push(none_value);            // scratch
    // Keeps the first cell of the closed frame as one pushed result and drops the rest: 7 stays at
    // caller_base + 1, and the scratch cell is gone.
    stack::unwind();
    EXPECT_EQ(stack::arguments(), caller_base);
    EXPECT_EQ(stack::top(), caller_base + 2);
    EXPECT_EQ(cell_ops::get_int(caller_base + 1), 7);
    EXPECT_EQ(type_of(caller_base), TYPE_NONE);

    stack::mark_native(&NAME);          // a statement-level call
    cell eight = int_cell(8);
    stack::push(&eight);
    // The result stays pushed, as with unwind, and is also copied into the caller's first cell, so
    // 8 shows up in both places.
    stack::unwind_last();
    EXPECT_EQ(stack::top(), caller_base + 3);
    EXPECT_EQ(cell_ops::get_int(caller_base + 2), 8);
    EXPECT_EQ(cell_ops::get_int(caller_base), 8);

    stack::mark_native(&NAME);
    stack::push(&eight);
    // The top falls back to the caller's base, not merely to where the closed frame began. A
    // caller that still needs a value must copy it first.
    stack::pop_frame();                 // the caller's cells go too
    EXPECT_EQ(stack::top(), caller_base);

    stack::drop_frame();                // the outermost frame
    EXPECT_EQ(stack::top(), stack::bottom());
    EXPECT_EQ(stack::arguments(), stack::bottom());
}

// A function context whose values live on the stack: its context node holds
// the context cell in its first cell.
node stack_context() {
    node n = memory::alloc_cells(2);
    memory::series_buffer* b = memory::buffer(n);
    // The flag says that the values live on the stack; the zero in the value field is what the
    // context holds while no call is active.
    b->cells()[0] = cell{TYPE_CONTEXT | collector::CONTEXT_STACK_VALUES, 0, 0, 0};
    b->cells()[1] = UNSET_CELL;
    // The tail is a byte offset. The cells were written directly, so it has to be moved by hand
    // past both of them, 2 x 16 = 32 bytes.
    b->tail = b->offset + 32;
    return n;
}

// One function context serves nested calls of the same function. Each call points it at its own
// arguments and must put the previous view back when it ends, or the outer call would read the
// inner call's values.
TEST_F(stack_test, function_frames_point_the_context_at_their_cells_and_restore_it) {
    node ctx = stack_context();
    stack::push(none_value);
    stack::mark_func(&NAME, ctx);       // outer call
    cell one = int_cell(1);
    stack::push(&one);
    // The arguments are pushed between the two marks; the second mark aims the context at them.
    // The none pushed first takes cell 0, so the values begin at cell 1.
    stack::mark_func_body(&NAME, ctx);
    EXPECT_EQ(stack::values_at(context_values(stack::context_cell(ctx))), stack::bottom() + 1);

    stack::mark_func(&NAME, ctx);       // recursive call
    cell two = int_cell(2);
    stack::push(&two);
    stack::mark_func_body(&NAME, ctx);
    // The same context now shows the inner call's argument.
    EXPECT_EQ(cell_ops::get_int(stack::values_at(context_values(stack::context_cell(ctx)))), 2);
    stack::unwind();                    // the body frame restores nothing
    stack::unwind_func();               // the call frame puts the outer view back
    EXPECT_EQ(stack::values_at(context_values(stack::context_cell(ctx))), stack::bottom() + 1);
    stack::unwind();
    stack::unwind_func();
    // The outermost call restores the zero that the context started with.
    EXPECT_EQ(context_values(stack::context_cell(ctx)), 0u);

    stack::mark_func(&NAME, 0);         // no context: nothing to restore
    stack::drop_frame();
    EXPECT_TRUE(stack::frames_empty());
}

// A claim answers the frame only if it set the flag itself. A null answer means that someone else
// holds the flag, so the second claimer knows it has nothing to clear.
TEST_F(stack_test, claim_returnable_leaves_a_returnable_frame_alone) {
    stack::mark_native(&NAME);
    stack::mark_native(&NAME);
    stack::frame* f = stack::claim_returnable();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->header & stack::FLAG_RETURNABLE);
    EXPECT_EQ(stack::claim_returnable(), nullptr);
    EXPECT_TRUE(f->header & stack::FLAG_RETURNABLE);
    stack::clear_returnable(f);
    EXPECT_FALSE(f->header & stack::FLAG_RETURNABLE);
}

TEST_F(stack_test, eval_q_finds_interpreter_frames_below) {
    stack::mark_interp_native(&NAME);
    stack::mark_native(&NAME);
    stack::mark_native(&NAME);
    // The interpreter frame lies under two native frames: with false the search gets down to it,
    // with true it does not.
    EXPECT_TRUE(stack::eval_q(nullptr, false));
    EXPECT_FALSE(stack::eval_q(nullptr, true));
}

// loop frame [ block frame [ native frame [ break ] ] ]
TEST_F(stack_test, break_makes_the_loop_frame_current_with_its_value) {
    stack::push(none_value);
    stack::mark_loop(&NAME);
    cell* loop_base = stack::arguments();
    stack::push(none_value);
    stack::mark_interp_block(&NAME);
    stack::push(none_value);
    stack::mark_interp_native(&NAME);   // break/return 5
    cell five = int_cell(5);
    stack::push(&five);
    // The loop frame was the first to be marked, so it is the bottom record of the call stack.
    stack::frame* loop_record = stack::st.frame_bottom;

    // The break comes back as a code rather than a C++ exception, and the exit record holds the
    // same code. By then the frames above the loop are gone and the 5 has moved into the loop's
    // first cell.
    EXPECT_EQ(stack::throw_break(true, false), THROW_BREAK);
    EXPECT_EQ(exits::ex.thrown, THROW_BREAK);
    EXPECT_EQ(stack::top_frame(), loop_record);
    EXPECT_EQ(stack::arguments(), loop_base);
    EXPECT_EQ(stack::top(), loop_base + 1);  // the result slot is kept
    EXPECT_EQ(cell_ops::get_int(loop_base), 5);
}

TEST_F(stack_test, continue_stores_unset_and_exits_without_target_raise) {
    stack::mark_loop(&NAME);
    stack::mark_interp_native(&NAME);
    stack::push(true_value);
    // A continue carries no value: the loop's cell becomes unset although true was pushed.
    EXPECT_EQ(stack::throw_break(true, true), THROW_CONTINUE);
    EXPECT_EQ(type_of(stack::arguments()), TYPE_UNSET);

    // Each scenario starts from clean stacks, because an exit that finds no target leaves its
    // frames in place.
    test_support::reset_stacks();
    stack::mark_interp_native(&NAME);   // break with no loop
    EXPECT_THROW(stack::throw_break(false, false), unwind);
    EXPECT_EQ(last_error.id, err::throw_break);
    EXPECT_EQ(stack::frame_depth(), 1u);

    test_support::reset_stacks();       // loop [ try/all [ break ] ]
    stack::mark_loop(&NAME);
    // The barrier hides the loop beneath it, so the break counts as having no loop at all, and all
    // three frames stay.
    stack::mark_barrier(&NAME);
    stack::mark_interp_native(&NAME);
    EXPECT_THROW(stack::throw_break(false, false), unwind);
    EXPECT_EQ(last_error.id, err::throw_break);
    EXPECT_EQ(stack::frame_depth(), 3u);
}

TEST_F(stack_test, return_finds_the_returnable_frame_below_other_frames) {
    stack::push(none_value);
    stack::mark_interp_func(&NAME);     // f
    // Marks f's frame as the one a return may stop at. The search then has to pass the four block
    // and native frames above it.
    stack::set_returnable(true);
    cell* f_base = stack::arguments();
    stack::push(none_value);
    stack::mark_interp_block(&NAME);    // f's body
    stack::mark_interp_native(&NAME);   // do [...]
    stack::mark_interp_block(&NAME);
    stack::mark_interp_native(&NAME);   // return 1
    cell one = int_cell(1);
    stack::push(&one);
    EXPECT_EQ(stack::throw_return(true), THROW_RETURN);
    EXPECT_EQ(stack::top_frame(), stack::st.frame_bottom);
    EXPECT_EQ(stack::arguments(), f_base);
    EXPECT_EQ(cell_ops::get_int(f_base), 1);

    test_support::reset_stacks();
    stack::mark_interp_native(&NAME);   // exit outside any function
    // With no returnable frame to find, the return turns into an error of its own.
    EXPECT_THROW(stack::throw_return(false), unwind);
    EXPECT_EQ(last_error.id, err::throw_return);
}

TEST_F(stack_test, throw_leaves_value_and_name_in_the_catch_frame) {
    stack::mark_catch(&NAME);
    cell* catch_base = stack::arguments();
    stack::mark_loop(&NAME);
    stack::mark_interp_native(&NAME);   // throw 5
    cell five = int_cell(5);
    // The thrown value goes first and the name second; unset in the name cell means that no name
    // was given.
    stack::push(&five);
    stack::push(unset_value);
    try {
        stack::throw_value(THROW_THROW);
        FAIL();
    } catch (const unwind& u) {
        EXPECT_EQ(u.code, THROW_THROW);
        EXPECT_TRUE(catches(CATCH_LOOP, u.code));  // a loop receives it, passes it on
        EXPECT_FALSE(catches(CATCH_THROW, THROW_ERROR));
        EXPECT_TRUE(catches(CATCH_THROW, u.code));
    }
    // The stack already stands at the catch frame when the C++ handler is left: throw_value
    // unrolls it, and the handler above did nothing to the stack.
    EXPECT_EQ(stack::top_frame(), stack::st.frame_bottom);
    EXPECT_EQ(stack::arguments(), catch_base);
    EXPECT_EQ(stack::top(), catch_base + 2);
    EXPECT_EQ(cell_ops::get_int(catch_base), 5);
    EXPECT_EQ(type_of(catch_base + 1), TYPE_UNSET);
    EXPECT_NE(stack::st.pending_throw_frame, nullptr);
}

TEST_F(stack_test, a_caught_error_names_the_call_and_unrolls_to_its_region) {
    node ctx = stack_context();
    stack::push(none_value);
    stack::mark_interp_native(&NAME);   // try
    stack::push(none_value);
    stack::mark_try(&NAME);
    // The region is noted before deeper frames are opened, because catch_error needs to know how
    // far to unroll.
    stack::frame* region = stack::top_frame();
    cell* region_base = stack::arguments();
    stack::push(none_value);
    // A word of its own, so that the name found in the error cannot be mistaken for NAME.
    cell f = *_context::add_global(symbol::make("failing"));
    stack::mark_func(&f, ctx);
    stack::push(none_value);
    stack::mark_func_body(&f, ctx);
    try {
        fire(err::script_no_value, &f);
        FAIL();
    } catch (const unwind& u) {
        EXPECT_EQ(u.code, THROW_ERROR);
        // Unlike a throw, an error is unrolled by its handler: this call fills the error's fields
        // and takes the stack back to the try frame.
        cell* e = exits::catch_error(region);
        EXPECT_EQ(type_of(e), TYPE_ERROR);
        EXPECT_EQ(word_symbol(error::field_of(e, error::FIELD_WHERE)), word_symbol(&f));
        EXPECT_EQ(cell_ops::get_int(error::field_of(e, error::FIELD_STACK)), 4);
    }
    EXPECT_EQ(stack::frame_depth(), 2u);
    EXPECT_EQ(stack::arguments(), region_base);
    EXPECT_EQ(stack::top(), region_base);
    // Unrolling past a function call also restores its context, just as a normal return would.
    EXPECT_EQ(context_values(stack::context_cell(ctx)), 0u);
}

TEST_F(stack_test, unroll_to_a_loop_keeps_or_leaves_the_reached_frame) {
    stack::mark_loop(&NAME);
    cell* loop_base = stack::arguments();
    stack::push(none_value);
    stack::mark_native(&NAME);
    stack::mark_native(&NAME);
    // Drops both native frames and stops at the loop, which becomes the current frame again.
    stack::unroll_loop(true);
    EXPECT_EQ(stack::frame_depth(), 1u);
    EXPECT_EQ(stack::arguments(), loop_base);

    stack::mark_native(&NAME);
    stack::unroll_loop(false);           // compiled break: the caller pops it
    EXPECT_EQ(stack::frame_depth(), 1u);
    stack::pop_frame();
    EXPECT_TRUE(stack::frames_empty());
}

}  // namespace

namespace {

// 64 MiB of C++ stack: far beyond a default thread's 8 MiB.
int deep(int n) {
    // Each level uses 64 KiB. Being volatile and read again after the recursive call, the array
    // cannot be optimised away or the recursion turned into a loop.
    volatile char pad[64 * 1024];
    pad[n % sizeof pad] = 1;
    return n == 0 ? 0 : deep(n - 1) + pad[n % sizeof pad];
}

TEST(large_stack, the_runtime_thread_takes_deep_recursion) {
    // There are 1001 nested calls, and each one but the last adds 1, which gives 1000.
    EXPECT_EQ(platform::run_on_large_stack([] { return deep(1000); }), 1000);
}

}  // namespace

namespace {

// f calls g; the listings name the calls from the bottom (level 2 every
// named call, level 1 only function! calls) and collect-calls from the top.
TEST_F(stack_test, call_listings_name_the_active_calls) {
    cell f = *_context::add_global(symbol::make("outer-fn"));
    cell n = *_context::add_global(symbol::make("some-native"));
    stack::mark_native(&NAME);           // the outermost frame, never listed
    stack::mark_interp_func(&f);
    stack::mark_interp_block(interpreter::in.body_word);
    stack::mark_interp_native(&n);
    cell b{TYPE_UNSET, 0, 0, 0};
    block::make_at(&b, 4);
    stack::collect_calls(&b);
    // Two calls give four entries, with the names at 0 and 2, so each call takes a pair. The frame
    // named by body_word adds none.
    EXPECT_EQ(block::zs_length(&b), 4);
    EXPECT_EQ(word_symbol(block::zs_abs_at(&b, 0)), word_symbol(&n));
    EXPECT_EQ(word_symbol(block::zs_abs_at(&b, 2)), word_symbol(&f));

    cell all{TYPE_UNSET, 0, 0, 0};
    block::make_at(&all, 4);
    stack::trace_to_block(2, &all, stack::st.frame_top);
    EXPECT_EQ(block::zs_length(&all), 3);  // the outermost name, outer-fn, some-native
    EXPECT_EQ(word_symbol(block::zs_abs_at(&all, 1)), word_symbol(&f));
}

}  // namespace

namespace {

TEST_F(stack_test, caller_name_skips_anonymous_frames) {
    cell name;
    stack::mark_interp_block(interpreter::in.body_word);
    stack::mark_interp_native(interpreter::in.anon_word);
    // With nothing but body and anonymous frames on the stack, the answer is a placeholder word,
    // not an error.
    EXPECT_EQ(word_symbol(stack::caller_name(&name)), symbol::make("<not-found>"));
    cell f = *_context::add_global(symbol::make("named-call"));
    stack::mark_interp_func(&f);
    stack::mark_interp_block(interpreter::in.body_word);
    // The body frame on top is passed over, and f, the nearest named call below it, is reported
    // through the cell the test supplied.
    EXPECT_EQ(word_symbol(stack::caller_name(&name)), word_symbol(&f));
    EXPECT_EQ(type_of(&name), TYPE_WORD);
}

}  // namespace
