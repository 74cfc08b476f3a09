// Text series where scripts cannot look: the unit width a write leaves,
// and what the owner of a string hears before and after each change, run
// against the state that start-up leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/series/series.h"
#include "tests/boot/boot_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

uint32_t unit_of_global(const char* name) { return series_buffer_of(global_value(name))->unit(); }

// Appending a single code point widens a unit-1 text from 80h on; a text
// makes the target as wide as its own buffer.
TEST(string_units, after_writes) {
    struct row {
        const char* source;
        uint32_t unit;
    };
    const row rows[] = {
        {"s: append copy \"a\" #\"^(E9)\"", 2},
        {"s: append copy \"a\" \"^(E9)\"", 1},
        {"s: append copy \"a\" #\"^(1F600)\"", 4},
        {"s: insert copy \"a\" #\"^(E9)\"", 2},
        {"s: change copy \"abc\" #\"^(E9)\"", 2},
        {"s: change copy \"abc\" \"^(E9)\"", 1},
        {"s: insert next copy \"abc\" \"^(0100)\"", 2},
        {"s: append copy \"a\" [#\"^(E9)\"]", 2},
        {"s: insert copy \"a\" [#\"^(2200)\"]", 2},
        {"s: trim copy \"  x  \"", 1},
        // A write that must grow the buffer widens it in the same pass.
        {"s: copy \"\" loop 300 [append s \"abcdefgh\"] insert skip s 1000 \"^(2200)\"", 2},
    };
    for (const row& r : rows) {
        run(r.source);
        EXPECT_EQ(unit_of_global("s"), r.unit) << r.source;
    }
}

// What the owner of a string hears: the action's word before the change
// and its past tense after, with the series read again in between.
struct heard {
    series::change word;
    int32_t index;
    int32_t part;
};
std::vector<heard> reports;
void (*before_hook)(cell*) = nullptr;

bool recording_owner(cell* value, series::change word, const cell*, int32_t index, int32_t part) {
    reports.push_back({word, index, part});
    if (before_hook && reports.size() == 1) before_hook(value);
    return true;
}

class owned_string_test : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = series::hooks.owner_check;
        series::hooks.owner_check = recording_owner;
    }
    void TearDown() override {
        series::hooks.owner_check = saved_;
        before_hook = nullptr;
    }
    // Runs the setup, marks s as owned, then runs the change.
    std::string changed(const char* setup, const char* change) {
        run(setup);
        series_buffer_of(global_value("s"))->flags |= memory::FLAG_OWNED;
        reports.clear();
        return run(change);
    }
    decltype(series::hooks.owner_check) saved_;
};

TEST_F(owned_string_test, each_change_is_told_before_and_after) {
    using series::change;
    struct row {
        const char* change;
        const char* shown;
        std::vector<heard> expected;
    };
    const row rows[] = {
        {"append s \"de\"", "\"abcde\"", {{change::append, 3, -1}, {change::appended, 3, 1}}},
        {"append/part s \"de\" 1", "\"abcd\"", {{change::append, 3, 1}, {change::appended, 3, 1}}},
        {"insert next s \"xy\" s", "\"axybc\"", {{change::insert, 1, -1}, {change::inserted, 1, -1}}},
        {"change next s \"X\" s", "\"aXc\"", {{change::change, 1, 1}, {change::changed, 1, 1}}},
        {"trim s", "\"abc\"", {{change::trim, 0, 0}, {change::trimmed, 0, 0}}},
        {"sort/reverse s", "\"cba\"", {{change::sort, 0, 0}, {change::sorted, 0, 0}}},
        {"swap s \"x\" s", "\"xbc\"", {{change::swap, 0, 1}, {change::swaped, 0, 1}}},
        {"take next s", "#\"b\"", {{change::take, 1, 1}, {change::taken, 1, 0}}},
    };
    for (const row& r : rows) {
        EXPECT_EQ(changed("s: copy \"abc\"", r.change), r.shown) << r.change;
        ASSERT_EQ(reports.size(), r.expected.size()) << r.change;
        for (size_t i = 0; i < reports.size(); i++) {
            EXPECT_EQ(reports[i].word, r.expected[i].word) << r.change << " report " << i;
            EXPECT_EQ(reports[i].index, r.expected[i].index) << r.change << " report " << i;
            EXPECT_EQ(reports[i].part, r.expected[i].part) << r.change << " report " << i;
        }
    }
}

// The owner's handler empties or widens the series before the change: the
// action works on what the series holds after the handler.
TEST_F(owned_string_test, the_series_is_read_again_after_the_first_report) {
    before_hook = [](cell* s) { series_buffer_of(s)->tail = series_buffer_of(s)->offset; };
    EXPECT_EQ(changed("s: copy \"abcdef\"", "insert skip s 3 \"xy\" s"), "\"xy\"");
    before_hook = [](cell* s) { series_buffer_of(s)->tail = series_buffer_of(s)->offset + 2; };
    EXPECT_EQ(changed("s: copy \"abcdef\"", "change skip s 1 \"XYZ\" s"), "\"aXYZ\"");
    EXPECT_EQ(changed("s: copy \"dcbafe\"", "sort s"), "\"cd\"");
    EXPECT_EQ(changed("s: copy \"  a b  \"", "trim/all s"), "\"\"");
    before_hook = [](cell* s) { unicode::widen(series_buffer_of(s), 1, 2); };
    EXPECT_EQ(changed("s: copy \"dcba\"", "sort s"), "\"abcd\"");
    EXPECT_EQ(unit_of_global("s"), 2u);
}


}  // namespace
