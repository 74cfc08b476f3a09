/*
 * Checks the word types and issue!: comparison, notation, conversion from other values, index? and
 * access to a value through a binding. The fixture opens a one-slot argument frame for each test,
 * which the conversions write to and index? reads from. Conversions are called through the target
 * type's action table, as the dispatcher is not involved, and expected failures are reduced to the
 * error id.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/actions.h"
#include "runtime/base/error_state.h"
#include "runtime/base/fire.h"
#include "runtime/base/unwind.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/word_variants.h"
#include "runtime/eval/actions.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;
using test_support::formed;
using test_support::molded;

namespace {

class word_test : public ::testing::Test {
protected:
    void SetUp() override {
        zef::test_support::ensure_runtime();
        saved_top = stack::top();
        saved_args = stack::arguments();
        // A frame whose result slot make and to write.
        stack::st.arguments = stack::push(none_value);
    }
    // Puts the saved pointers back instead of popping a count, so cells left behind by a
    // conversion that threw are dropped too.
    void TearDown() override {
        stack::st.top = saved_top;
        stack::st.arguments = saved_args;
    }
    cell* saved_top;
    cell* saved_args;
};

// The word is bound to the global context first and then only its type is changed, so each variant
// made here shares the binding of the plain word.
cell global_word(const char* name, uint32_t type = TYPE_WORD) {
    cell w;
    word::make_global(symbol::make(name), &w);
    cell_ops::set_type(&w, type);
    return w;
}

cell type_cell(uint32_t t) {
    cell c;
    datatype::make_at(&c, t);
    return c;
}

// The make and to action of the target type on the value.
cell to(uint32_t target, cell value) {
    cell proto = type_cell(target);
    // ACT_TO has the same signature as make, which is why the function is fetched under that name.
    auto fn = datatype::implementation<action_sig::make>(target, ACT_TO);
    // Returns a copy of the cell, so a later conversion that writes to the same result slot cannot
    // change it.
    return *fn(&proto, &value, int(target));
}

err raised_by_to(uint32_t target, cell value) {
    try {
        to(target, value);
    } catch (const unwind&) {
        return last_error.id;
    }
    // Stands for "no error raised". It matches none of the ids expected below, so a conversion
    // that wrongly succeeds fails the comparison.
    return err(0xFFFFFFFFu);
}

}  // namespace

TEST_F(word_test, word_equality_ignores_case_and_type_unless_strict) {
    cell abc = global_word("abc", TYPE_LIT_WORD), up = global_word("ABC", TYPE_LIT_WORD);
    cell set = global_word("abc", TYPE_SET_WORD);
    EXPECT_TRUE(actions::compare(&abc, &up, COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&abc, &up, COMP_STRICT_EQUAL));
    EXPECT_TRUE(actions::compare(&abc, &set, COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&abc, &set, COMP_STRICT_EQUAL));
    cell w = global_word("abc"), lit = global_word("ABC", TYPE_LIT_WORD);
    EXPECT_FALSE(actions::compare(&w, &lit, COMP_FIND));
    // The two words differ in both case and type, yet this mode takes them as equal, while the
    // find mode above does not.
    EXPECT_TRUE(actions::compare(&w, &lit, COMP_STRICT_EQUAL_WORD));
    cell abd = global_word("abd");
    // Two different words are ordered by spelling, so abc comes before abd.
    EXPECT_LT(actions::compare_order(&w, &abd, COMP_LESSER), 0);

    cell issue = global_word("abc", TYPE_ISSUE), issue_up = global_word("ABC", TYPE_ISSUE);
    EXPECT_TRUE(actions::compare(&issue, &issue_up, COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&issue, &issue_up, COMP_STRICT_EQUAL));
    EXPECT_FALSE(actions::compare(&issue, &abc, COMP_EQUAL));  // an issue only equals an issue
    EXPECT_FALSE(actions::compare(&abc, &issue, COMP_EQUAL));

    // Equal words hash alike whatever their type and case.
    EXPECT_EQ(hashtable::hash_value(&up, false), hashtable::hash_value(&issue, false));
}

TEST_F(word_test, variants_mold_with_their_notation) {
    struct { uint32_t type; const char* mold; } cases[] = {
        {TYPE_WORD, "a"}, {TYPE_LIT_WORD, "'a"}, {TYPE_SET_WORD, "a:"}, {TYPE_GET_WORD, ":a"},
        {TYPE_REFINEMENT, "/a"}, {TYPE_ISSUE, "#a"},
    };
    for (const auto& c : cases) {
        cell w = global_word("a", c.type);
        EXPECT_EQ(molded(w), c.mold);
        // Forming drops the notation, so the six variants give the same text.
        EXPECT_EQ(formed(w), "a");
    }
    EXPECT_EQ(molded(global_word("Print")), "Print");  // the spelling is kept
}

TEST_F(word_test, converting_to_words) {
    EXPECT_EQ(molded(to(TYPE_SET_WORD, global_word("foo", TYPE_LIT_WORD))), "foo:");
    // The colon makes the text a set-word, but the target type decides the result: a plain word,
    // bound to the global context.
    cell a = to(TYPE_WORD, test_support::make_string("a:"));
    EXPECT_EQ(type_of(&a), uint32_t(TYPE_WORD));
    EXPECT_EQ(molded(a), "a");
    EXPECT_EQ(word_context(&a), _context::ctx.global);

    cell from_char = to(TYPE_WORD, cell{TYPE_CHAR, 0, 'x', 0});
    EXPECT_EQ(molded(from_char), "x");
    // A datatype converts to a word spelled like its name, with the exclamation mark.
    EXPECT_EQ(molded(to(TYPE_WORD, type_cell(TYPE_LOGIC))), "logic!");
    EXPECT_EQ(molded(to(TYPE_WORD, TRUE_CELL)), "true");

    cell issue = global_word("foo", TYPE_ISSUE);
    // With the issue's context cleared, the global binding found below must come from the
    // conversion and cannot have been copied from the source.
    set_word_context(&issue, 0);
    cell bound = to(TYPE_WORD, issue);
    EXPECT_EQ(word_context(&bound), _context::ctx.global);
    EXPECT_EQ(molded(bound), "foo");

    // Neither text spells a single word. The issue #1 fails for the same kind of spelling but with
    // the other error, the one that none gets as well.
    EXPECT_EQ(raised_by_to(TYPE_WORD, test_support::make_string("1")), err::script_invalid_chars);
    EXPECT_EQ(raised_by_to(TYPE_WORD, test_support::make_string("a b")), err::script_invalid_chars);
    EXPECT_EQ(raised_by_to(TYPE_WORD, global_word("1", TYPE_ISSUE)), err::script_bad_to_arg);
    EXPECT_EQ(raised_by_to(TYPE_WORD, NONE_CELL), err::script_bad_to_arg);
}

TEST_F(word_test, converting_to_issues) {
    EXPECT_EQ(molded(to(TYPE_ISSUE, test_support::make_string("abc"))), "#abc");
    EXPECT_EQ(molded(to(TYPE_ISSUE, cell{TYPE_CHAR, 0, 'x', 0})), "#x");
    EXPECT_EQ(molded(to(TYPE_ISSUE, global_word("abc", TYPE_LIT_WORD))), "#abc");
    cell s = test_support::make_string("xabc");
    // Moves the string's position past the x, and the conversion must start from there: xabc gives
    // #abc.
    set_series_head(&s, 1);
    cell issue = to(TYPE_ISSUE, s);
    EXPECT_EQ(molded(issue), "#abc");
    // An issue made from text names the global context but has no slot in it, which the index of
    // -1 shows.
    EXPECT_EQ(word_index(&issue), -1);
    EXPECT_EQ(word_context(&issue), _context::ctx.global);
}

TEST_F(word_test, index_of_a_word) {
    cell w = global_word("index-probe");
    *stack::arguments() = w;
    auto fn = datatype::implementation<action_sig::direct>(TYPE_WORD, ACT_INDEX_Q);
    // The action takes no parameters: it reads the word from the first argument slot, which was
    // filled above.
    cell* r = fn();
    EXPECT_EQ(type_of(r), uint32_t(TYPE_INTEGER));
    // index? counts from 1 and the context's own lookup from 0, hence the added 1.
    EXPECT_EQ(integer_value(r),
              _context::find_symbol(_context::ctx.global, word_symbol(&w), false) + 1);

    // A word of index -1 has no place in its context, and the answer is none instead of a number.
    set_word_index(&w, -1);
    *stack::arguments() = w;
    EXPECT_EQ(type_of(fn()), uint32_t(TYPE_NONE));
    // refinement! does not take index?.
    EXPECT_EQ(datatype::implementation<action_sig::direct>(TYPE_REFINEMENT, ACT_INDEX_Q), nullptr);
}

TEST_F(word_test, refinements_from_text_are_unbound) {
    cell* r = refinement::make("probe-ref");
    EXPECT_EQ(word_context(r), 0u);
    EXPECT_EQ(molded(*r), "/probe-ref");
    try {
        // Context 0 means unbound, so there is no slot to look in and the lookup must throw.
        // Reaching the next line is a failure.
        word::value_cell(r);
        ADD_FAILURE() << "no error";
    } catch (const unwind&) {
        EXPECT_EQ(last_error.id, err::script_no_value);
    }
}

TEST_F(word_test, words_set_and_get_through_their_binding) {
    cell w = global_word("wt-value");
    cell nine{TYPE_INTEGER, 0, 9, 0};
    word::set(&w, &nine);
    // get leaves the value on the stack, so each such call here is matched by a pop.
    cell* pushed = word::get(&w);
    EXPECT_EQ(integer_value(pushed), 9);
    stack::pop(1);

    // The cell is copied out first, since the pop below gives up its place on the stack.
    cell s = *word::to_string(&w);
    EXPECT_EQ(test_support::utf8_of(s), "wt-value");
    stack::pop(1);
    // The capitals show that the name is recognised whatever its case.
    cell any = global_word("Any-Type!");
    EXPECT_TRUE(word::any_type_q(&any));
}
