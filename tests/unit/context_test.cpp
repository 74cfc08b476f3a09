/*
 * Tests how words find their values through contexts. A word cell carries a context, a symbol and
 * an index; lookup goes from the context and index to a value slot, to a cell of the running
 * call's frame for a function context, or to the owner cell for self. The tests build contexts
 * from blocks of words, bind words to them, then read and write through the bindings, including
 * after cloning, growth and a collection. The global context is shared by the whole process, so
 * tests that add global words use names of their own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/context.h"
#include "runtime/core/stack.h"
#include "runtime/core/names/symbol.h"
#include "runtime/base/error_state.h"
#include "runtime/base/fire.h"
#include "runtime/base/unwind.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;

namespace {

class context_test : public ::testing::Test {
protected:
    void SetUp() override { zef::test_support::ensure_runtime(); }
};

cell int_cell(int32_t v) { return cell{TYPE_INTEGER, 0, uint32_t(v), 0}; }

// The word starts unbound: context 0 and index -1. Tests rely on both values to see whether a
// binding took place.
cell word_of(const char* name, uint32_t type = TYPE_WORD) {
    return cell{type, 0, symbol::make(name), uint32_t(-1)};
}

// A block of words (set-words with a trailing colon).
cell words_block(std::initializer_list<const char*> names) {
    cell b;
    block::make_at(&b, int32_t(names.size()));
    for (const char* n : names) {
        std::string s(n);
        // The colon only selects the type and is cut off before the symbol is made, so "ca:" and
        // "ca" name the same symbol.
        bool set = !s.empty() && s.back() == ':';
        if (set) s.pop_back();
        cell w = word_of(s.c_str(), set ? TYPE_SET_WORD : TYPE_WORD);
        block::append_copy(&b, &w);
    }
    return b;
}

// Takes a plain function pointer, so the lambdas given to it cannot capture anything. The error id
// is read from last_error, since the thrown unwind is not inspected.
err raised(void (*f)()) {
    try {
        f();
    } catch (const unwind&) {
        return last_error.id;
    }
    // Reached only when nothing was thrown; the value must differ from the error ids that the
    // cases expect.
    return err(0xFFFFFFFFu);
}

}  // namespace

TEST_F(context_test, the_global_context_exists_after_init) {
    node g = _context::ctx.global;
    ASSERT_NE(g, 0u);
    EXPECT_EQ(type_of(_context::context_cell(g)), uint32_t(TYPE_CONTEXT));
    EXPECT_EQ(_context::kind_of(g), _context::KIND_GLOBAL);
    // Every datatype's name is a global word.
    EXPECT_GE(_context::find_symbol(g, symbol::make("logic!"), false), 0);
    // Each word has its value slot.
    EXPECT_EQ(int32_t(memory::buffer(context_values(_context::context_cell(g)))->length()),
              _context::word_count(g));
}

TEST_F(context_test, case_variants_share_the_global_slot) {
    cell print, cap;
    word::make_global(symbol::make("ctx-print"), &print);
    cell one = int_cell(1);
    word::set(&print, &one);
    // The second spelling is a new symbol but gets the slot already made for the first, so the 1
    // set through one word is read through the other.
    word::make_global(symbol::make("Ctx-Print"), &cap);
    EXPECT_EQ(word_index(&cap), word_index(&print));
    EXPECT_EQ(integer_value(word::value_cell(&cap)), 1);
    EXPECT_EQ(test_support::molded(cap), "Ctx-Print");

    // word::load hands out a word carrying its own spelling, same slot.
    cell* loaded = word::load("CTX-PRINT");
    EXPECT_EQ(word_symbol(loaded), symbol::make("CTX-PRINT"));
    EXPECT_EQ(word_index(loaded), word_index(&print));

    // Made in exact mode, an alias word gets a word cell of its own that
    // still points at the canonical word's slot.
    uint32_t alias = symbol::make("CtX-pRiNt");
    cell* own = _context::global_word(alias, false, false);
    EXPECT_EQ(word_symbol(own), alias);
    EXPECT_EQ(word_index(own), word_index(&print));
}

TEST_F(context_test, collecting_set_words_adds_each_name_once) {
    node c = _context::make(4, false, true, 0, _context::KIND_OBJECT);
    // Only ca and cb are added: one and three are not set-words, and CA: is a case variant of a
    // name already there. The second run finds nothing new and answers false.
    cell body = words_block({"ca:", "one", "CA:", "cb:", "three"});
    EXPECT_TRUE(_context::collect_set_words(c, &body));
    EXPECT_EQ(_context::word_count(c), 2);
    EXPECT_FALSE(_context::collect_set_words(c, &body));

    // A block index past the tail is clamped first.
    set_series_head(&body, 99);
    EXPECT_FALSE(_context::collect_set_words(c, &body));
    // The clamp is written back into the caller's cell: 99 becomes 5, the length of the block.
    EXPECT_EQ(series_head(&body), 5);
}

TEST_F(context_test, setting_an_unbound_word_adds_it) {
    node c = _context::make(1, false, true, 0, _context::KIND_OBJECT);
    cell w = word_of("fresh-word");
    // The word now names its context but still has index -1. set_in must add it there and store
    // the new index, 0, in w itself, or the read that follows would have no slot to go to.
    set_word_context(&w, c);
    cell seven = int_cell(7);
    _context::set_in(&w, &seven, c, false);
    EXPECT_EQ(word_index(&w), 0);
    EXPECT_EQ(integer_value(_context::get_value(&w, c)), 7);
    // The object machinery's field mark.
    EXPECT_NE(_context::word_at(c, 0)->header & _context::FLAG_FIELD_CHANGED, 0u);
}

TEST_F(context_test, binding_errors) {
    // Static, so that the lambdas below can reach it without a capture.
    static node fn;
    cell spec = words_block({"fa", "fb"});
    fn = _context::make_from_spec(&spec, true, false, _context::KIND_FUNCTION);
    EXPECT_EQ(_context::word_count(fn), 2);
    // The function context has no frame yet, so its words have no values to read or push. The next
    // two cases use context 0, where reading and setting raise different errors. In the last, the
    // word has a global slot that was never given a value.
    struct { void (*f)(); err expected; } cases[] = {
        {[] {
             cell w = *_context::word_at(fn, 1);
             _context::get_value(&w, fn);
         }, err::script_not_in_context},
        {[] { _context::push_value(fn, 0); }, err::script_not_defined},
        {[] {
             cell w = word_of("never-bound");
             _context::get_value(&w, 0);
         }, err::script_no_value},
        {[] {
             cell w = word_of("never-bound");
             cell v = int_cell(1);
             _context::set_in(&w, &v, 0, false);
         }, err::script_not_defined},
        {[] {
             cell w;
             word::make_global(symbol::make("ctx-unset-word"), &w);
             word::get(&w);
         }, err::script_no_value},
    };
    for (const auto& c : cases) {
        cell* top = stack::top();
        EXPECT_EQ(raised(c.f), c.expected);
        // The unwind may leave cells pushed by the failed call, so the top is put back before the
        // next case.
        stack::st.top = top;
    }

    // Inside a call the values are the frame's cells.
    cell ten = int_cell(10), twenty = int_cell(20);
    // args is the first of two adjacent cells, and a word's index counts from it: index 1 reads
    // args + 1, which holds 20.
    cell* args = stack::push(&ten);
    stack::push(&twenty);
    _context::set_frame(fn, args);
    cell w = *_context::word_at(fn, 1);
    EXPECT_EQ(integer_value(_context::get_value(&w, fn)), 20);
    // Cleared before the pop, since the context would otherwise keep pointing at stack cells that
    // no longer belong to the call.
    _context::set_frame(fn, nullptr);
    stack::pop(2);
}

TEST_F(context_test, binding_blocks) {
    node c = _context::make(4, false, true, 0, _context::KIND_OBJECT);
    cell spec = words_block({"bx:", "by:"});
    _context::collect_set_words(c, &spec);

    cell inner = words_block({"by", "bz", "self"});
    cell outer = words_block({"bx", "self"});
    block::append_copy(&outer, &inner);
    // Appending copies the cell but not the series behind it. Binding outer therefore reaches the
    // words of inner, and the block that now holds itself must not send bind_block round for ever.
    block::append_copy(&outer, &outer);  // contains itself
    _context::bind_block(&outer, c, true);

    cell* o = block::zs_abs_at(&outer, 0);
    EXPECT_EQ(word_context(&o[0]), c);
    EXPECT_EQ(word_index(&o[0]), 0);
    EXPECT_EQ(word_context(&o[1]), c);  // self, bound to the owner
    // With a context set, -1 no longer means unbound: it marks self, which has no slot and is read
    // from the owner cell.
    EXPECT_EQ(word_index(&o[1]), -1);
    cell* i = block::zs_abs_at(&inner, 0);
    EXPECT_EQ(word_context(&i[0]), c);
    EXPECT_EQ(word_index(&i[0]), 1);
    EXPECT_EQ(word_context(&i[1]), 0u);  // the context lacks bz: its binding stays

    // self evaluates to the owner cell.
    *_context::owner_cell(c) = int_cell(42);
    EXPECT_EQ(integer_value(_context::get_value(&o[1], c)), 42);

    // Without the self flag, self keeps its previous binding.
    cell other = words_block({"self"});
    _context::bind_block(&other, c, false);
    EXPECT_EQ(word_context(block::zs_abs_at(&other, 0)), 0u);
}

TEST_F(context_test, cloned_contexts_are_rebound) {
    node c = _context::make(2, false, true, 0, _context::KIND_OBJECT);
    cell spec = words_block({"k1:", "k2:", "k3:"});
    _context::collect_set_words(c, &spec);
    cell holder{TYPE_OBJECT, c, 0, 0};
    // clone redirects the holder to the copy as well as returning it, so the original is reachable
    // afterwards only through c.
    node copy = _context::clone(&holder, _context::KIND_OBJECT);
    EXPECT_NE(copy, c);
    EXPECT_EQ(object_context(&holder), copy);
    EXPECT_EQ(_context::word_count(copy), 3);
    // A copied word that kept the old context would read and write the original's values, so each
    // must name the copy.
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(word_context(_context::word_at(copy, i)), copy);
    EXPECT_EQ(word_context(_context::word_at(c, 0)), c);
    // Adding to the copy leaves the original alone.
    cell k4 = word_of("k4");
    // The copy's word list must be separate too: k4 becomes its fourth word, while the original
    // still has three and answers a negative index for it.
    _context::find_or_add(copy, &k4);
    EXPECT_EQ(_context::word_count(copy), 4);
    EXPECT_EQ(_context::word_count(c), 3);
    EXPECT_LT(_context::find_symbol(c, word_symbol(&k4), false), 0);
}

TEST_F(context_test, a_million_words_stay_found_across_growth) {
    test_support::in_child_process([] {
        constexpr int N = 1000000;
        // Starting with room for one word forces the context to grow again and again on the way to
        // a million.
        node c = _context::make(1, false, true, 0, _context::KIND_OBJECT);
        char name[32];
        std::vector<uint32_t> ids(N);
        for (int i = 0; i < N; i++) {
            std::snprintf(name, sizeof name, "cw%d", i);
            ids[size_t(i)] = symbol::make(name);
            cell w{TYPE_WORD, 0, ids[size_t(i)], uint32_t(-1)};
            // Each new word must get the next index. Bound words store that index, so growth must
            // not renumber the earlier ones.
            ASSERT_EQ(_context::find_or_add(c, &w), i);
        }
        EXPECT_EQ(_context::word_count(c), N);
        for (int i = 0; i < N; i += 3) ASSERT_EQ(_context::find_symbol(c, ids[size_t(i)], false), i);
        std::snprintf(name, sizeof name, "CW%d", 777);
        // The last argument chooses the comparison: true lets CW777 match cw777 at index 777,
        // false asks for the exact spelling, which was never added.
        EXPECT_EQ(_context::find_symbol(c, symbol::make(name), true), 777);
        EXPECT_LT(_context::find_symbol(c, symbol::make(name), false), 0);
    });
}

TEST_F(context_test, runtime_words_keep_their_spelling) {
    EXPECT_STREQ(symbol::c_text(word_symbol(words::global(words::W_PUT_ED))), "put-ed");
    EXPECT_STREQ(symbol::c_text(word_symbol(words::global(words::W_SWAPED))), "swaped");
    EXPECT_STREQ(symbol::c_text(word_symbol(words::global(words::W_OF_BAR))), "|");
    // Two entries of the symbol list may stand for one symbol, so comparing symbols cannot tell
    // these two apart.
    EXPECT_EQ(words::symbol(words::SYM_CODE), words::symbol(words::SYM_MONEY_CODE));
    EXPECT_EQ(type_of(words::refinements[words::R_PART]), uint32_t(TYPE_REFINEMENT));
    EXPECT_EQ(word_context(words::refinements[words::R_PART]), 0u);
    EXPECT_EQ(test_support::molded(*words::refinements[words::R_WITH]), "/with");
    EXPECT_EQ(test_support::molded(*words::issue_ooo), "#ooo");

    // append and Append: two symbols, one value slot.
    uint32_t append = symbol::make("append");
    uint32_t cap = symbol::make("Append");
    EXPECT_NE(append, cap);
    cell a, b;
    word::make_global(append, &a);
    word::make_global(cap, &b);
    EXPECT_EQ(word_index(&a), word_index(&b));
    EXPECT_EQ(word_index(words::global(words::W_APPEND)), word_index(&a));
}

TEST_F(context_test, names_and_bindings_survive_a_collection) {
    uint32_t id = symbol::make("gc-survivor");
    // Made after the lower-case spelling, this one becomes an alias that resolves to the first
    // symbol.
    uint32_t alias = symbol::make("GC-Survivor");
    cell w;
    word::make_global(id, &w);
    cell five = int_cell(5);
    word::set(&w, &five);
    collector::collect();
    EXPECT_EQ(symbol::make("gc-survivor"), id);
    EXPECT_EQ(symbol::resolve(alias), id);
    EXPECT_STREQ(symbol::c_text(id), "gc-survivor");
    cell again;
    word::make_global(alias, &again);
    // The value was set through the first spelling and is read through the alias, so both the link
    // between the symbols and the shared slot must have survived the collection.
    EXPECT_EQ(integer_value(word::value_cell(&again)), 5);
    EXPECT_EQ(test_support::formed(again), "GC-Survivor");
}
