/*
 * Pins char_width to 0, 1 or 2 cells for sample code points, and the two range tables to their
 * lengths.
 */
#include <gtest/gtest.h>

#include "runtime/platform/char_width.h"

using zef::unicode::char_width;

TEST(char_width_test, cells_per_code_point) {
    // Some rows sit on both sides of a range's end: 3FFFDh is still 2 wide, 3FFFEh is 1.
    struct {
        int32_t cp;
        int32_t width;
    } cases[] = {
        {0x0000, 0}, {0x0009, 1}, {0x007F, 1}, {0x0085, 1}, {0x00A0, 1}, {0x0041, 1},
        {0x0301, 0}, {0x200B, 1}, {0x4E2D, 2}, {0xFF21, 2}, {0x1F600, 2},
        {0x1160, 0}, {0xAC00, 2}, {0x1FAE8, 1}, {0x302A, 0}, {0x3099, 0},
        {0x2B739, 2}, {0x3FFFD, 2}, {0x3FFFE, 1}, {0xE01EF, 0}, {0xE01F0, 1}, {0x10FFFF, 1},
    };
    for (auto c : cases) EXPECT_EQ(char_width(c.cp), c.width) << std::hex << c.cp;
}

TEST(char_width_test, the_tables_have_their_sizes) {
    EXPECT_EQ(zef::unicode::zero_width_ranges_length, 678u);
    EXPECT_EQ(zef::unicode::wide_ranges_length, 244u);
}
