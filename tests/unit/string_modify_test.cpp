// string!: append, insert, change, swap, take and trim, for the whole
// string family.
#include <gtest/gtest.h>

#include "tests/unit/files_support.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using string_modify_test = boot_script_test;

// Values that are not text are formed first, so none becomes "none" and 1.5 its digits. The result
// starts at the head even when the argument was next "ab", while the caller's own s keeps its
// position: index 2 in the last row.
TEST_F(string_modify_test, append_takes_each_kind_of_value) {
    check({
        {"append \"\" [1 2 3]", "\"123\""},
        {"append/part \"\" [abc def] 1", "\"abc\""},
        {"append/only/part \"\" [abc def] 1", "\"a\""},
        {"append \"a\" <b>", "\"a<b>\""},
        {"append/part \"a\" <b> 2", "\"a<b\""},
        {"append/dup \"\" \"ab\" 3", "\"ababab\""},
        {"append/dup \"x\" #\"y\" 3", "\"xyyy\""},
        {"append/part \"x\" \"abcdef\" 2", "\"xab\""},
        {"append \"a\" 1.5", "\"a1.5\""},
        {"append \"\" none", "\"none\""},
        {"s: \"ab\" append s s", "\"abab\""},
        {"append next \"ab\" \"c\"", "\"abc\""},
        {"append %dir/ %file.txt", "%dir/file.txt"},
        {"append http://x/ \"y\"", "http://x/y"},
        {"s: next \"ab\" append s \"\" index? s", "2"},
    });
}

// The same code point gives two widths: as a character E9h widens the target to unit 2, as a text
// it fits the byte buffer and leaves unit 1.
TEST_F(string_modify_test, append_widens_for_characters_from_80h) {
    ensure_runtime();
    run_zef("s1: append \"a\" #\"^(E9)\" s2: append \"a\" \"^(E9)\"");
    EXPECT_EQ(unit_of(global_value("s1")), 2u);
    EXPECT_EQ(unit_of(global_value("s2")), 1u);
    // 20ACh does not fit in a byte, so here even a text has to widen the target.
    run_zef("s3: append \"a\" \"^(20AC)\"");
    EXPECT_EQ(utf8_of(global_value("s3")), "a\xE2\x82\xAC");
}

// Both actions return the position after the new text, which is why the rows go back with head to
// see all of it: the tail of "ab" is index 3, and two more characters give 5. Changing s by its
// own next copies "bcd" over the first three and leaves the last "d", giving "bcdd". A replacement
// longer than the text extends it, as [1 2 3] does with "ab".
TEST_F(string_modify_test, insert_and_change) {
    check({
        {"s: \"xyz\" r: insert/part s [abc def] 2 reduce [head s index? r]", "[\"abxyz\" 3]"},
        {"head insert \"bc\" #\"a\"", "\"abc\""},
        {"head insert/dup \"c\" \"ab\" 2", "\"ababc\""},
        {"head insert tail \"ab\" \"c\"", "\"abc\""},
        {"index? insert tail \"ab\" \"cd\"", "5"},
        {"s: \"ab\" head insert s s", "\"abab\""},
        {"s: \"abcdef\" r: change s \"XY\" reduce [s index? r]", "[\"XYcdef\" 3]"},
        {"head change/part \"abcdef\" \"XY\" 4", "\"XYef\""},
        {"head change/part \"abc\" \"XYZW\" 1", "\"XYZWbc\""},
        {"head change \"abc\" #\"x\"", "\"xbc\""},
        {"head change/dup \"abcdef\" \"x\" 3", "\"xxxdef\""},
        {"head change tail \"ab\" \"cd\"", "\"abcd\""},
        {"head change \"ab\" [1 2 3]", "\"123\""},
        {"s: \"abcd\" head change s next s", "\"bcdd\""},
    });
}

// An empty side turns swap into a no-op instead of an error, whereas a value that is no series is
// refused. /part 1 returns a string where plain take returns a character, and taking from an empty
// string gives none.
TEST_F(string_modify_test, swap_and_take) {
    check({
        {"a: \"abc\" b: \"xyz\" swap a b reduce [a b]", "[\"xbc\" \"ayz\"]"},
        {"a: \"abc\" swap a \"\" a", "\"abc\""},
        {"swap \"a\" 1", "*** Script Error: invalid argument: 1"},
        {"take \"abc\"", "#\"a\""},
        {"take/part \"abc\" 1", "\"a\""},
        {"take/last \"abc\"", "#\"c\""},
        {"take \"\"", "none"},
        {"take #{0102}", "1"},
        {"take %ab", "#\"a\""},
    });
}

// /with treats its text as a set, not as a sequence: "ca" removes each "c" and each "a" wherever
// they stand, so "abcabc" leaves "bb". Trim alters the series in place, as the row that shows s
// afterwards proves, and it leaves alone what lies before the position it was given.
TEST_F(string_modify_test, trim_modes) {
    check({
        {"trim \"  a ^/  b  ^/\"", "\"a^/b^/\""},
        {"trim/tail \"  a ^/  b  ^/\"", "\"  a ^/  b\""},
        {"trim/head \"  a ^/  b  ^/\"", "\"a ^/  b  ^/\""},
        {"trim/lines \"  a ^/  b  ^/\"", "\"a b\""},
        {"trim/with \"a-b-c\" #\"-\"", "\"abc\""},
        {"trim/with \"abc\" \"\"", "\"abc\""},
        {"trim/with \"abcabc\" \"ca\"", "\"bb\""},
        {"trim/all \" a ^-b^/c \"", "\"abc\""},
        {"trim \"\"", "\"\""},
        {"trim \"   \"", "\"\""},
        {"trim/auto \"a\"", "*** Internal Error: reserved for future use (or not yet implemented)"},
        {"s: \"  x  \" trim s s", "\"x\""},
        {"head trim next \" a \"", "\" a\""},
    });
}

}  // namespace
