/*
 * Checks the state start-up leaves behind: which series open the root block, which action-table
 * entries a type shares with its parent, and the flags that tell start-up is still in progress.
 * Each test calls ensure_runtime first, because what it reads are runtime globals that have to be
 * set up before any check.
 */
#include <gtest/gtest.h>

#include "runtime/base/init.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;

TEST(init_test, the_root_block_starts_with_both_stacks_and_the_symbol_block) {
    zef::test_support::ensure_runtime();
    cell* first = series_buffer_of(&root_cell)->cells();
    EXPECT_EQ(series_node(first), collector::gc.argument_stack);
    EXPECT_EQ(series_node(first + 1), collector::gc.call_stack);
    EXPECT_EQ(series_node(first + 2), symbol::sym.block);
}

TEST(init_test, children_inherit_what_their_parents_registered) {
    zef::test_support::ensure_runtime();
    // paren! takes block!'s entries, block! series!'s, email! string!'s.
    for (uint32_t action : {ACT_AT, ACT_SKIP, ACT_FIND}) {
        // The action part of the index is less one: the entry for action n of a type sits at type
        // * ROW + n - 1.
        EXPECT_EQ(datatype::action_table[TYPE_PAREN * datatype::ROW + action - 1],
                  datatype::action_table[TYPE_BLOCK * datatype::ROW + action - 1]);
    }
    EXPECT_EQ(datatype::action_table[TYPE_BLOCK * datatype::ROW + ACT_HEAD - 1],
              datatype::action_table[TYPE_SERIES * datatype::ROW + ACT_HEAD - 1]);
    EXPECT_NE(datatype::action_table[TYPE_EMAIL * datatype::ROW + ACT_TAIL - 1], nullptr);
}

TEST(init_test, the_collector_stays_off_through_start_up) {
    zef::test_support::ensure_runtime();
    EXPECT_FALSE(collector::gc.active);
    EXPECT_TRUE(runtime::rt.start_up);
}
