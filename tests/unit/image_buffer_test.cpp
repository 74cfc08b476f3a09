// The pixel buffers as the codecs and the GUI reach them, past the
// language: the address a lock hands out, how long it stays good, and when
// the collector gives the pixels back.
#include <gtest/gtest.h>

#include "runtime/base/unwind.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/series/image.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;

namespace {

class image_buffer_test : public ::testing::Test {
protected:
    // Images earlier cases dropped are given back first, so that the
    // counts each case reads are its own.
    void SetUp() override {
        test_support::ensure_runtime();
        collector::collect();
    }
};

cell make_image(uint32_t width, uint32_t height) {
    cell c;
    image::init_image(&c, OS_image::make_image(width, height, {}), width, height);
    return c;
}

uint32_t pixel_at(const cell* img, int64_t offset) {
    cell t;
    image::pixel_tuple(img, offset, &t);
    return image::tuple_to_pixel(&t);
}

}  // namespace

TEST_F(image_buffer_test, acquire_hands_out_rows_of_pixels_that_pick_then_reads) {
    cell img = make_image(3, 2);
    collector::root_guard keep(&img);
    OS_image::lock lock;
    uint32_t* p = image::acquire_buffer(&img, &lock);
    uint32_t stride = 0;
    EXPECT_EQ(OS_image::get_data(lock, &stride), p);
    EXPECT_EQ(stride, 12u);
    EXPECT_EQ(p[5], 0xFFFFFFFFu);  // opaque white
    p[4] = 0x80102030u;            // row 1, column 1
    image::release_buffer(&img, lock, true);
    EXPECT_EQ(pixel_at(&img, 4), 0x80102030u);
    EXPECT_EQ(OS_image::store_of(image::node_of(&img))->locks, 0u);
    EXPECT_TRUE(OS_image::record_of(image::node_of(&img))->flags & OS_image::FLAG_CHANGED);
}

TEST_F(image_buffer_test, a_locked_image_keeps_its_pixels_after_its_value_is_gone) {
    uint32_t before = OS_image::images.stores;
    cell img = make_image(100, 100);
    OS_image::lock lock;
    uint32_t* p = image::acquire_buffer(&img, &lock);
    img = cell{TYPE_NONE, 0, 0, 0};  // nothing reaches the node now
    collector::collect();
    EXPECT_EQ(OS_image::images.stores, before + 1);
    EXPECT_TRUE(lock.held->orphaned);
    p[9999] = 1;  // still ours
    OS_image::unlock_bitmap(lock);
    EXPECT_EQ(OS_image::images.stores, before);
}

TEST_F(image_buffer_test, an_unlocked_image_gives_its_pixels_back_at_the_next_collection) {
    uint32_t before = OS_image::images.stores;
    uint64_t live = OS_image::images.live_bytes;
    {
        cell kept = make_image(300, 300);  // mapped on its own
        collector::root_guard keep(&kept);
        make_image(2, 2);                  // dropped at once
        EXPECT_EQ(OS_image::images.stores, before + 2);
        collector::collect();
        EXPECT_EQ(OS_image::images.stores, before + 1);
        EXPECT_EQ(pixel_at(&kept, 89999), 0xFFFFFFFFu);
    }
    collector::collect();
    EXPECT_EQ(OS_image::images.stores, before);
    EXPECT_EQ(OS_image::images.live_bytes, live);
}

// A node that something else marks first (a table keyed on nodes, as the
// owners' table is) keeps its pixels when its image cell is scanned later.
node marked_early = 0;
void mark_early() {
    if (marked_early) collector::mark_node(&marked_early);
}

TEST_F(image_buffer_test, a_node_marked_before_its_image_keeps_its_pixels) {
    static bool installed = (collector::add_root_marker(mark_early), true);
    (void)installed;
    cell img = make_image(2, 2);
    collector::root_guard keep(&img);  // scanned after every root marker
    marked_early = image::node_of(&img);
    collector::collect();
    marked_early = 0;
    ASSERT_NE(OS_image::store_of(image::node_of(&img)), nullptr);
    EXPECT_EQ(pixel_at(&img, 3), 0xFFFFFFFFu);
}

// The bytes made since the last collection count toward the next one.
TEST_F(image_buffer_test, making_images_makes_a_collection_due) {
    EXPECT_FALSE(memory::mem.collection_due);
    uint64_t made = 0;
    while (made < OS_image::MIN_BUDGET) {
        make_image(512, 512);
        made += 512 * 512 * 4;
    }
    EXPECT_TRUE(memory::mem.collection_due);
    collector::collect();
}

TEST_F(image_buffer_test, an_empty_image_has_no_buffer_to_acquire) {
    cell img = make_image(0, 5);
    OS_image::lock lock;
    EXPECT_THROW(image::acquire_buffer(&img, &lock), unwind);
}

TEST_F(image_buffer_test, a_snapshot_copies_rows_of_any_stride_and_store_call_drops_the_locks) {
    const uint32_t rows[] = {1, 2, 0xDEAD, 3, 4, 0xBEEF};
    cell* before = stack::top();
    cell* img = image::make_from_buffer(rows, 2, 2, 12);
    EXPECT_EQ(image::width_of(img), 2u);
    EXPECT_EQ(image::height_of(img), 2u);
    EXPECT_EQ(pixel_at(img, 2), 3u);
    EXPECT_EQ(pixel_at(img, 3), 4u);
    OS_image::lock a, b;
    image::acquire_buffer(img, &a);
    image::acquire_buffer(img, &b);
    image::store_call(img);
    EXPECT_EQ(a.held->locks, 0u);
    stack::pop(uint32_t(stack::top() - before));
}

// Each target pixel takes the source pixel under its centre.
TEST_F(image_buffer_test, resize_takes_the_nearest_pixel) {
    const uint32_t source[] = {1, 2, 3, 4, 5, 6};  // 3x2
    cell* before = stack::top();
    cell* img = image::make_from_buffer(source, 3, 2, 12);
    cell wide, narrow;
    image::init_image(&wide, OS_image::resize(image::node_of(img), 6, 1));
    image::init_image(&narrow, OS_image::resize(image::node_of(img), 1, 4));
    const uint32_t wide_row[] = {4, 4, 5, 5, 6, 6};  // the centre row falls on row 1
    for (int i = 0; i < 6; i++) EXPECT_EQ(pixel_at(&wide, i), wide_row[i]) << i;
    const uint32_t column[] = {2, 2, 5, 5};
    for (int i = 0; i < 4; i++) EXPECT_EQ(pixel_at(&narrow, i), column[i]) << i;
    EXPECT_EQ(OS_image::resize(image::node_of(img), 0, 3), 0u);
    stack::pop(uint32_t(stack::top() - before));
}
