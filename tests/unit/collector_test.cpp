#include <gtest/gtest.h>

#include <string>

#include "runtime/base/actions.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/text/string.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;

namespace {

std::string text_of(const cell* s) {
    memory::series_buffer* b = series_buffer_of(s);
    std::string out;
    for (uint32_t i = 0; i < b->length(); i++) out += char(string::char_at(b, i));
    return out;
}

// A block kept alive by the root block. The root block stays in place only
// while it has room; the many values earlier tests of the process keep
// there can outgrow it, and a collection may then slide it. Its cell is
// found again by index at every use.
class rooted {
public:
    explicit rooted(int32_t capacity) : index_(uint32_t(series_buffer_of(&root_cell)->length())) {
        block::make_in(&root_cell, capacity);
    }
    operator cell*() const { return block::zs_abs_at(&root_cell, index_); }
    cell* operator->() const { return *this; }
    cell& operator*() const { return *static_cast<cell*>(*this); }

private:
    uint32_t index_;
};

void append_string(cell* list, const std::string& text) {
    cell s;
    string::make_at(&s, uint32_t(text.size()) + 1);
    string::append_text(&s, text.c_str());
    block::append_copy(list, &s);
}

uint32_t series_frame_count() {
    uint32_t n = 0;
    for (memory::series_frame* f = memory::mem.first_series_frame; f; f = f->next) n++;
    return n;
}

class collector_test : public ::testing::Test {
protected:
    void SetUp() override { zef::test_support::ensure_runtime(); }
};

}  // namespace

TEST_F(collector_test, unreachable_series_give_their_nodes_back_and_live_ones_keep_their_data) {
    rooted keep(4);
    append_string(keep, "kept");
    cell lost;
    string::make_at(&lost, 8);
    node lost_node = series_node(&lost);
    collector::collect();
    EXPECT_TRUE(memory::node_free_q(lost_node));
    EXPECT_EQ(text_of(block::zs_head(keep)), "kept");
}

TEST_F(collector_test, cycles_and_deep_nesting_mark_without_recursion) {
    rooted self(2);
    block::append_copy(self, self);  // a block that holds itself
    rooted outer(1);
    cell inner = *outer;
    for (int i = 0; i < 1000000; i++) {
        cell next;
        block::make_at(&next, 1);
        block::append_copy(&next, &inner);
        inner = next;
    }
    block::append_copy(outer, &inner);
    collector::collect();
    // Still a chain: walk it back down.
    cell* c = block::zs_head(outer);
    int depth = 0;
    while ((c->header & TYPE_MASK) == TYPE_BLOCK && block::zs_length(c) == 1 && depth <= 1000001) {
        c = block::zs_head(c);
        depth++;
        if (series_node(c) == series_node(outer)) break;
    }
    EXPECT_GE(depth, 1000000);
    // The root block keeps the chain for the rest of the process otherwise,
    // and every later collection would walk its million blocks.
    block::zs_clear(outer);
}

TEST_F(collector_test, string_side_buffers_live_as_long_as_the_string) {
    rooted keep(1);
    append_string(keep, "text");
    cell side;
    string::make_at(&side, 8);
    set_string_side(block::zs_head(keep), series_node(&side));
    collector::collect();
    EXPECT_FALSE(memory::node_free_q(series_node(&side)));
}

TEST_F(collector_test, guards_and_the_argument_stack_are_roots) {
    cell guarded;
    string::make_at(&guarded, 8);
    string::append_text(&guarded, "guarded");
    cell* pushed = string::push_new(8);
    string::append_text(pushed, "pushed");
    {
        collector::root_guard guard(&guarded);
        collector::collect();
        EXPECT_EQ(text_of(&guarded), "guarded");
    }
    EXPECT_EQ(text_of(stack::last_pushed()), "pushed");
    stack::pop(1);
}

TEST_F(collector_test, compaction_slides_live_buffers_down_and_releases_emptied_frames) {
    rooted keep(16);
    // Enough garbage for several frames, with a few survivors in between.
    for (int i = 0; i < 60000; i++) {
        cell junk;
        string::make_at(&junk, 100);
        if (i % 10000 == 0) append_string(keep, "survivor " + std::to_string(i));
    }
    uint32_t before = series_frame_count();
    collector::collect();
    EXPECT_LT(series_frame_count(), before);
    cell* s = block::zs_head(keep);
    for (int i = 0; i < 6; i++) EXPECT_EQ(text_of(s + i), "survivor " + std::to_string(i * 10000));
}

TEST_F(collector_test, sparse_stable_node_frames_are_evacuated_and_handles_follow) {
    rooted keep(40000);
    for (int i = 0; i < 40000; i++) append_string(keep, std::to_string(i));
    // Keep every tenth string: every frame is left far below half full.
    rooted sparse(4000);
    cell* all = block::zs_head(keep);
    for (int i = 0; i < 40000; i += 10) block::append_copy(sparse, all + i);
    block::zs_clear(keep);
    uint32_t moved_before = collector::gc.nodes_cycles;
    for (int i = 0; i < 8; i++) collector::collect();
    EXPECT_GT(collector::gc.nodes_cycles, moved_before);
    cell* s = block::zs_head(sparse);
    for (int i = 0; i < 4000; i++) {
        // Each string's node must map to a live buffer of a node frame.
        node n = series_node(s + i);
        ASSERT_EQ(uintptr_t(memory::node_table[n]) & 7, 0u) << "string " << i;
        ASSERT_NE(memory::frame_of_node(n), nullptr) << "string " << i;
        ASSERT_EQ(text_of(s + i), std::to_string(i * 10));
    }
}

TEST_F(collector_test, hash_tables_survive_collections_that_move_nodes) {
    // A hash! block of integers with its table kept in the value's word 3.
    rooted h(64);
    for (uint32_t i = 0; i < 50; i++) {
        cell n{TYPE_INTEGER, 0, i, 0};
        block::append_copy(h, &n);
    }
    h->header = (h->header & ~TYPE_MASK) | TYPE_HASH;
    set_hash_table(h, hashtable::make_table(50, h, hashtable::KIND_HASH, 0));
    hashtable::index_series(hash_table(h), 0, 1);
    // Garbage around it, so that frames empty and nodes move.
    rooted filler(30000);
    for (int i = 0; i < 30000; i++) append_string(filler, "x");
    block::zs_clear(filler);
    for (int i = 0; i < 8; i++) collector::collect();
    for (uint32_t i = 0; i < 50; i++) {
        cell key{TYPE_INTEGER, 0, i, 0};
        cell* found = hashtable::find_key(hash_table(h), &key, 0, 1, COMP_EQUAL, false, false);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(uint32_t(integer_value(found)), i);
    }
}
