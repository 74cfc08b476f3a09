// binary!: the builders of byte series that the codecs and the actions
// use.
#include <gtest/gtest.h>

#include "runtime/datatypes/series/binary.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// Builds one binary through successive edits, checks the bytes, then moves its head about. Offsets
// count from the buffer's start, not the head: with the head at 12, byte_at 12 still reads the
// last byte.
TEST(binary_api, byte_series_builders) {
    ensure_runtime();
    cell b;
    binary::make_at(&b, 0);
    EXPECT_EQ(type_of(&b), uint32_t(TYPE_BINARY));
    const uint8_t bytes[] = {1, 2, 3};
    binary::append_bytes(&b, bytes, 3);
    binary::insert_bytes(&b, 1, bytes, 2);                 // 01 01 02 02 03
    binary::overwrite_bytes(&b, 4, bytes, 3);              // 01 01 02 02 01 02 03
    binary::append_bytes(&b, binary::zs_head(&b) + 5, 2);  // from its own buffer
    binary::append_int32(0x01020304, &b);
    EXPECT_EQ(molded(b), "#{01010202010203020301020304}");
    EXPECT_EQ(binary::zs_length(&b), 13);
    binary::zs_skip(&b, 12);
    EXPECT_EQ(binary::byte_at(&b, 12), 4u);
    // Clearing starts at the head, so only the thirteenth byte goes.
    binary::zs_clear(&b);
    set_series_head(&b, 0);
    EXPECT_EQ(binary::zs_length(&b), 12);
    // A head past the tail gives length 0 and afterwards reads as 12, the tail.
    set_series_head(&b, 99);
    EXPECT_EQ(binary::zs_length(&b), 0);
    EXPECT_EQ(series_head(&b), 12);
}

}  // namespace
