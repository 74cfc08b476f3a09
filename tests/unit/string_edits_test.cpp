// The edge cases of the text modifying actions: values on the series' own
// buffer, every kind of value under /part and /dup, growth while widening,
// the whitespace sets of trim, and what the owner of a string hears
// before and after each change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/collector.h"
#include "runtime/datatypes/series.h"
#include "runtime/unicode/codecs.h"
#include "tests/unit/files_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using string_edits_test = boot_script_test;

// The global's cell arrives as a copy, but it still leads to the same buffer, so the width read
// here is the one the last script left behind. A unit is the number of bytes each code point
// takes: 1, 2 or 4.
uint32_t unit_of_global(const char* name) {
    cell s = global_value(name);
    return series_buffer_of(&s)->unit();
}

// With a block, /part counts elements, so 1 takes all of abc; adding /only makes it count
// characters of the joined text, so 5 cuts "abcdef" to "abcde". The angle brackets of a tag count
// as characters too: 2 of <b> gives "<b". Elements are joined without spaces, while an inner block
// such as [d e] is formed with them. Append returns the series at its head, hence index 1 even
// when given next "ab".
TEST_F(string_edits_test, append) {
    check({
        {"append \"\" [1 2 3]", "\"123\""},
        {"append/part \"\" [abc def] 1", "\"abc\""},
        {"append/only/part \"\" [abc def] 1", "\"a\""},
        {"append/only/part \"\" [abc def] 5", "\"abcde\""},
        {"append \"a\" <b>", "\"a<b>\""},
        {"append/part \"a\" <b> 2", "\"a<b\""},
        {"append/part \"a\" <bc> 1", "\"a<\""},
        {"append/dup \"\" \"ab\" 3", "\"ababab\""},
        {"append/dup \"x\" [1 2] 2", "\"x1212\""},
        {"append/dup \"x\" <a> 2", "\"x<a><a>\""},
        {"append/part \"\" \"abcdef\" 3", "\"abc\""},
        {"append \"a\" 12", "\"a12\""},
        {"append \"a\" #\"b\"", "\"ab\""},
        {"append \"\" [\"a\" #\"b\" <c> [d e] %f]", "\"ab<c>d ef\""},
        {"append \"a\" \"\"", "\"a\""},
        {"s: \"abc\" append s s", "\"abcabc\""},
        {"s: \"abc\" append s next s", "\"abcbc\""},
        {"s: \"abc\" append/dup s s 3", "\"abcabcabcabc\""},
        {"index? append next \"ab\" \"c\"", "1"},
        {"append %dir/ \"file\"", "%dir/file"},
        {"append \"\" make binary! 0", "\"#{}\""},
    });
}

// Insert returns the position just past the new text, so two characters put at the head give index
// 3. A block under /part is cut by characters in front of existing text, where [abc def] 2 gives
// "ab", but by elements at the tail, where [cd ef] 1 gives "cd". When s is inserted into itself,
// the text has to be read before the move: "abc" into its own second position gives "aabcbc".
TEST_F(string_edits_test, insert) {
    check({
        {"s: \"xyz\" r: insert/part s [abc def] 2 reduce [s index? r]", "[\"abxyz\" 3]"},
        {"s: \"xy\" r: insert/dup s \"ab\" 2 reduce [s index? r]", "[\"ababxy\" 5]"},
        {"s: \"ac\" insert next s #\"b\" s", "\"abc\""},
        {"s: \"abc\" insert next s s s", "\"aabcbc\""},
        {"s: \"abc\" insert s next s s", "\"bcabc\""},
        {"s: \"xyz\" insert/part s \"abc\" 2 s", "\"abxyz\""},
        {"s: \"xyz\" insert s 42 s", "\"42xyz\""},
        {"s: \"xyz\" insert s <t> s", "\"<t>xyz\""},
        {"s: \"xyz\" insert/part s <tag> 3 s", "\"<taxyz\""},
        {"s: \"xyz\" insert/dup s [1 2] 2 s", "\"1212xyz\""},
        {"s: \"ab\" r: insert tail s \"c\" reduce [s tail? r]", "[\"abc\" true]"},
        {"s: \"ab\" insert/part tail s [cd ef] 1 s", "\"abcd\""},
        {"s: \"ab\" insert s \"\" index? s", "1"},
    });
}

// Without /part, change overwrites as many characters as the new text has, so <b> replaces three.
// With /part the old stretch is given apart from the new one: 4 characters make way for "XY", and
// a count of 10 is cut to the six there are. An empty text with /part 2 just deletes two
// characters. Sources on the same buffer, before or after the target, must come through unharmed.
TEST_F(string_edits_test, change) {
    check({
        {"s: \"abcdef\" r: change s \"XY\" reduce [s index? r]", "[\"XYcdef\" 3]"},
        {"s: \"abcdef\" change/part s \"XY\" 4 s", "\"XYef\""},
        {"s: \"abcdef\" change/part s \"XY\" 10 s", "\"XY\""},
        {"s: \"ab\" r: change tail s \"cd\" reduce [s tail? r]", "[\"abcd\" true]"},
        {"s: \"abcdef\" change/dup s \"X\" 3 s", "\"XXXdef\""},
        {"s: \"abcdef\" change s [1 2] s", "\"12cdef\""},
        {"s: \"abcdef\" change/part s [1 2] 1 s", "\"12bcdef\""},
        {"s: \"abcdef\" change s <b> s", "\"<b>def\""},
        {"s: \"abcdef\" change next s #\"X\" s", "\"aXcdef\""},
        {"s: \"abcdef\" change s skip s 3 s", "\"defdef\""},
        {"s: \"abcdef\" change skip s 3 s s", "\"abcabcdef\""},
        {"s: \"abc\" change/part s \"\" 2 s", "\"c\""},
        {"s: \"abc\" index? change next s \"\"", "2"},
    });
}

// Swap exchanges a single character at the two positions, and nothing when either side is empty.
// Between a string and a binary the code itself crosses over: 61h goes one way and 41h, an "A",
// the other. Take gives a lone character, or an integer for bytes, but with /part, even of 1, it
// gives a series.
TEST_F(string_edits_test, swap_and_take) {
    check({
        {"a: \"abc\" b: \"xyz\" swap a b reduce [a b]", "[\"xbc\" \"ayz\"]"},
        {"a: \"abc\" b: \"\" swap a b reduce [a b]", "[\"abc\" \"\"]"},
        {"a: \"abc\" swap a next a a", "\"bac\""},
        {"a: \"abc\" b: #{41} swap a b reduce [a b]", "[\"Abc\" #{61}]"},
        {"swap \"abc\" [1]", "*** Script Error: invalid argument: [1]"},
        {"take \"abc\"", "#\"a\""},
        {"take/part \"abc\" 1", "\"a\""},
        {"take/last \"abc\"", "#\"c\""},
        {"take/part \"abc\" 2", "\"ab\""},
        {"take \"\"", "none"},
        {"take #{0102}", "1"},
        {"take/part #{0102} 1", "#{01}"},
        {"take %ab", "#\"a\""},
    });
}

// Plain trim strips both ends of each line and keeps the line breaks, while inner tabs stay;
// /lines folds each run of whitespace into one space and drops it at the ends. The argument of
// /with is a set of characters, an integer code point (49 is "1") or bytes, and it respects case:
// #{41} removes "A" and leaves "a". Text before the series' position is untouched, so trimming
// from next s keeps the first space.
TEST_F(string_edits_test, trim) {
    check({
        {"trim \"  a ^/  b  ^/\"", "\"a^/b^/\""},
        {"trim/tail \"  a ^/  b  ^/\"", "\"  a ^/  b\""},
        {"trim/head \"  a ^/  b  ^/\"", "\"a ^/  b  ^/\""},
        {"trim/head/tail \"  a ^/  b  ^/\"", "\"a ^/  b\""},
        {"trim/lines \"  a ^/  b  ^/\"", "\"a b\""},
        {"trim/lines \"a\"", "\"a\""},
        {"trim/lines \"   \"", "\"\""},
        {"trim \"  a  \"", "\"a\""},
        {"trim \"a^-b\"", "\"a^-b\""},
        {"trim \"a ^-^/b\"", "\"a^/b\""},
        {"trim \"\"", "\"\""},
        {"trim/all \" a ^-b^M^/ c \"", "\"abc\""},
        {"trim/with \"a-b-c\" #\"-\"", "\"abc\""},
        {"trim/with \"a-b-c\" \"\"", "\"a-b-c\""},
        {"trim/with \"a-b_c\" \"_-\"", "\"abc\""},
        {"trim/with \"a1b\" 49", "\"ab\""},
        {"trim/with \"aAb\" #{41}", "\"ab\""},
        {"trim/with \"abc\" 1.5", "*** Script Error: invalid argument: 1.5"},
        {"trim/auto \"a\"",
         "*** Internal Error: reserved for future use (or not yet implemented)"},
        {"s: \"  ab  \" trim next s s", "\" ab\""},
        {"s: \"abc\" trim/with s s", "\"\""},
    });
}

// A NUL is not whitespace; the spaces past the ASCII range are, and the
// line break is the only one that the default trim keeps.
TEST_F(string_edits_test, trim_whitespace_sets) {
    // The script's s and the local cell share one buffer, so the code points appended here are
    // what the scripts below trim. The scripts work on copies, which keeps s intact from one row
    // to the next.
    run_zef("s: copy \"\"");
    cell s = global_value("s");
    for (uint32_t cp : {0x3000u, 0x61u, 0x2000u, 0x0Au, 0xA0u, 0x62u, 0u, 0x85u})
        string::append_char(&s, cp);
    // Eight code points go in and /all leaves seven: of these it removes just the line break, as
    // its set lacks the wide spaces that the other two modes strip.
    check({
        {"trim copy s", "\"a^/b^@\""},
        {"trim/lines copy s", "\"a b^@\""},
        {"length? trim/all copy s", "7"},
    });
}

// Appending a single code point widens a unit-1 text from 80h on; a text
// makes the target as wide as its own buffer.
TEST_F(string_edits_test, units_after_writes) {
    // Each source leaves its result in s. Insert and change leave s past the new text, which does
    // not matter, since the unit belongs to the buffer and not to the position.
    struct row {
        const char* source;
        uint32_t unit;
    };
    // E9h fits in one byte, so as a text it leaves the target at unit 1, while the same code point
    // as a character moves it to 2. 1F600h goes from 1 to 4 directly.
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
    };
    for (const row& r : rows) {
        run_zef(r.source);
        EXPECT_EQ(unit_of_global("s"), r.unit) << r.source;
    }
    // The right unit does not prove the right text. These rows check that the characters already
    // in the buffer are converted and keep their places around the new ones.
    check({
        {"s: \"a\" append s #\"^(E9)\" s == \"a^(E9)\"", "true"},
        {"s: \"abc\" insert next s #\"^(2200)\" s == \"a^(2200)bc\"", "true"},
        {"s: \"ab\" insert/dup next s #\"^(1F600)\" 2 s == \"a^(1F600)^(1F600)b\"", "true"},
        {"s: \"abcd\" change/part next s \"^(2200)^(2201)\" 1 s == \"a^(2200)^(2201)cd\"", "true"},
        {"a: \"abc\" b: \"^(2200)yz\" swap a b reduce [a == \"^(2200)bc\" b]", "[true \"ayz\"]"},
    });
}

// A write that must grow the buffer fills the new one in a single pass,
// also while widening it.
TEST_F(string_edits_test, growth_while_widening) {
    // 300 times 8 characters make 2400, enough for the appends to outgrow the buffer repeatedly.
    run_zef("s: copy \"\" loop 300 [append s \"abcdefgh\"]");
    EXPECT_EQ(run_zef("length? s"), "2400");
    EXPECT_EQ(run_zef("insert skip s 1000 \"^(2200)\" length? s"), "2401");
    EXPECT_EQ(unit_of_global("s"), 2u);
    // 1000 is a multiple of 8, so the wide character lands between an "h" and an "a". Reading four
    // from 998 covers both sides of the seam, where a mistake in copying the two halves would
    // show.
    EXPECT_EQ(run_zef("(copy/part skip s 998 4) == \"gh^(2200)a\""), "true");
    // 8 plus 2393 is 2401, the whole length, so the removal reaches the tail exactly while the
    // buffer goes from unit 2 to 4.
    EXPECT_EQ(run_zef("change/part skip s 8 \"^(1F600)\" 2393 s == \"abcdefgh^(1F600)\""), "true");
    // One character plus 100000 copies of two: the full size has to be worked out with the /dup
    // count before the buffer is filled.
    EXPECT_EQ(run_zef("t: copy \"x\" insert/dup t \"ab\" 100000 length? t"), "200001");
}

// What the owner of a string hears: the action's word before the change
// and its past tense after, with the series read again in between.
struct heard {
    series::change word;
    // Zero-based position of the change; for append it is the old tail, 3 for "abc".
    int32_t index;
    // For append and insert, -1 in the first report means that no /part was given.
    int32_t part;
};
// The hook is a plain function and can carry no state of its own, so its records live here. They
// must be cleared before each change.
std::vector<heard> reports;
// Run once per change, during the first report; null leaves the series alone.
void (*before_hook)(cell*) = nullptr;

// Records the report first and then lets the test meddle with the series. Exactly one record means
// that the action has spoken but not yet changed anything, which is the moment the tests want to
// disturb.
bool recording_owner(cell* value, series::change word, const cell*, int32_t index, int32_t part) {
    reports.push_back({word, index, part});
    if (before_hook && reports.size() == 1) before_hook(value);
    return true;
}

// Puts the recording hook in place of the runtime's own for the length of one test. The hook is
// global, so it has to be put back, or later tests would report here.
class owned_string_test : public string_edits_test {
protected:
    // The base class goes first, so that the hook saved is the one the booted runtime uses.
    void SetUp() override {
        string_edits_test::SetUp();
        saved_ = series::hooks.owner_check;
        series::hooks.owner_check = recording_owner;
    }
    void TearDown() override {
        series::hooks.owner_check = saved_;
        before_hook = nullptr;
        string_edits_test::TearDown();
    }
    // Runs the setup, marks s as owned, then runs the change.
    std::string changed(const char* setup, const char* change) {
        run_zef(setup);
        cell s = global_value("s");
        // Set on the buffer after the setup has run, so that building s is not reported. The
        // setups copy their literal, which keeps the flag off the literal itself.
        series_buffer_of(&s)->flags |= memory::FLAG_OWNED;
        // Must come right before the change, because the hook tells the first report by the number
        // of records.
        reports.clear();
        return run_zef(change);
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
    // The two reports of one action can differ in the part: append without /part tells -1 before
    // and 1 after, and take tells 1 and then 0. Trim and sort, which work on the whole text here,
    // tell 0 for both numbers.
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
        // This has to stop the test on a mismatch, as the loop below indexes both lists by the
        // same counter.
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
    // The handler empties the series while insert still holds position 3. The position must fall
    // back to the new tail, 0, so the result is "xy" with nothing before it.
    before_hook = [](cell* s) { series_buffer_of(s)->tail = series_buffer_of(s)->offset; };
    EXPECT_EQ(changed("s: copy \"abcdef\"", "insert skip s 3 \"xy\" s"), "\"xy\"");
    // Two characters remain. Change at position 1 then overwrites the "b" and adds the rest past
    // the new tail, and the sort below sees just "dc".
    before_hook = [](cell* s) { series_buffer_of(s)->tail = series_buffer_of(s)->offset + 2; };
    EXPECT_EQ(changed("s: copy \"abcdef\"", "change skip s 1 \"XYZ\" s"), "\"aXYZ\"");
    EXPECT_EQ(changed("s: copy \"dcbafe\"", "sort s"), "\"cd\"");
    EXPECT_EQ(changed("s: copy \"  a b  \"", "trim/all s"), "\"\"");
    // Here the length stays and the unit changes. A sort that kept the old width would move single
    // bytes and tear the 2-byte characters apart.
    before_hook = [](cell* s) { unicode::widen(series_buffer_of(s), 1, 2); };
    EXPECT_EQ(changed("s: copy \"dcba\"", "sort s"), "\"abcd\"");
    EXPECT_EQ(unit_of_global("s"), 2u);
}

}  // namespace
