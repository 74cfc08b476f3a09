// The generic action layer and the natives table, called the way the
// interpreter calls them: arguments in a frame, one integer per refinement.
#include <gtest/gtest.h>

#include "runtime/datatypes/numbers/logic.h"
#include "runtime/base/error_state.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/natives.h"
#include "runtime/core/stack.h"
#include "runtime/base/unwind.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/eval_fixture.h"

using namespace zef;

namespace {

// Checks that the action and native tables answer the right functions, and calls single actions on
// frames built by hand. mark_native opens a frame under NAME, each push adds the next argument,
// and an int32_t array carries one entry per refinement, with -1 for one that is not used. The
// result is read back from the start of that frame. Calls expected to fail are checked twice: by
// the unwind they throw and by the id left in last_error.
const cell NAME{TYPE_WORD, 0, 1, 0};

using actions_test = test_support::eval_test;

TEST_F(actions_test, table_holds_a_stack_entry_per_action_but_set_path_and_compare) {
    EXPECT_EQ(actions::entry(ACT_MAKE), &actions::make);
    EXPECT_EQ(actions::entry(ACT_ADD), &actions::add);
    EXPECT_EQ(actions::entry(ACT_WRITE), &actions::write);
    EXPECT_EQ(actions::entry(ACT_SET_PATH), nullptr);
    EXPECT_EQ(actions::entry(ACT_COMPARE), nullptr);
    EXPECT_EQ(actions::entry(0), nullptr);
    EXPECT_EQ(actions::entry(63), nullptr);
    EXPECT_EQ(actions::number_of(&actions::append), uint32_t(ACT_APPEND));
    // number_of must undo entry for each action that has a function; the two skipped have a null
    // entry, so there is no function to look up.
    for (uint32_t n = 1; n <= ACTION_COUNT; n++) {
        if (n == ACT_SET_PATH || n == ACT_COMPARE) continue;
        EXPECT_EQ(actions::number_of(actions::entry(n)), n);
    }
}

TEST_F(actions_test, natives_table_is_filled_in_its_fixed_order) {
    struct row { uint32_t index; natives::entry_fn fn; };
    const row rows[] = {
        {1, natives::if_star}, {20, natives::do_star}, {70, natives::try_star},
        {84, natives::debase_star}, {91, natives::enbase_star}, {108, natives::do_codec_star},
    };
    for (const row& r : rows) EXPECT_EQ(natives::entry(r.index), r.fn) << r.index;
    // The count is one past the highest filled index: do_codec_star sits at 108, and 109 is
    // already empty. Index 0 holds no native, so index_of can answer 0 for a function it does not
    // find.
    EXPECT_EQ(natives::nt.count, 109u);
    for (uint32_t i = 109; i <= natives::TABLE_SLOTS; i++) EXPECT_EQ(natives::entry(i), nullptr);
    EXPECT_EQ(natives::entry(0), nullptr);
    EXPECT_EQ(natives::index_of(natives::print_star), 23u);
    EXPECT_EQ(natives::index_of(nullptr), 0u);
}

TEST_F(actions_test, a_datatype_without_the_action_raises_expect_arg) {
    stack::mark_native(&NAME);
    stack::push(none_value);
    stack::push(none_value);
    const int32_t refs[1] = {-1};
    EXPECT_THROW(actions::add(refs), unwind);
    EXPECT_EQ(last_error.id, err::script_expect_arg);
}

TEST_F(actions_test, form_cuts_its_text_to_the_part_limit) {
    struct row { int32_t limit; const char* text; };
    // The limit counts characters: 2 cuts "none" to "no", 10 leaves it whole, and zero or a
    // negative limit gives an empty text.
    const row rows[] = {{2, "no"}, {4, "none"}, {10, "none"}, {0, ""}, {-3, ""}};
    for (const row& r : rows) {
        stack::mark_native(&NAME);
        stack::push(none_value);
        cell limit{TYPE_INTEGER, 0, uint32_t(r.limit), 0};
        stack::push(&limit);
        // The 1 is the frame position of the limit, pushed after the value at position 0.
        const int32_t refs[1] = {1};
        actions::form(refs);
        EXPECT_EQ(test_support::text_of(stack::arguments()), r.text) << r.limit;
        // Closing the frame lets the next row start from a fresh one, so arguments() finds that
        // row's result.
        stack::pop_frame();
    }
    stack::mark_native(&NAME);
    stack::push(true_value);
    const int32_t none[1] = {-1};
    actions::form(none);
    EXPECT_EQ(test_support::text_of(stack::arguments()), "true");
}

TEST_F(actions_test, mold_passes_its_flags) {
    stack::mark_native(&NAME);
    stack::push(true_value);
    // A refinement without an argument of its own is marked by 0; here it turns the plain "true"
    // into "#(true)".
    const int32_t all[4] = {-1, 0, -1, -1};
    actions::mold(all);
    EXPECT_EQ(test_support::text_of(stack::arguments()), "#(true)");
}

TEST_F(actions_test, comparison_core_and_raw_order) {
    cell t = TRUE_CELL, f = FALSE_CELL, n = NONE_CELL;
    EXPECT_EQ(actions::compare_order(&f, &t, COMP_SORT), -1);
    EXPECT_EQ(actions::compare_order(&t, &f, COMP_SORT), 1);
    EXPECT_EQ(actions::compare_order(&t, &t, COMP_SORT), 0);
    // Values of different types can be tested for equality, but asking for their order raises an
    // error.
    EXPECT_FALSE(actions::compare(&t, &n, COMP_EQUAL));
    EXPECT_TRUE(actions::compare(&t, &n, COMP_NOT_EQUAL));
    EXPECT_THROW(actions::compare(&t, &n, COMP_LESSER), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_compare);

    stack::mark_native(&NAME);
    stack::push(&t);
    stack::push(&t);
    // The logic result replaces the first of the two operands in the frame.
    actions::compare_to_logic(COMP_EQUAL);
    EXPECT_TRUE(truthy(stack::arguments()));
}

TEST_F(actions_test, pick_index_reads_logic_integer_and_char) {
    struct row { cell index; int32_t expected; };
    // True picks 1 and false 2, a char counts by its code, a negative integer passes unchanged,
    // and none yields 0.
    const row rows[] = {
        {TRUE_CELL, 1}, {FALSE_CELL, 2}, {cell{TYPE_INTEGER, 0, 7, 0}, 7},
        {cell{TYPE_INTEGER, 0, uint32_t(-2), 0}, -2}, {cell{TYPE_CHAR, 0, 65, 0}, 65}, {NONE_CELL, 0},
    };
    for (const row& r : rows) {
        stack::mark_native(&NAME);
        stack::push(none_value);
        stack::push(&r.index);
        EXPECT_EQ(actions::pick_index(), r.expected);
        stack::pop_frame();
    }
}

}  // namespace
