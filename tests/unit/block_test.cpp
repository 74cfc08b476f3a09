/*
 * Exercises the block datatype action by action: making and molding, comparing, searching,
 * editing, copying and sorting. Each helper loads its operands from text, lays them out in a stack
 * frame, calls the function found for the action and copies the result out before the frame goes.
 * Edits are checked through the original cell, which shares its buffer with the copy in the frame.
 * The sort tests also swap in comparators through block::hooks; these, and the hook_ globals that
 * steer them, are shared state that has to be put back for later tests.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/mold.h"
#include "runtime/datatypes/series/block.h"
#include "tests/unit/block_support.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using namespace zef::test_support;

namespace {

template <typename Sig>
Sig entry(uint32_t action) {
    // Looked up for TYPE_BLOCK whatever series the caller passes; a missing entry is reported
    // here, before the call through the pointer.
    Sig f = datatype::implementation<Sig>(TYPE_BLOCK, action);
    EXPECT_NE(f, nullptr);
    return f;
}

// Tests that install a comparator of their own leave the runtime's in
// place for the tests after them.
class block_test : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::ensure_runtime();
        saved_comparator = block::hooks.compare_callback;
    }
    // The test framework runs this after a failed test too, so an early exit does not leak a
    // comparator.
    void TearDown() override { block::hooks.compare_callback = saved_comparator; }
    decltype(block::hooks.compare_callback) saved_comparator = nullptr;
};

// The first value of a block written in the test notation.
cell first_of(const char* text) {
    // The text must hold at least one value, as the cell at index 0 is read in any case.
    cell b = blk(text);
    return *block::zs_abs_at(&b, 0);
}

// Takes a plain function pointer, so the lambdas passed here cannot capture; tests that need to
// hand them a value use static variables. The id is preset to throw_break, which therefore means
// that nothing was raised.
err raised_by(void (*f)()) {
    last_error.id = err::throw_break;
    try {
        f();
    } catch (const unwind&) {
    }
    return last_error.id;
}

// ---- make, to, form, mold ----

cell make_from(cell spec, uint32_t type = TYPE_BLOCK) {
    // Argument 0 is the prototype slot, left as none; the spec goes in argument 1 and the wanted
    // datatype is passed as a number.
    frame f{NONE, spec};
    return *entry<action_sig::make>(ACT_MAKE)(f[0], f[1], int(type));
}

cell to_from(cell spec, uint32_t type = TYPE_BLOCK) {
    frame f{NONE, spec};
    return *entry<action_sig::make>(ACT_TO)(f[0], f[1], int(type));
}

}  // namespace

TEST_F(block_test, make_takes_a_capacity_or_copies_a_block) {
    struct row {
        cell spec;
        uint32_t capacity;
    };
    cell f27{TYPE_FLOAT, 0, 0, 0};
    cell_ops::set_double(&f27, 2.7);
    // Sizes are in bytes, 16 to a cell. Zero and negative capacities still get room for one cell,
    // and 2.7 is truncated to 2 cells, 32 bytes.
    const row rows[] = {{integer(0), 16}, {integer(-5), 16}, {f27, 32}, {integer(3), 48}};
    for (const row& r : rows) {
        cell b = make_from(r.spec);
        EXPECT_EQ(type_of(&b), TYPE_BLOCK);
        EXPECT_EQ(block::zs_length(&b), 0);
        EXPECT_EQ(series_buffer_of(&b)->size, r.capacity);
    }
    // Starting at index 1 shows that make copies from the series' position and not from its head.
    cell source = at(blk("1 [2] 3"), 1);
    cell p = make_from(source, TYPE_PAREN);
    EXPECT_EQ(type_of(&p), TYPE_PAREN);
    // Relabelled in a copy so that the text comes out in brackets; p keeps its paren type.
    cell q = p;
    q.header = TYPE_BLOCK;
    EXPECT_EQ(molded(q), "[[2] 3]");
    // Different nodes mean that later edits to one series do not reach the other.
    EXPECT_NE(series_node(&p), series_node(&source));

    // to wraps the integer as a value, where make would read it as a capacity.
    cell t = to_from(integer(42));
    EXPECT_EQ(molded(t), "[42]");
    cell text;
    string::make_at(&text, 16);
    string::append_text(&text, "a 1 [b]");
    EXPECT_EQ(molded(to_from(text)), "[a 1 [b]]");
    cell u = to_from(blk("1 2"), TYPE_PAREN);
    EXPECT_EQ(type_of(&u), TYPE_PAREN);
    EXPECT_EQ(block::zs_length(&u), 2);
}

TEST_F(block_test, make_refuses_what_it_cannot_make_from) {
    EXPECT_EQ(raised_by([] { make_from(cell{TYPE_LOGIC, 1, 0, 0}); }), err::script_bad_make_arg);
    cell huge{TYPE_FLOAT, 0, 0, 0};
    cell_ops::set_double(&huge, 3e9);
    // 3e9 is above 2147483647, the largest int32_t. It is held in a static because the lambda
    // cannot capture.
    static cell h;
    h = huge;
    EXPECT_EQ(raised_by([] { make_from(h); }), err::script_out_of_range);
}

TEST_F(block_test, form_separates_cells_and_flattens_nested_blocks) {
    // Form drops the inner brackets, while mold keeps them, down to the empty block.
    EXPECT_EQ(formed(blk("1 [2 3] none")), "1 2 3 none");
    EXPECT_EQ(formed(blk("")), "");
    EXPECT_EQ(molded(blk("1 [2 3] []")), "[1 [2 3] []]");
    // Molding starts at the index, so the 1 before it is not shown.
    EXPECT_EQ(molded(at(blk("1 2 3"), 1)), "[2 3]");
}

TEST_F(block_test, a_block_holding_itself_molds_and_forms_with_markers) {
    cell b = blk("");
    // The appended cell refers to the same series as b, so the block now contains itself and a
    // plain recursive walk would not end.
    block::append_copy(&b, &b);
    // Mold writes the outer brackets and puts the marker where the series comes up again inside
    // itself; form has no brackets to write.
    EXPECT_EQ(molded(b), "[[...]]");
    EXPECT_EQ(formed(b), "...");
    // The cycle stack is left empty: the next mold is an ordinary one.
    EXPECT_EQ(molded(blk("1")), "[1]");
}

TEST_F(block_test, comparison_is_cell_by_cell_and_the_equalities_want_equal_lengths) {
    auto cmp = entry<action_sig::compare>(ACT_COMPARE);
    cell a = blk("1 2"), b = blk("1 2 3"), c = blk("1 2.0");
    // For sorting, a block that is a prefix of the other comes first; for equality the differing
    // lengths alone settle it with 1.
    EXPECT_EQ(cmp(&a, &b, COMP_SORT), -1);
    EXPECT_EQ(cmp(&a, &b, COMP_EQUAL), 1);
    // 2 and 2.0 count as equal here, unlike in find, whose last case below keeps them apart.
    EXPECT_EQ(cmp(&a, &c, COMP_EQUAL), 0);
    cell p = blk("1 2", TYPE_PAREN);
    // Equal cells do not help when the datatypes differ: a block and a paren have no order at all
    // under COMP_EQUAL.
    EXPECT_EQ(cmp(&a, &p, COMP_EQUAL), COMPARE_NOT_COMPARABLE);
    cell self = blk("");
    block::append_copy(&self, &self);
    // Descending into the cells would meet the same pair again without end, so a result at all
    // shows that the cycle is handled.
    EXPECT_EQ(cmp(&self, &self, COMP_EQUAL), 0);
}

// ---- find and select ----

namespace {

// One find call: the series at an index, the value (a block, searched as
// a run unless only is set, or its first cell), the refinements, and the
// index expected (-1 for none).
struct find_case {
    const char* series;
    int32_t index;
    const char* value;
    bool single;
    int32_t expected = -1;
    int32_t part = 0, skip = 0;  // 0: not given
    bool only = false, last = false, reverse = false, tail = false, match = false;

    find_case(const char* s, int32_t i, const char* v, bool one)
        : series(s), index(i), value(v), single(one) {}
    // The setters return the case itself so that a table row reads as one chain. A row without
    // gives keeps -1 and expects none.
    find_case& gives(int32_t e) { expected = e; return *this; }
    find_case& with_part(int32_t n) { part = n; return *this; }
    find_case& with_skip(int32_t n) { skip = n; return *this; }
    find_case& with_only() { only = true; return *this; }
    find_case& with_last() { last = true; return *this; }
    find_case& with_reverse() { reverse = true; return *this; }
    find_case& with_tail() { tail = true; return *this; }
    find_case& with_match() { match = true; return *this; }
};

cell find_with(const find_case& c) {
    cell v = blk(c.value);
    if (c.single) v = *block::zs_abs_at(&v, 0);
    // Both numbers go on the stack in every case; whether a refinement counts as given is decided
    // below by passing the pointer or null.
    cell part = integer(c.part), skip = integer(c.skip);
    frame f{at(blk(c.series), c.index), v, part, skip};
    return *entry<action_sig::find>(ACT_FIND)(
        f[0], f[1],
        {.part = c.part ? f[2] : nullptr, .only = c.only, .skip = c.skip ? f[3] : nullptr,
         .last = c.last, .reverse = c.reverse, .tail = c.tail, .match = c.match});
}

}  // namespace

TEST_F(block_test, find_follows_its_refinements) {
    using fc = find_case;
    // Examples: with a skip of 2 the search looks at indexes 0 and 2, so the 2 at index 1 of 1 2
    // 10 20 is not a match. Reverse looks before the index: from 2 in 1 2 1 it passes over the
    // cell there and gives 0. Last works back from the tail but not past the index, so from index
    // 3 it finds nothing. Tail gives the place after the match: the run 1 2 found at 2 yields 4,
    // and a record of two found at 2 also yields 4.
    const find_case cases[] = {
        fc("1 2 3", 0, "2 3", false).gives(1),
        fc("1 [2 3]", 0, "[2 3]", true).with_only().gives(1),
        fc("1 2", 0, "", false),
        fc("1 2 3 4", 0, "#(integer!)", true).gives(0),
        fc("1 #(integer!) 3", 0, "#(integer!)", true).with_only().gives(1),
        fc("1 10 2 20", 0, "2", true).with_skip(2).gives(2),
        fc("1 2 10 20", 0, "2", true).with_skip(2),
        fc("1 2 1", 3, "1", true).with_reverse().gives(2),
        fc("1 2 1", 0, "1", true).with_last().gives(2),
        fc("1 2 1", 3, "1", true).with_last(),
        fc("1 2 1", 1, "1", true).with_last().gives(2),
        fc("1 2 1", 2, "1", true).with_reverse().gives(0),
        fc("1 2 3", 0, "2", true).with_tail().gives(2),
        fc("1 2 3", 0, "1", true).with_match().gives(0),
        fc("1 2 3", 0, "2", true).with_match(),
        fc("1 2 3", 0, "1 2", false).with_tail().with_match().gives(2),
        fc("1 2 3", 0, "3", true).with_part(2),
        fc("1 2 3", 0, "2", true).with_part(2).gives(1),
        fc("1 2 3", 0, "2 3", false).with_part(2),
        fc("1 2 3", 0, "2", true).with_part(-1),
        fc("1 2 1 2", 0, "1 2", false).with_last().gives(2),
        fc("1 2 1 2", 0, "1 2", false).with_last().with_tail().gives(4),
        fc("1 2 3", 3, "1", true),
        fc("", 0, "1", true).with_reverse(),
        fc("1 2 1 2", 4, "2", true).with_reverse().with_tail().gives(4),
        fc("5 6 7 8", 0, "6", true).with_part(3).with_last().gives(1),
        fc("1 10 2 20", 0, "2", true).with_skip(2).with_tail().gives(4),
        fc("1 2.0 3", 0, "2", true),  // find's equality keeps integer! and float! apart
    };
    int line = 0;
    // The line number in the messages counts the rows of the table from 0.
    for (const find_case& c : cases) {
        cell r = find_with(c);
        if (c.expected < 0) {
            EXPECT_EQ(type_of(&r), TYPE_NONE) << "case " << line;
        } else {
            EXPECT_EQ(type_of(&r), TYPE_BLOCK) << "case " << line;
            EXPECT_EQ(series_head(&r), c.expected) << "case " << line;
        }
        line++;
    }
}

TEST_F(block_test, find_checks_its_refinement_arguments) {
    EXPECT_EQ(raised_by([] {
                  // The frame is built by hand because find_case reads a skip of 0 as not given.
                  frame f{blk("1 2"), integer(1), integer(0)};
                  entry<action_sig::find>(ACT_FIND)(f[0], f[1], {.skip = f[2]});
              }),
              err::script_out_of_range);
    EXPECT_EQ(raised_by([] {
                  // A series given as part must be a position in the searched series itself; this
                  // one is a separate block.
                  frame f{blk("1 2"), integer(1), blk("1")};
                  entry<action_sig::find>(ACT_FIND)(f[0], f[1], {.part = f[2]});
              }),
              err::script_invalid_refine_arg);
}

TEST_F(block_test, find_with_a_part_position_stops_before_it) {
    cell s = blk("1 2 3 4");
    // The part position is index 2, so the search covers 1 and 2 and misses the 3 that stands
    // exactly there.
    frame f{s, integer(3), at(s, 2)};
    cell r = *entry<action_sig::find>(ACT_FIND)(f[0], f[1], {.part = f[2]});
    EXPECT_EQ(type_of(&r), TYPE_NONE);
}

namespace {

std::string select_in(const char* series, const char* value, bool single) {
    cell v = blk(value);
    if (single) v = *block::zs_abs_at(&v, 0);
    // The cells of both texts are fresh on each call, so the cases do not affect one another.
    frame f{blk(series), v};
    return molded(*entry<action_sig::select>(ACT_SELECT)(f[0], f[1], {}));
}

}  // namespace

TEST_F(block_test, select_gives_the_value_after_the_match) {
    EXPECT_EQ(select_in("1 10 2 20", "2", true), "20");
    // The match is the last cell, so no value follows it and the result is none.
    EXPECT_EQ(select_in("1 10 2", "2", true), "none");
    // For a run, the value selected is the one after the whole run, not the one after its first
    // cell.
    EXPECT_EQ(select_in("1 2 3 4", "1 2", false), "3");
    // A block value is searched as a run of its cells, here a lone 3, and the series holds 3 just
    // inside a nested block.
    EXPECT_EQ(select_in("1 [3] 4", "[3]", true), "none");
}

TEST_F(block_test, put_changes_the_value_after_the_key_or_appends_both) {
    cell b = blk("1 10");
    // Key 2 is absent, so key and value are both appended. The frame's copy of b shares its
    // buffer, which is why b shows the change.
    frame f{b, integer(2), integer(20)};
    auto put = entry<action_sig::put>(ACT_PUT);
    EXPECT_EQ(molded(*put(f[0], f[1], f[2], false)), "20");
    EXPECT_EQ(molded(b), "[1 10 2 20]");
    frame g{b, integer(1), integer(5)};
    put(g[0], g[1], g[2], false);
    EXPECT_EQ(molded(b), "[1 5 2 20]");
    // The key is found but nothing follows it, so put must add the value at the tail without
    // adding the key again.
    cell key_last = blk("7");
    frame h{key_last, integer(7), integer(8)};
    put(h[0], h[1], h[2], false);
    EXPECT_EQ(molded(key_last), "[7 8]");
}

TEST_F(block_test, paths_pick_by_index_and_select_by_value) {
    auto path = entry<action_sig::eval_path>(ACT_EVAL_PATH);
    cell b = blk("1 10 2 20");
    frame f{b, integer(2), integer(99)};
    // An integer picks by position: 2 gives the second value, 10, although the value 2 is itself a
    // key in the block.
    EXPECT_EQ(molded(*path(f[0], f[1], nullptr, nullptr, nullptr, nullptr, 0, false, false, false,
                           false)),
              "10");
    cell lookup = blk("20 30");
    lookup = *block::zs_abs_at(&lookup, 0);
    // The key is the integer 20, which stands in the block as a value, yet as a position it is
    // beyond the tail, so the answer is none.
    frame g{b, lookup};
    EXPECT_EQ(molded(*path(g[0], g[1], nullptr, nullptr, nullptr, nullptr, 0, false, false, false,
                           false)),
              "none");
    frame h{b, integer(2), integer(99)};
    cell two = integer(2);
    frame k{b, two, integer(77)};
    // Passing a cell in the third place turns the path from reading into setting, so position 2
    // becomes 77.
    path(k[0], k[1], k[2], nullptr, nullptr, nullptr, 0, false, false, false, false);
    EXPECT_EQ(molded(b), "[1 77 2 20]");
    EXPECT_EQ(raised_by([] {
                  cell s = blk("1 2");
                  // The key does not occur in the block. Setting through a path then raises an
                  // error, where put would have appended the pair.
                  frame m{s, blk("true"), integer(0)};
                  // blk yields a block, so its first cell takes the block's place as argument 1.
                  cell key = *block::zs_abs_at(stack::arg(1), 0);
                  *stack::arg(1) = key;
                  entry<action_sig::eval_path>(ACT_EVAL_PATH)(m[0], m[1], m[2], m[0], nullptr,
                                                              nullptr, 0, false, false, false,
                                                              false);
              }),
              err::script_bad_path_set);
}

// ---- append, insert, change, swap, trim, take, copy ----

namespace {

// A part of -1 means not given and a dup of 1 means a single copy. Append and insert differ both
// in the action looked up and in the last flag passed to it.
cell insert_into(cell series, cell value, bool append, int32_t part = -1, bool only = false,
                 int32_t dup = 1) {
    frame f{series, value};
    auto fn = entry<action_sig::append>(append ? ACT_APPEND : ACT_INSERT);
    return *fn(f[0], f[1], part, only, dup, append);
}

cell change_in(cell series, cell value, int32_t part = -1, bool only = false, int32_t dup = 1) {
    frame f{series, value};
    return *entry<action_sig::change>(ACT_CHANGE)(f[0], f[1], part, only, dup);
}

}  // namespace

TEST_F(block_test, append_inserts_runs_or_single_values_at_the_tail) {
    struct row {
        const char* series;
        const char* value;
        bool single;
        int32_t part;
        bool only;
        int32_t dup;
        const char* expected;
    };
    // Part limits how many cells of the value are used, 2 of the 3 in 2 3 4, and a part of 7 is
    // cut to the two there are. Dup repeats the whole run, not each cell: 2 3 2 3 2 3. Only adds
    // the block as a single nested value.
    const row rows[] = {
        {"1", "2 3", false, -1, false, 1, "[1 2 3]"},
        {"1", "2 3", false, -1, true, 1, "[1 [2 3]]"},
        {"1", "9", true, -1, false, 3, "[1 9 9 9]"},
        {"1", "2 3 4", false, 2, false, 1, "[1 2 3]"},
        {"1", "2 3", false, -1, false, 3, "[1 2 3 2 3 2 3]"},
        {"1", "", false, -1, false, 1, "[1]"},
        {"1", "2 3", false, 7, false, 1, "[1 2 3]"},
        {"", "2", true, -1, false, 9, "[2 2 2 2 2 2 2 2 2]"},
    };
    for (const row& r : rows) {
        cell value = blk(r.value);
        if (r.single) value = *block::zs_abs_at(&value, 0);
        cell s = blk(r.series);
        cell result = insert_into(s, value, true, r.part, r.only, r.dup);
        EXPECT_EQ(molded(result), r.expected) << r.series << " + " << r.value;
        // Append answers with the series at its original index, unlike insert below.
        EXPECT_EQ(series_head(&result), 0);
    }
}

TEST_F(block_test, insert_returns_the_series_past_what_it_inserted) {
    cell s = blk("1 2");
    // The 9 goes in at index 0 and the result stands at 1, so molding it shows the old cells;
    // whole shows the series from its head.
    cell r = insert_into(s, integer(9), false);
    EXPECT_EQ(molded(r), "[1 2]");
    EXPECT_EQ(whole(r), "[9 1 2]");

    cell t = blk("1");
    cell empty = blk("");
    // An empty value inserts nothing, so the returned index stays where it was.
    cell r2 = insert_into(at(t, 1), empty, false);
    EXPECT_EQ(series_head(&r2), 1);
    EXPECT_EQ(whole(r2), "[1]");

    cell u = blk("1 2 3");
    cell r3 = insert_into(at(u, 1), blk("7 8"), false, -1, false, 2);
    // Two copies of a run of two cells from index 1 end at 1 + 2 * 2 = 5.
    EXPECT_EQ(series_head(&r3), 5);
    EXPECT_EQ(whole(r3), "[1 7 8 7 8 2 3]");

    cell past = blk("1 2");
    // Index 9 lies beyond the tail and is brought back to 2, so the 3 lands there and the result
    // stands at 3.
    cell r4 = insert_into(at(past, 9), integer(3), false);
    EXPECT_EQ(whole(r4), "[1 2 3]");
    EXPECT_EQ(series_head(&r4), 3);
}

TEST_F(block_test, a_series_inserted_into_itself_is_read_as_it_was) {
    cell b = blk("1 2 3");
    // Making room moves 2 and 3 up, so the source must be taken as it was before the move: 1, then
    // 1 2 3, then the old 2 3.
    insert_into(at(b, 1), b, false);
    EXPECT_EQ(whole(b), "[1 1 2 3 2 3]");
    cell c = blk("1 2 3");
    insert_into(c, c, true);
    EXPECT_EQ(whole(c), "[1 2 3 1 2 3]");
    cell d = blk("1 2 3");
    // The inserted run is 2 3, which straddles the insertion point at index 2; it goes in twice
    // between the 2 and the 3.
    insert_into(at(d, 2), at(d, 1), false, -1, false, 2);
    EXPECT_EQ(whole(d), "[1 2 2 3 2 3 3]");
}

TEST_F(block_test, change_overwrites_and_returns_past_what_it_wrote) {
    struct row {
        const char* series;
        int32_t index;
        const char* value;
        bool single;
        int32_t part;
        int32_t dup;
        const char* expected;
        int32_t next;
    };
    // Without a part, change overwrites as many cells as it writes: 9 twice replaces 1 and 2. With
    // a part, that many cells go whatever the length of the value, so 8 9 for one cell makes the
    // series grow and an empty value removes the cell. The next index is the start plus the cells
    // written: 1 + 2 = 3 for 8 9 at index 1.
    const row rows[] = {
        {"1 2 3", 0, "9", true, -1, 1, "[9 2 3]", 1},
        {"1 2 3", 0, "8 9", false, 3, 1, "[8 9]", 2},
        {"1", 0, "7 8 9", false, -1, 1, "[7 8 9]", 3},
        {"1 2 3", 1, "", false, 1, 1, "[1 3]", 1},
        {"1 2 3", 0, "9", true, -1, 2, "[9 9 3]", 2},
        {"1 2 3 4 5", 1, "8 9", false, 1, 1, "[1 8 9 3 4 5]", 3},
        {"1 2 3", 3, "9", true, -1, 1, "[1 2 3 9]", 4},
    };
    for (const row& r : rows) {
        cell value = blk(r.value);
        if (r.single) value = *block::zs_abs_at(&value, 0);
        cell result = change_in(at(blk(r.series), r.index), value, r.part, false, r.dup);
        EXPECT_EQ(whole(result), r.expected) << r.series;
        EXPECT_EQ(series_head(&result), r.next) << r.series;
    }
}

TEST_F(block_test, change_with_a_run_of_the_series_itself) {
    cell b = blk("1 2 3 4 5");
    // Two cells give way to three that are read from the very region being shifted, so the old 3 4
    // 5 must be written before the old 4 5.
    change_in(at(b, 1), at(b, 2), 2);  // b c replaced by c d e
    EXPECT_EQ(whole(b), "[1 3 4 5 4 5]");
    cell c = blk("1 2 3");
    // Copying cell by cell from the head would read what it had just written and give 1 1 1 1.
    change_in(at(c, 1), c);
    EXPECT_EQ(whole(c), "[1 1 2 3]");
}

TEST_F(block_test, swap_exchanges_the_first_cells) {
    auto swap = entry<action_sig::two>(ACT_SWAP);
    cell a = blk("1 2"), b = blk("3 4");
    frame f{a, b};
    swap(f[0], f[1]);
    EXPECT_EQ(molded(a), "[3 2]");
    EXPECT_EQ(molded(b), "[1 4]");
    cell c = blk("1"), d = blk("2");
    // c stands at its tail and has no cell to exchange, so both series are left alone and no error
    // is raised.
    frame g{at(c, 1), d};
    swap(g[0], g[1]);
    EXPECT_EQ(molded(c), "[1]");
    EXPECT_EQ(molded(d), "[2]");
    EXPECT_EQ(raised_by([] {
                  frame h{blk("1"), integer(3)};
                  entry<action_sig::two>(ACT_SWAP)(stack::arg(0), stack::arg(1));
              }),
              err::script_invalid_arg);
}

TEST_F(block_test, trim_removes_the_none_values) {
    // Single, paired and trailing none values are mixed, so a removal that skips the cell after a
    // removed one would leave one behind.
    cell b = blk("1 #(none) 2 #(none) #(none) 3 #(none)");
    frame f{b};
    entry<action_sig::trim>(ACT_TRIM)(f[0], false, false, false, false, false, nullptr);
    EXPECT_EQ(molded(b), "[1 2 3]");
    cell c = blk("#(none) 1 #(none)");
    // Trimming starts at the index, so the none before it stays.
    frame g{at(c, 1)};
    entry<action_sig::trim>(ACT_TRIM)(g[0], false, false, false, false, false, nullptr);
    EXPECT_EQ(whole(c), "[none 1]");
}

TEST_F(block_test, take_gives_a_single_value_or_a_block) {
    auto take = entry<action_sig::take>(ACT_TAKE);
    cell b = blk("1 2 3");
    {
        frame f{b};
        // Without a part the value itself comes back; the cases with a part give a block, even for
        // a single cell.
        EXPECT_EQ(molded(*take(f[0], nullptr, false, false)), "1");
    }
    EXPECT_EQ(molded(b), "[2 3]");
    {
        frame f{b};
        // The last flag takes from the tail, and the index of the series does not matter to which
        // cell goes.
        EXPECT_EQ(molded(*take(f[0], nullptr, false, true)), "3");
    }
    cell c = blk("1 2 3");
    {
        frame f{c, integer(2)};
        EXPECT_EQ(molded(*take(f[0], f[1], false, false)), "[1 2]");
    }
    cell d = blk("[1 2] 3");
    cell inner = *block::zs_abs_at(&d, 0);
    {
        frame f{d, integer(1)};
        // The deep flag makes take copy the nested block, so the taken value does not share a node
        // with the one that stood in the series.
        cell r = *take(f[0], f[1], true, false);
        EXPECT_EQ(molded(r), "[[1 2]]");
        EXPECT_NE(series_node(block::zs_abs_at(&r, 0)), series_node(&inner));
    }
    cell e = blk("");
    frame f{e};
    // Taking from an empty series is not an error and gives none.
    EXPECT_EQ(molded(*take(f[0], nullptr, false, false)), "none");
}

TEST_F(block_test, copy_deep_copies_nested_blocks_and_refuses_cycles) {
    auto copy = entry<action_sig::copy>(ACT_COPY);
    cell b = blk("1 [2 [3]]");
    frame f{b, NONE};
    cell r = *copy(f[0], f[1], nullptr, true, nullptr);
    EXPECT_EQ(molded(r), "[1 [2 [3]]]");
    cell inner = *block::zs_abs_at(&b, 1);
    // Deep copying gives the nested block a node of its own; the shallow copy below still shares
    // it with the source.
    EXPECT_NE(series_node(block::zs_abs_at(&r, 1)), series_node(&inner));

    frame g{b, NONE};
    cell shallow = *copy(g[0], g[1], nullptr, false, nullptr);
    EXPECT_EQ(series_node(block::zs_abs_at(&shallow, 1)), series_node(&inner));

    EXPECT_EQ(raised_by([] {
                  cell self = blk("1");
                  // The block holds itself, so a deep copy could never finish; it must raise an
                  // error instead.
                  block::append_copy(&self, &self);
                  frame h{self, NONE};
                  entry<action_sig::copy>(ACT_COPY)(h[0], h[1], nullptr, true, nullptr);
              }),
              err::internal_no_cycle);
    // A node left on the cycle stack after the deep copy would make a later walk over b take it
    // for a cycle.
    EXPECT_FALSE(mold::cycle_find(series_node(&b)));
}

// ---- sort ----

namespace {

struct sort_args {
    bool case_ = false;
    int32_t skip = 0;
    // Optional, because none is itself a comparator worth testing: given but invalid is different
    // from not given.
    std::optional<cell> compare = std::nullopt;
    int32_t part = 0;
    bool has_part = false;
    bool all = false, reverse = false, stable = false;
};

cell sort_block(cell series, const sort_args& a) {
    frame f{series, integer(a.skip), a.compare.value_or(NONE), integer(a.part)};
    // Series and refinement values always take the same four slots; a null pointer marks the
    // refinements that are not given.
    return *entry<action_sig::sort>(ACT_SORT)(f[0], a.case_, a.skip ? f[1] : nullptr,
                                              a.compare ? f[2] : nullptr,
                                              a.has_part ? f[3] : nullptr, a.all, a.reverse,
                                              a.stable);
}

int hook_calls = 0;
// 0 means compare the operands for real, 5 stands for a fixed answer of 0, and another value is
// answered as it is.
int hook_answer = 0;
bool hook_moves_buffers = false;

// A stand-in for a user function [a b] [a > b] (or one answering a fixed
// integer) that counts its calls.
void test_comparator(const cell*, const cell* first, const cell* second, cell* result) {
    hook_calls++;
    // The operands are read before anything may collect, as a real
    // function call pushes them first.
    bool greater = cell_ops::get_int(first) > cell_ops::get_int(second);
    if (hook_moves_buffers) {
        // Let the collector compact, then move every buffer the sort
        // reads and poison the old place: a raw pointer kept across the
        // call reads garbage.
        collector::collect();
        // Walks the cells on the stack and moves the buffers of the block types among them; a
        // buffer reached just through a nested cell stays where it is.
        cell* series = stack::st.bottom + 1;
        for (; series < stack::st.top; series++) {
            if (!block::block_type_q(type_of(series))) continue;
            memory::series_buffer* old = series_buffer_of(series);
            // Address and length are noted before the move, as the old place must still be known
            // afterwards to be overwritten.
            uint8_t* old_data = old->head_ptr();
            uint32_t used = old->used();
            memory::expand_copy(old, int64_t(old->size));
            std::memset(old_data, 0xEE, used);
        }
    }
    if (hook_answer) {
        *result = integer(hook_answer == 5 ? 0 : hook_answer);
        return;
    }
    *result = cell{TYPE_LOGIC, greater ? 1u : 0u, 0, 0};
}

}  // namespace

TEST_F(block_test, sort_orders_by_the_datatypes_compare) {
    EXPECT_EQ(molded(sort_block(blk("3 1 2"), {})), "[1 2 3]");
    EXPECT_EQ(molded(sort_block(blk("3 1 2"), {.reverse = true})), "[3 2 1]");
    // Pairs the compare actions cannot order go by datatype id; numbers
    // compare by value.
    EXPECT_EQ(molded(sort_block(blk("#(integer!) 2 #(true) 1.5 #(none)"), {})),
              "[integer! none true 1.5 2]");
    // With a skip of 2 the records 20 2 and 10 1 are ordered by their first cells and move as
    // units.
    EXPECT_EQ(molded(sort_block(blk("20 2 10 1"), {.skip = 2})), "[10 1 20 2]");
    // The integer comparator names the column to sort by, counted from 1. The second cells, 1 and
    // 2, are already in order, so nothing moves even though 20 precedes 10.
    EXPECT_EQ(molded(sort_block(blk("20 1 10 2"), {.skip = 2, .compare = integer(2)})),
              "[20 1 10 2]");
    // With all, later cells break ties: both records that start with 2 are ordered by 7 and 9.
    EXPECT_EQ(molded(sort_block(blk("2 9 1 8 2 7"), {.skip = 2, .all = true})),
              "[1 8 2 7 2 9]");
    cell s = blk("5 4 3 2 1");
    // Two cells from index 2, the 3 and 2, are sorted and the rest stays.
    sort_block(at(s, 2), {.part = 2, .has_part = true});
    EXPECT_EQ(whole(s), "[5 4 2 3 1]");
    cell t = blk("5 4 3 2 1");
    // A negative part reaches back from the index: the cells at 1 and 2, 4 and 3, are sorted, not
    // the 2 at the index itself.
    sort_block(at(t, 3), {.part = -2, .has_part = true});
    EXPECT_EQ(whole(t), "[5 3 4 2 1]");
}

TEST_F(block_test, stable_sort_keeps_equal_keys_in_their_order) {
    // Records 10 1 and 30 1 tie on their second cell and keep their order behind 20 0.
    EXPECT_EQ(molded(sort_block(blk("10 1 20 0 30 1"),
                                {.skip = 2, .compare = integer(2), .stable = true})),
              "[20 0 10 1 30 1]");
    // 1.0 and 1 are equal for sorting but mold differently, which makes a change in their order
    // visible.
    EXPECT_EQ(molded(sort_block(blk("1.0 1 0 1.0 1"), {.stable = true})), "[0 1.0 1 1.0 1]");
}

TEST_F(block_test, sort_checks_its_refinements) {
    struct row {
        sort_args args;
        err expected;
    };
    // The series has three cells, so a skip of 2 does not divide it evenly. An integer comparator
    // needs records to index into, so it is refused without a skip; with records of three, column
    // 4 is out of range. Choosing one column also conflicts with all, which compares whole
    // records.
    const row rows[] = {
        {{.skip = 2}, err::script_invalid_refine_arg},
        {{.all = true}, err::script_bad_refines},
        {{.compare = integer(1)}, err::script_bad_refines},
        {{.skip = 3, .compare = integer(4)}, err::script_out_of_range},
        {{.skip = 3, .compare = integer(1), .all = true}, err::script_bad_refines},
        {{.compare = NONE}, err::script_invalid_refine_arg},
    };
    // Static, since the lambda that runs the sort cannot capture the row.
    static sort_args current;
    for (const row& r : rows) {
        current = r.args;
        EXPECT_EQ(raised_by([] { sort_block(blk("1 2 3"), current); }), r.expected);
    }
    // The refinement is named in the error.
    current = sort_args{.compare = NONE};
    raised_by([] { sort_block(blk("1 2 3"), current); });
    EXPECT_EQ(molded(last_error.args[0]), "/compare");
    current = sort_args{.skip = 2};
    raised_by([] { sort_block(blk("1 2 3"), current); });
    EXPECT_EQ(molded(last_error.args[0]), "/skip");
}

TEST_F(block_test, user_comparators_run_through_the_callback) {
    block::hooks.compare_callback = test_comparator;
    // A bare header is enough, because test_comparator ignores the function cell it receives.
    const cell function{TYPE_FUNCTION, 0, 0, 0};
    hook_answer = 0;
    // A true answer to a > b puts the first operand first, so the order is descending until
    // reverse turns it round.
    EXPECT_EQ(molded(sort_block(blk("1 3 2"), {.compare = function})), "[3 2 1]");
    EXPECT_EQ(molded(sort_block(blk("1 3 2"), {.compare = function, .reverse = true})),
              "[1 2 3]");

    // A comparator answering 0 for every pair of ten elements is called 9
    // times, stable or not.
    hook_answer = 0;
    for (bool stable : {false, true}) {
        hook_calls = 0;
        // 5 is the code that makes the comparator answer the integer 0.
        hook_answer = 5;
        sort_block(blk("4 4 4 4 4 4 4 4 4 4"), {.compare = function, .stable = stable});
        EXPECT_EQ(hook_calls, 9);
    }
    // The hook variables outlive the test, so the default comparison is restored for whoever uses
    // them next.
    hook_answer = 0;
}

TEST_F(block_test, a_user_comparator_may_move_the_buffers) {
    block::hooks.compare_callback = test_comparator;
    hook_answer = 0;
    hook_moves_buffers = true;
    const cell function{TYPE_FUNCTION, 0, 0, 0};
    for (bool stable : {false, true}) {
        cell b = blk("5 9 1 7 3 8 2 6 4 0 15 11 13 12 14 10 19 17 18 16 25 21 23 22 24 20 29 27 "
                     "28 26");
        cell sorted{TYPE_NONE, 0, 0, 0};
        // Catching the unwind turns an error into a reported failure and lets the test run on to
        // the line that resets hook_moves_buffers.
        try {
            // The comparator sorts descending and reverse turns that into the ascending order
            // expected below.
            sorted = sort_block(b, {.compare = function, .reverse = true, .stable = stable});
        } catch (const unwind&) {
            ADD_FAILURE() << "error " << uint32_t(last_error.id);
        }
        EXPECT_EQ(molded(sorted),
                  "[0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 "
                  "28 29]");
    }
    // Whole records reach the function through the scratch blocks, which
    // the collector keeps and may move too.
    static bool records_in_order;
    block::hooks.compare_callback = [](const cell*, const cell* first, const cell* second,
                                 cell* result) {
        records_in_order = records_in_order && block::zs_length(first) == 2 &&
                           block::zs_length(second) == 2;
        // The keys are copied out first, so the operands test_comparator gets do not point into
        // the record blocks, whose buffers it may move.
        cell a = *block::zs_abs_at(first, 0), b = *block::zs_abs_at(second, 0);
        test_comparator(nullptr, &a, &b, result);
    };
    records_in_order = true;
    cell records = blk("3 a 1 b 2 c 5 d 4 e 9 f 7 g 8 h 6 i 0 j");
    cell sorted = sort_block(records, {.skip = 2, .compare = function, .all = true,
                                       .reverse = true, .stable = true});
    EXPECT_TRUE(records_in_order);
    // The letters show that each record moved whole, since every key keeps the letter it was
    // written with.
    EXPECT_EQ(molded(sorted), "[0 j 1 b 2 c 3 a 4 e 5 d 6 i 7 g 8 h 9 f]");
    // Put back so that later sorts through test_comparator do not move buffers.
    hook_moves_buffers = false;
}

TEST_F(block_test, a_user_comparator_that_shrinks_the_series_stops_the_sort) {
    block::hooks.compare_callback = [](const cell*, const cell*, const cell*, cell* result) {
        // Argument 0 is the series because sort_block pushes it first. Clearing it between
        // comparisons leaves the sort with positions past the tail, which it must notice and
        // report.
        block::zs_clear(stack::arg(0));  // the series being sorted
        *result = integer(1);
    };
    for (bool stable : {false, true}) {
        static bool use_stable;
        use_stable = stable;
        EXPECT_EQ(raised_by([] {
                      sort_block(blk("3 1 2"),
                                 {.compare = cell{TYPE_FUNCTION, 0, 0, 0}, .stable = use_stable});
                  }),
                  err::script_past_end);
    }
}

TEST_F(block_test, a_user_comparator_receives_whole_records_with_all) {
    static int record_length = 0;
    block::hooks.compare_callback = [](const cell*, const cell* first, const cell*, cell* result) {
        // The operand arrives as a block holding the whole record of two cells, not as its first
        // cell.
        record_length = block::zs_length(first);
        *result = integer(-1);
    };
    const cell function{TYPE_FUNCTION, 0, 0, 0};
    sort_block(blk("1 2 3 4"), {.skip = 2, .compare = function, .all = true});
    EXPECT_EQ(record_length, 2);
    // With no callback installed, a function comparator has to raise an error rather than be
    // called through null.
    block::hooks.compare_callback = nullptr;
    EXPECT_EQ(raised_by([] {
                  sort_block(blk("1 2"), {.compare = cell{TYPE_FUNCTION, 0, 0, 0}});
              }),
              err::internal_not_done);
}

// ---- the edge cases with words and strings ----

TEST_F(block_test, word_cases_of_find_select_put_and_paths) {
    cell run = find_with(find_case("a b c", 0, "b c", false));
    EXPECT_EQ(series_head(&run), 1);
    // The lit-word 'b finds the plain word b at index 2, so words match across word types here.
    cell record = find_with(find_case("a 1 b 2", 0, "'b", true).with_skip(2));
    EXPECT_EQ(series_head(&record), 2);
    // b stands at index 1, which is not the start of a record of two, so it does not count.
    cell misaligned = find_with(find_case("a b 1 2", 0, "'b", true).with_skip(2));
    EXPECT_EQ(type_of(&misaligned), TYPE_NONE);
    EXPECT_EQ(select_in("a 1 b 2", "b", true), "2");
    EXPECT_EQ(select_in("a b c d", "a b", false), "c");

    cell b = blk("a 1");
    frame f{b, first_of("b"), integer(2)};
    entry<action_sig::put>(ACT_PUT)(f[0], f[1], f[2], false);
    EXPECT_EQ(molded(b), "[a 1 b 2]");

    // b/x selects the value after the word x, whatever its letter case.
    auto path = entry<action_sig::eval_path>(ACT_EVAL_PATH);
    cell p = blk("a 1 X 2");
    frame g{p, first_of("x")};
    EXPECT_EQ(molded(*path(g[0], g[1], nullptr, nullptr, nullptr, nullptr, 0, false, false, false,
                           false)),
              "2");
    // The first of the flags asks for exact letter case, and x then no longer matches X.
    EXPECT_EQ(molded(*path(g[0], g[1], nullptr, nullptr, nullptr, nullptr, 0, true, false, false,
                           false)),
              "none");
}

TEST_F(block_test, word_cases_of_sort) {
    // x and z tie on 1 and stay in that order; y moves ahead with its 0.
    EXPECT_EQ(molded(sort_block(blk("x 1 y 0 z 1"),
                                {.skip = 2, .compare = integer(2), .stable = true})),
              "[y 0 x 1 z 1]");
    EXPECT_EQ(molded(sort_block(blk("b 2 a 1"), {.skip = 2})), "[a 1 b 2]");
    // Column 2 is already ascending, so b stays ahead of a; sorting by the words would have
    // swapped them.
    EXPECT_EQ(molded(sort_block(blk("b 1 a 2"), {.skip = 2, .compare = integer(2)})),
              "[b 1 a 2]");
    // A string, a float, an integer and a word: the numbers by value, the
    // rest by datatype id (string! 7, integer! 11, word! 15).
    EXPECT_EQ(molded(sort_block(blk("b \"s\" 2 1.5"), {})), "[\"s\" 1.5 2 b]");
}
