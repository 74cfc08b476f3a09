/*
 * Tests the runtime helpers that check arguments, set words and object slots, pick switch cases,
 * apply refinements and evaluate paths, plus the printing of an error report. Most of these
 * helpers take their operands from the current stack frame or the stack top, so a typical test
 * opens a native frame, calls the helper, reads the answer back from an argument slot or the top,
 * and drops the frame before the next case. The fixture puts the stack back afterwards, so a frame
 * left open by a test or by a thrown unwind does not reach the next one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/error_state.h"
#include "runtime/base/print_hooks.h"
#include "runtime/base/unwind.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/eval/support.h"
#include "tests/unit/block_support.h"
#include "tests/unit/value_fixture.h"

using namespace zef;
using test_support::blk;
using test_support::integer;
using test_support::molded;

namespace {

class support_test : public test_support::value_test {
protected:
    void SetUp() override {
        value_test::SetUp();
        depth_ = stack::frame_depth();
        arguments_ = stack::st.arguments;
    }
    void TearDown() override {
        while (stack::frame_depth() > depth_) stack::drop_frame();
        // Set back by hand, so that it is the saved pointer whatever dropping the frames left in
        // it.
        stack::st.arguments = arguments_;
        value_test::TearDown();
    }

    // A native frame named by the word, with the cells as its arguments.
    void open(const char* name, std::initializer_list<cell> args) {
        // The frame is marked before anything is pushed, so the first cell lands in argument slot
        // 0.
        cell w{TYPE_WORD, 0, symbol::make(name), 0xFFFFFFFFu};
        stack::mark_native(&w);
        for (const cell& c : args) stack::push(&c);
    }

private:
    uint32_t depth_ = 0;
    cell* arguments_ = nullptr;
};

cell word_of(const char* text) {
    cell b = blk(text);
    return *block::zs_head(&b);
}

// A typeset holding the given datatypes.
cell typeset_of(std::initializer_list<uint32_t> types) {
    cell ts{TYPE_TYPESET, 0, 0, 0};
    // Bits run from the high end of each byte, and bytes from the low end of each 32-bit word.
    // Type 10 goes to word 0: 0x80 >> 2 is 0x20, shifted by one byte to 0x2000.
    for (uint32_t t : types) typeset_words(&ts)[t >> 5] |= (0x80u >> (t & 7)) << (((t >> 3) & 3) * 8);
    return ts;
}

// Holds copies of the texts, so they outlive the printed cells. It is shared by the whole process
// and has to be cleared before use.
std::vector<std::string> printed;
void capture(const cell* s, bool) { printed.push_back(test_support::text_of(s)); }

}  // namespace

TEST_F(support_test, typesets_and_argument_checks) {
    cell ints = typeset_of({TYPE_INTEGER, TYPE_NONE});
    EXPECT_TRUE(typeset_has(&ints, TYPE_INTEGER));
    EXPECT_TRUE(typeset_has(&ints, TYPE_NONE));
    EXPECT_FALSE(typeset_has(&ints, TYPE_FLOAT));
    // Type 200 would sit in word 6 (200 >> 5), beyond the four fields of the cell, so the answer
    // has to be false without reading there.
    EXPECT_FALSE(typeset_has(&ints, 200));

    cell one = integer(1), t = TRUE_CELL;
    EXPECT_EQ(runtime::check_arg_type(&ints, 0, &one), &one);
    // Slot 1 holds the logic value, which the typeset lacks. No function is set to foo here, and
    // the error then carries <anon> as the argument's name; the next test covers the named case.
    open("foo", {one, t});
    EXPECT_THROW(runtime::check_native_arg(1, &ints, 1), unwind);
    ASSERT_EQ(last_error.id, err::script_expect_arg);
    EXPECT_STREQ(symbol::c_text(word_symbol(&last_error.args[0])), "foo");
    EXPECT_EQ(datatype_id(&last_error.args[1]), uint32_t(TYPE_LOGIC));
    EXPECT_STREQ(symbol::c_text(word_symbol(&last_error.args[2])), "<anon>");

    runtime::check_native_arg(-1, &ints, 1);  // a refinement not given
    cell off = FALSE_CELL;
    // With the refinement off the logic value passes unchecked, though its type is not in the set;
    // with it on the same value is refused.
    EXPECT_EQ(runtime::check_refinement_arg(&off, &ints, 1, &t), &t);
    EXPECT_THROW(runtime::check_refinement_arg(&t, &ints, 1, &t), unwind);
    EXPECT_THROW(runtime::check_not_unset(0, unset_value), unwind);
    EXPECT_EQ(datatype_id(&last_error.args[1]), uint32_t(TYPE_UNSET));
}

TEST_F(support_test, expect_arg_names_the_argument_of_a_called_function) {
    cell f = blk("[a b] 1");
    auto make_native = datatype::implementation<action_sig::make>(TYPE_NATIVE, ACT_MAKE);
    cell proto{TYPE_DATATYPE, TYPE_NATIVE, 0, 0};
    cell native = *make_native(&proto, &f, TYPE_NATIVE);
    cell name = word_of("some-native");
    // The word must hold the native for the error to find the argument names in its spec. Indexes
    // count from zero, so argument 1 of [a b] is b.
    word::set(&name, &native);
    stack::mark_native(&name);
    cell bad = TRUE_CELL;
    EXPECT_THROW(runtime::fire_expect_arg(&bad, 1), unwind);
    EXPECT_STREQ(symbol::c_text(word_symbol(&last_error.args[0])), "some-native");
    EXPECT_STREQ(symbol::c_text(word_symbol(&last_error.args[2])), "b");
}

TEST_F(support_test, setting_words_from_the_stack) {
    cell w = word_of("support-w");
    open("<anon>", {});
    cell five = integer(5);
    stack::push(&five);
    // The keeping form leaves the value on the stack, one cell above the arguments; set_word below
    // also pops it.
    runtime::set_word_keep(&w);
    EXPECT_EQ(stack::top(), stack::arguments() + 1);
    EXPECT_EQ(cell_ops::get_int(runtime::get_word_value(&w)), 5);
    runtime::set_word(&w);
    EXPECT_EQ(stack::top(), stack::arguments());

    stack::push(unset_value);
    EXPECT_THROW(runtime::set_word(&w), unwind);
    EXPECT_EQ(last_error.id, err::script_need_value);
    EXPECT_EQ(word_symbol(&last_error.args[0]), word_symbol(&w));

    cell never = word_of("support-never-set");
    EXPECT_THROW(runtime::get_word_value(&never), unwind);
    EXPECT_EQ(last_error.id, err::script_no_value);
}

TEST_F(support_test, object_fields_from_the_stack) {
    cell spec = blk("a: 1 b: 2");
    cell o = *object::construct(&spec, nullptr, false);
    node ctx = object_context(&o);
    // The object lies under the value, which has to be on top when the slot is written. Slot 1 is
    // b, and only its word may get the changed flag.
    stack::push(&o);
    cell nine = integer(9);
    stack::push(&nine);
    runtime::set_context_slot(ctx, 1);
    EXPECT_EQ(cell_ops::get_int(runtime::context_slot(ctx, 1)), 9);
    EXPECT_NE(object::word_at(ctx, 1)->header & _context::FLAG_FIELD_CHANGED, 0u);
    EXPECT_EQ(object::word_at(ctx, 0)->header & _context::FLAG_FIELD_CHANGED, 0u);

    stack::push(unset_value);
    // No word is passed in, so the name in the error comes from the context: slot 0 is a.
    EXPECT_THROW(runtime::set_object_field(ctx, 0), unwind);
    EXPECT_EQ(last_error.id, err::script_need_value);
    EXPECT_EQ(word_symbol(&last_error.args[0]), symbol::make("a"));
}

TEST_F(support_test, compiled_switch) {
    // With push the answer is read just below the stack top, otherwise from argument slot 0, where
    // the value was. With find_block the answer is the next block after the match, not simply the
    // next value.
    struct row { const char* cases; int value; bool push; bool find_block; const char* result; };
    // In the second row 2 matches, 3 is passed over and [y] is the answer. When the match is the
    // last item, the answer is 2 itself without find_block and none with it; a value that matches
    // nothing, such as 7, gives none.
    const row rows[] = {
        {"1 \"a\" 2 \"b\"", 2, false, false, "\"b\""},
        {"1 [x] 2 3 [y]", 2, true, true, "[y]"},
        {"1 2", 2, true, false, "2"},
        {"1 2", 2, true, true, "none"},
        {"1 2", 7, false, false, "none"},
    };
    for (const row& r : rows) {
        open("<anon>", {integer(r.value), blk(r.cases)});
        runtime::select_in_block(r.push, r.find_block);
        cell result = r.push ? *(stack::top() - 1) : *stack::arguments();
        EXPECT_EQ(molded(result), r.result) << r.cases;
        stack::drop_frame();
    }
}

TEST_F(support_test, refinements_decided_at_run_time) {
    open("<anon>", {integer(12345), integer(2)});
    cell on = TRUE_CELL;
    // The group is switched on by the cell it points to, and its argument is the 2 in slot 1:
    // forming 12345 limited to two characters gives 12. A none cell switches the group off, and
    // the whole number is formed.
    runtime::refinement_group part{&on, 0, 1, 1};
    runtime::call_with_refinements(ACT_FORM, false, 1, &part);
    EXPECT_EQ(test_support::text_of(stack::arguments()), "12");
    stack::drop_frame();

    open("<anon>", {integer(12345), integer(2)});
    cell off = NONE_CELL;
    runtime::refinement_group none_given{&off, 0, 1, 1};
    runtime::call_with_refinements(ACT_FORM, false, 1, &none_given);
    EXPECT_EQ(test_support::text_of(stack::arguments()), "12345");
    stack::drop_frame();

    open("<anon>", {FALSE_CELL, integer(3), integer(4)});
    runtime::set_refinement_args(&on, 0, 2);
    EXPECT_EQ(logic_value(stack::arguments()), 1u);
    EXPECT_EQ(cell_ops::get_int(stack::arg(1)), 3);
    // Switching off overwrites the refinement's argument slots with none, so the 4 is gone from
    // slot 2.
    runtime::set_refinement_args(&off, 0, 2);
    EXPECT_EQ(type_of(stack::arg(2)), uint32_t(TYPE_NONE));
}

TEST_F(support_test, compiled_paths) {
    cell b = word_of("support-b");
    cell data = blk("x 10 y 20");
    word::set(&b, &data);
    cell path = blk("support-b y");
    cell elements[2] = {b, *(block::zs_head(&path) + 1)};
    open("<anon>", {NONE_CELL});
    runtime::eval_path(false, &path, elements, 2);
    EXPECT_EQ(cell_ops::get_int(stack::arguments()), 20);
    stack::drop_frame();

    open("<anon>", {integer(5)});
    // True makes this a set: the 5 in argument 0 replaces the value after y. The change shows
    // through data because the word's value and this cell share one series.
    runtime::eval_path(true, &path, elements, 2);
    EXPECT_EQ(molded(data), "[x 10 y 5]");
}

TEST_F(support_test, print_new_prints_the_report_and_throws_nothing) {
    print_hooks::printer_fn* saved = print_hooks::hooks.printers;
    uint32_t saved_count = print_hooks::hooks.printer_count;
    print_hooks::printer_fn mine[1] = {capture};
    print_hooks::hooks.printers = mine;
    print_hooks::hooks.printer_count = 1;
    printed.clear();
    const cell* errors = error::catalog();
    // Class and id are found by position: slot 4 of the catalogue, then slot 2 inside that class.
    // Both uses of 4 must agree, and reordering the catalogue would change the expected report.
    cell klass = *object::word_at(object_context(errors), 4);
    cell id = *object::word_at(object_context(object::get_values(errors) + 4), 2);
    cell* top = stack::top();
    error::print_new(&klass, &id, nullptr, nullptr, nullptr);
    // Restored before the assertions, since a failing ASSERT leaves the test at once and the hooks
    // would keep pointing at the local array.
    print_hooks::hooks.printers = saved;
    print_hooks::hooks.printer_count = saved_count;
    ASSERT_EQ(printed.size(), 1u);
    // Only the start is compared; what follows Where: is left open.
    EXPECT_EQ(printed[0].rfind("*** Math Error: attempt to divide by zero\n*** Where: ", 0), 0u);
    // Exactly one cell is added, an unset, at the place the old top pointed to.
    EXPECT_EQ(stack::top(), top + 1);
    EXPECT_EQ(type_of(top), uint32_t(TYPE_UNSET));
}
