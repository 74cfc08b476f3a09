/*
 * Checks the rules of the allocator: how sizes are rounded, which flags are set, where big buffers
 * begin, and how buffers grow. A node is a stable handle and `buffer` finds the data it has at the
 * moment. Growth can put another buffer behind the same node, so the tests look it up again after
 * a call that may grow it.
 */
#include <gtest/gtest.h>

#include "runtime/base/memory.h"
#include "runtime/base/series.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using namespace zef::memory;

class memory_test : public ::testing::Test {
protected:
    void SetUp() override { zef::test_support::ensure_runtime(); }
};

TEST_F(memory_test, empty_requests_still_get_sixteen_bytes) {
    EXPECT_EQ(buffer(alloc_bytes(0))->size, 16u);
    series_buffer* s = buffer(alloc_string(0, 4));
    EXPECT_EQ(s->size, 16u);
    EXPECT_EQ(s->unit(), 4u);
}

TEST_F(memory_test, sizes_round_up_to_sixteen_and_set_the_allocation_bits) {
    series_buffer* b = buffer(alloc_series(3, 1, 0));
    EXPECT_EQ(b->size, 16u);
    EXPECT_TRUE(b->flags & FLAG_IN_USE);
    EXPECT_TRUE(b->flags & FLAG_ALLOCATED);
    EXPECT_EQ(b->used(), 0u);
}

TEST_F(memory_test, big_threshold_lies_at_two_mebibytes_with_the_header) {
    series_buffer* below = buffer(alloc_bytes(MAX_SERIES_FRAME_SIZE - BUFFER_OVERHEAD - 16));
    EXPECT_FALSE(below->flags & FLAG_BIG);
    // The data and its header now come to exactly the frame size, which already counts as big; 16
    // bytes less does not.
    series_buffer* at = buffer(alloc_bytes(MAX_SERIES_FRAME_SIZE - BUFFER_OVERHEAD));
    EXPECT_TRUE(at->flags & FLAG_BIG);
}

TEST_F(memory_test, head_in_the_middle) {
    series_buffer* b = buffer(alloc_series(64, 1, HEAD_MIDDLE));
    EXPECT_EQ(b->size, 64u);
    // Half of 64: head and tail both start at 32, so the buffer is empty with room on either side.
    EXPECT_EQ(b->offset, 32u);
    EXPECT_EQ(b->tail, 32u);
    EXPECT_TRUE(b->flags & FLAG_MIDDLE);
    EXPECT_TRUE(b->flags & FLAG_ALLOCATED);
}

TEST_F(memory_test, expand_keeps_the_node_and_retires_the_old_buffer) {
    node n = alloc_bytes(16);
    series_buffer* old = buffer(n);
    for (int i = 0; i < 10; i++) old->data()[i] = uint8_t(i + 1);
    old->tail = 10;
    // With 0 as the requested size the buffer doubles, from 16 to 32 bytes.
    series_buffer* grown = expand_copy(old, 0);
    EXPECT_EQ(buffer(n), grown);
    EXPECT_EQ(grown->size, 32u);
    EXPECT_EQ(grown->tail, 10u);
    for (int i = 0; i < 10; i++) EXPECT_EQ(grown->data()[i], i + 1);
    // The buffer may also have grown in place, and then there is no old one to check.
    if (old != grown) {
        EXPECT_FALSE(old->flags & FLAG_IN_USE);
        EXPECT_EQ(old->owner, 0u);
    }
}

TEST_F(memory_test, reserve_tail_grows_to_twice_the_request_past_capacity) {
    node n = alloc_bytes(16);
    series_buffer* b = buffer(n);
    reserve_tail(b, 100);
    // 100 does not fit in 16, so twice that is asked for, and 200 rounds up to 208, the next
    // multiple of 16.
    EXPECT_EQ(b->size, 208u);
    EXPECT_EQ(b->tail, 100u);
    // The caller's `b` has to follow the move, or it would still point at the old buffer.
    EXPECT_EQ(buffer(n), b);
}

TEST_F(memory_test, appended_slots_double_a_full_cell_buffer) {
    node n = alloc_cells(1);
    series_buffer* b = buffer(n);
    cell_ops::alloc_tail(b);
    EXPECT_EQ(buffer(n)->size, 16u);
    // The single 16-byte cell is taken by the first call, so this one doubles the buffer.
    cell_ops::alloc_tail(buffer(n));
    EXPECT_EQ(buffer(n)->size, 32u);
    EXPECT_EQ(buffer(n)->length(), 2u);
    EXPECT_EQ(buffer(n)->cells()[1].header & 0xFFu, uint32_t(TYPE_UNSET));
}

TEST_F(memory_test, freed_nodes_are_reused) {
    node a = alloc_node();
    free_node(a);
    EXPECT_TRUE(node_free_q(a));
    EXPECT_EQ(alloc_node(), a);
}

TEST_F(memory_test, oversized_requests_are_refused_not_wrapped) {
    // The request is 2^44 bytes; cut down to 32 bits it would be 0 and would look like a valid
    // small allocation.
    EXPECT_ANY_THROW(alloc_series(int64_t(1) << 40, 16, 0));
}

TEST(cell_test, set_type_keeps_the_new_line_flag) {
    cell c{};
    c.header = TYPE_INTEGER | FLAG_NEW_LINE;
    cell_ops::set_type(&c, TYPE_FLOAT);
    EXPECT_TRUE(cell_ops::new_line_q(&c));
    EXPECT_EQ(c.header & 0xFFu, uint32_t(TYPE_FLOAT));
}
