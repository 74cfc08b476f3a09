/*
 * Runs the set operations on blocks, parens and hashes and checks the cells, datatype and index of
 * the results. Operands are laid out in a stack frame, since set_operation takes its two series
 * from the argument stack and leaves the result in argument 0. The last test edits one hash
 * through several block actions in turn, each step starting from the cells the previous one left,
 * and uses find to see whether the table still agrees with them.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/datatypes/series/block.h"
#include "tests/unit/block_support.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class block_sets_test : public ::testing::Test {
protected:
    void SetUp() override { test_support::ensure_runtime(); }
};

// A hash! over the block's cells, its table in word 3.
cell as_hash(cell b) {
    // The copy refers to the same cells as b; what changes is the header and the table built from
    // those cells.
    cell h = b;
    h.header = TYPE_HASH;
    set_hash_table(&h, hashtable::make_table(block::zs_length(&b), &b, hashtable::KIND_HASH, 0));
    return h;
}

// Relabels its own copy of the cell, so the expected texts can be written in plain brackets
// whatever the series' datatype.
std::string as_block_text(cell v) {
    v.header = TYPE_BLOCK;
    return molded(v);
}

// A skip of 0 means the refinement is not given and passes a null pointer, so a real /skip of 0
// cannot be tested through here.
cell set_op(int op, cell a, cell b = NONE, bool case_ = false, int32_t skip = 0) {
    frame f{a, b, integer(skip)};
    block::set_operation(case_, skip ? f[2] : nullptr, op);
    // The cell is copied out before the frame's destructor takes the arguments down.
    return *f[0];
}

template <typename Sig>
Sig entry(uint32_t action) {
    return datatype::implementation<Sig>(TYPE_BLOCK, action);
}

}  // namespace

TEST_F(block_sets_test, the_five_operations) {
    struct row {
        int op;
        const char* a;
        const char* b;
        bool case_;
        int32_t skip;
        const char* expected;
    };
    // With a skip of 2 the cells form records compared by their first cell: in 1 10 2 20 1 30 the
    // record 1 30 goes because key 1 was seen, though 30 is new.
    const row rows[] = {
        {OP_UNIQUE, "1 2 1 3 2", "", false, 0, "[1 2 3]"},
        {OP_UNIQUE, "", "", false, 0, "[]"},
        {OP_UNION, "1 2", "2 3", false, 0, "[1 2 3]"},
        {OP_UNION, "1 1", "", false, 0, "[1]"},
        {OP_INTERSECT, "1 2 3", "2 3 4", false, 0, "[2 3]"},
        {OP_EXCLUDE, "1 2 3", "2", false, 0, "[1 3]"},
        {OP_DIFFERENCE, "1 2 3", "2 3 4", false, 0, "[1 4]"},
        {OP_UNIQUE, "1 10 2 20 1 30", "", false, 2, "[1 10 2 20]"},
        {OP_UNION, "[1] [2]", "[1]", false, 0, "[[1] [2]]"},
        {OP_INTERSECT, "[1] 2 [3]", "[3] [1]", false, 0, "[[1] [3]]"},
        {OP_EXCLUDE, "1 10 2 20 3 30", "2 99", false, 2, "[1 10 3 30]"},
        {OP_UNIQUE, "1 2 1", "", true, 0, "[1 2]"},
        {OP_UNIQUE, "a b a c b", "", false, 0, "[a b c]"},
        {OP_UNIQUE, "a A", "", false, 0, "[a]"},
        {OP_UNIQUE, "a A", "", true, 0, "[a A]"},
        {OP_UNIQUE, "a 1 b 2 a 3", "", false, 2, "[a 1 b 2]"},
        {OP_UNION, "a b", "b c", false, 0, "[a b c]"},
        {OP_INTERSECT, "a b c", "b c d", false, 0, "[b c]"},
        {OP_EXCLUDE, "a b c", "b", false, 0, "[a c]"},
        {OP_DIFFERENCE, "a b c", "b c d", false, 0, "[a d]"},
    };
    for (const row& r : rows) {
        cell result = set_op(r.op, blk(r.a), blk(r.b), r.case_, r.skip);
        EXPECT_EQ(type_of(&result), TYPE_BLOCK);
        EXPECT_EQ(molded(result), r.expected) << r.op << " " << r.a << " / " << r.b;
    }
}

TEST_F(block_sets_test, the_result_keeps_the_first_datatype_from_the_index) {
    // The operand starts at index 1, so the 5 is left out and 1 2 1 reduces to 1 2.
    cell p = at(blk("5 1 2 1", TYPE_PAREN), 1);
    cell r = set_op(OP_UNIQUE, p);
    EXPECT_EQ(type_of(&r), TYPE_PAREN);
    EXPECT_EQ(series_head(&r), 0);
    EXPECT_EQ(as_block_text(r), "[1 2]");
}

TEST_F(block_sets_test, a_hash_operand_gives_a_hash_whose_lookups_work) {
    cell r = set_op(OP_INTERSECT, as_hash(blk("1 2 3 4")), blk("4 2 9"));
    ASSERT_EQ(type_of(&r), TYPE_HASH);
    EXPECT_EQ(as_block_text(r), "[2 4]");
    frame f{r, integer(4)};
    cell found = *entry<action_sig::find>(ACT_FIND)(f[0], f[1], {});
    // 4 stood at index 3 of the operand and stands at 1 in the result, so a table carried over
    // unchanged would give the wrong place.
    EXPECT_EQ(series_head(&found), 1);
    // A hash as the second operand is enough to make the result a hash.
    cell u = set_op(OP_UNION, blk("1"), as_hash(blk("2")));
    EXPECT_EQ(type_of(&u), TYPE_HASH);
    cell q = set_op(OP_UNIQUE, blk("1 1"));
    EXPECT_EQ(type_of(&q), TYPE_BLOCK);
}

TEST_F(block_sets_test, skip_must_be_a_positive_integer) {
    for (cell bad : {integer(0), integer(-2), NONE}) {
        // Reset on each round, or the id left by the previous bad value would pass the check.
        last_error.id = err::throw_break;
        try {
            frame f{blk("1 2"), NONE, bad};
            block::set_operation(false, f[2], OP_UNIQUE);
        } catch (const unwind&) {
        }
        EXPECT_EQ(last_error.id, err::script_invalid_refine_arg);
    }
}

// The block actions keep a hash!'s table in step with its cells.
TEST_F(block_sets_test, hash_tables_follow_inserts_changes_and_swaps) {
    // The frames below hold copies of this cell that share its series, so edits made through them
    // show in h.
    cell h = as_hash(blk("1 2 3"));
    // The index find gives, -1 for none.
    auto find_in = [](cell series, int32_t n, bool last = false) {
        frame f{series, integer(n)};
        cell r = *entry<action_sig::find>(ACT_FIND)(f[0], f[1], {.last = last});
        return type_of(&r) == TYPE_NONE ? -1 : series_head(&r);
    };
    {
        frame f{at(h, 1), integer(7)};
        // Two copies of 7 go in at index 1, which moves the 3 from index 2 to 4.
        entry<action_sig::append>(ACT_INSERT)(f[0], f[1], -1, false, 2, false);
    }
    EXPECT_EQ(as_block_text(h), "[1 7 7 2 3]");
    EXPECT_EQ(find_in(h, 3), 4);
    EXPECT_EQ(find_in(h, 7, true), 2);
    {
        frame f{h, integer(9)};
        // The part of 2 replaces 1 and 7 with a single 9, so the cells behind them move down by
        // one.
        entry<action_sig::change>(ACT_CHANGE)(f[0], f[1], 2, false, 1);
    }
    EXPECT_EQ(as_block_text(h), "[9 7 2 3]");
    EXPECT_EQ(find_in(h, 1), -1);
    cell other = as_hash(blk("5"));
    {
        frame f{at(h, 3), other};
        entry<action_sig::two>(ACT_SWAP)(f[0], f[1]);
    }
    EXPECT_EQ(find_in(h, 5), 3);
    EXPECT_EQ(find_in(other, 3), 0);
    {
        frame f{h, integer(7), integer(8)};
        // The 2 after key 7 is overwritten by 8, so the table must drop the one and learn the
        // other.
        entry<action_sig::put>(ACT_PUT)(f[0], f[1], f[2], false);
    }
    EXPECT_EQ(as_block_text(h), "[9 7 8 5]");
    EXPECT_EQ(find_in(h, 8), 2);
    EXPECT_EQ(find_in(h, 2), -1);
}
