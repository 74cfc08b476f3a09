/*
 * Compares the figures given by `stats` with totals worked out by walking the memory manager's own
 * lists. One request fills a block with three nested lists, for node frames, series frames and big
 * buffers, followed by two integers; the other returns the bytes in use as a number.
 */
#include <gtest/gtest.h>

#include "runtime/base/memory.h"
#include "runtime/core/block.h"
#include "runtime/core/memory_stats.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using namespace zef::memory;

namespace {

class memory_stats_test : public ::testing::Test {
protected:
    void SetUp() override { zef::test_support::ensure_runtime(); }
};

int32_t int_at(cell* b, int i) { return cell_ops::get_int(block::zs_head(b) + i); }

}  // namespace

TEST_F(memory_stats_test, the_info_block_describes_every_frame) {
    cell* info = block::make_in(&root_cell, 5);
    EXPECT_EQ(stats(info, STATS_FILL_BLOCK), 0.0);
    ASSERT_EQ(block::zs_length(info), 5);
    cell* nodes = block::zs_head(info);
    cell* series = nodes + 1;
    cell* bigs = nodes + 2;

    int frames = 0;
    for (node_frame* f = mem.first_node_frame; f; f = f->next) frames++;
    ASSERT_EQ(block::zs_length(nodes), frames);
    cell* first = block::zs_head(nodes);
    EXPECT_TRUE(cell_ops::new_line_q(first));
    EXPECT_EQ(int_at(first, 2), int32_t(NODES_PER_FRAME));
    // The first two figures split the frame's nodes between them, so together they make up its
    // capacity.
    EXPECT_EQ(int_at(first, 0) + int_at(first, 1), int32_t(NODES_PER_FRAME));

    // The first frame made has 1 MiB of data, later ones 2 MiB; the list is
    // in address order, so sizes are checked as a set.
    cell* entry = block::zs_head(series);
    for (int32_t i = 0; i < block::zs_length(series); i++) {
        int32_t area = int_at(entry + i, 2);
        EXPECT_TRUE(area == int32_t(FIRST_SERIES_FRAME_SIZE) || area == int32_t(MAX_SERIES_FRAME_SIZE));
        EXPECT_EQ(int_at(entry + i, 0) + int_at(entry + i, 1), area);
    }

    int bigs_now = 0;
    for (big_block* b = mem.first_big; b; b = b->next) bigs_now++;
    EXPECT_EQ(block::zs_length(bigs), bigs_now);
    EXPECT_EQ(int_at(info, 4), int32_t(mem.tracked));
    EXPECT_GT(int_at(info, 3), int_at(info, 4));
}

TEST_F(memory_stats_test, bytes_in_use_sum_the_frames_and_never_collect) {
    double expected = 0;
    for (node_frame* f = mem.first_node_frame; f; f = f->next) expected += f->in_use * double(NODE_SIZE);
    // Takes in everything below the frame's free pointer, including buffers that are no longer in
    // use.
    for (series_frame* f = mem.first_series_frame; f; f = f->next) expected += double(f->free - f->data_start());
    for (big_block* b = mem.first_big; b; b = b->next) expected += b->buffer()->size + BUFFER_OVERHEAD;
    // Exact comparison of doubles works because these are sums of whole numbers far below 2^53.
    // The total was taken before the call, so a collection inside `stats` could change the answer.
    EXPECT_EQ(stats(nullptr, STATS_BYTES_IN_USE), expected);
}

TEST(memory_figure_test, figures_past_the_integer_range_become_floats) {
    cell c;
    // The largest 32-bit signed integer still fits; one more has to become a float, which holds it
    // exactly.
    make_figure(&c, 2147483647.0);
    EXPECT_EQ(c.header & TYPE_MASK, uint32_t(TYPE_INTEGER));
    make_figure(&c, 2147483648.0);
    EXPECT_EQ(c.header & TYPE_MASK, uint32_t(TYPE_FLOAT));
    EXPECT_EQ(cell_ops::get_double(&c), 2147483648.0);
}
