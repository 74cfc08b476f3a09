/*
 * Tests case mapping at three levels: the sorted pair tables, the single code point functions, and
 * string::change_case on chars and strings. The pair tables serve as the reference for the faster
 * lookup, so their order and end points get a test of their own. The fixture brings up the runtime
 * first, because the string tests build series and raise errors.
 */
#include <gtest/gtest.h>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/unicode/case_map.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;
using namespace zef::case_folding;

namespace {

class case_map_test : public ::testing::Test {
protected:
    void SetUp() override { ensure_runtime(); }
};

}  // namespace

TEST_F(case_map_test, tables_hold_the_unicode_11_pairs_sorted) {
    struct table {
        const pair* pairs;
        uint32_t count, expected, first, last;
    } tables[] = {
        {bmp_upper, bmp_upper_count, 1250, 0x61, 0xFF5A},
        {bmp_lower, bmp_lower_count, 1158, 0x41, 0xFF3A},
        {astral_upper, astral_upper_count, 225, 0x10428, 0x1E943},
        {astral_lower, astral_lower_count, 225, 0x10400, 0x1E921},
    };
    for (const table& t : tables) {
        EXPECT_EQ(t.count, t.expected);
        EXPECT_EQ(t.pairs[0].from, t.first);
        EXPECT_EQ(t.pairs[t.count - 1].from, t.last);
        // Strictly ascending, so a duplicate source code point fails as well as a misplaced one.
        for (uint32_t i = 1; i < t.count; i++) ASSERT_LT(t.pairs[i - 1].from, t.pairs[i].from);
    }
}

// The two-level tables that the lookup reads agree with the pair tables
// at every code point up to FFFFh, mapped or not.
TEST_F(case_map_test, block_tables_agree_with_the_pairs_everywhere_in_the_bmp) {
    struct direction {
        const pair* pairs;
        uint32_t count;
        int to;
    } directions[] = {{bmp_upper, bmp_upper_count, TO_UPPER}, {bmp_lower, bmp_lower_count, TO_LOWER}};
    for (const direction& d : directions) {
        uint32_t next = 0;
        for (uint32_t cp = 0; cp <= 0xFFFF; cp++) {
            uint32_t expected = cp;
            // One cursor walks the pairs in step with cp, which works only because they are
            // sorted. At 60h nothing matches the first upper pair, so the code point must map to
            // itself; at 61h that pair is used and the cursor moves on.
            if (next < d.count && d.pairs[next].from == cp) expected = d.pairs[next++].to;
            ASSERT_EQ(map_char(cp, d.to), expected) << std::hex << cp;
        }
        // A pair out of order or above FFFFh would stop the cursor short of the count.
        EXPECT_EQ(next, d.count);
    }
}

TEST_F(case_map_test, mapping_of_single_code_points) {
    // 1C5h differs from both its upper and lower form, 130h has only a lower one, and 110000h,
    // past the last code point, comes back unchanged.
    struct row {
        uint32_t cp, upper, lower;
    } rows[] = {
        {0x61, 0x41, 0x61},       {0xDF, 0x53, 0xDF},       {0x131, 0x49, 0x131},
        {0x17F, 0x53, 0x17F},     {0xB5, 0x39C, 0xB5},      {0x1C5, 0x1C4, 0x1C6},
        {0x130, 0x130, 0x69},     {0x10D0, 0x1C90, 0x10D0}, {0xA7BB, 0xA7BB, 0xA7BB},
        {0x1E922, 0x1E900, 0x1E922}, {0x1E943, 0x1E921, 0x1E943}, {0x1E900, 0x1E900, 0x1E922},
        {0x110000, 0x110000, 0x110000}, {0x20000, 0x20000, 0x20000}, {0xFF, 0x178, 0xFF},
    };
    for (const row& r : rows) {
        EXPECT_EQ(to_upper(r.cp), r.upper) << std::hex << r.cp;
        EXPECT_EQ(to_lower(r.cp), r.lower) << std::hex << r.cp;
    }
    EXPECT_EQ(toggle('a'), uint32_t('A'));
    EXPECT_EQ(toggle('A'), uint32_t('a'));
}

TEST_F(case_map_test, change_case_of_strings_and_chars) {
    cell c{TYPE_CHAR, 0, 0xE9, 0};
    string::change_case(&c, nullptr, TO_UPPER);
    EXPECT_EQ(char_value(&c), 0xC9u);

    // ÿ upper-cases to Ÿ (178h), which a unit-1 buffer cannot hold.
    cell s = make_string("ab\xC3\xBF");
    ASSERT_EQ(unit_of(s), 1u);
    string::change_case(&s, nullptr, TO_UPPER);
    EXPECT_EQ(unit_of(s), 2u);
    EXPECT_EQ(utf8_of(s), "AB\xC5\xB8");

    cell t = make_string("hello");
    set_series_head(&t, 1);
    cell part{TYPE_INTEGER, 0, 100, 0};
    // Head 1 leaves the h alone, and a part of 100 is cut to the four characters that remain.
    string::change_case(&t, &part, TO_UPPER);
    set_series_head(&t, 0);
    EXPECT_EQ(utf8_of(t), "hELLO");

    cell u = make_string("abcd");
    cell two{TYPE_INTEGER, 0, 2, 0};
    string::change_case(&u, &two, TO_UPPER);
    EXPECT_EQ(utf8_of(u), "ABcd");
    // A series part of the same buffer counts up to its head.
    cell upto = u;
    set_series_head(&upto, 3);
    string::change_case(&u, &upto, TO_LOWER);
    EXPECT_EQ(utf8_of(u), "abcd");
    cell other = make_string("x");
    // A part from another series gives no position in u, so the call throws and leaves its error
    // id in last_error.
    EXPECT_THROW(string::change_case(&u, &other, TO_UPPER), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_refine_arg);
}
