// sort of text and bytes, and the set operations on strings, as scripts
// use them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "runtime/collector.h"
#include "tests/unit/files_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using string_sort_test = boot_script_test;

// "bA_a" held in 2-byte units: a wide character appended and taken off.
const char* const WIDE_TEXT = "s: \"bA_a\" append s #\"^(0100)\" take/last s ";

// Without /case the place of "_" (5Fh) depends on the width: in a unit-1 text it sorts before the
// letters, as if they were lower case from 61h on, and in a wide one after them, as if they were
// upper case from 41h on. Letters that differ only in case count as equal, and the plain sort may
// reorder them: E9h starts ahead of C9h and ends behind it. /stable keeps their order. Bytes sort
// by value with or without /case.
TEST_F(string_sort_test, orders_of_text) {
    std::string wide = WIDE_TEXT;
    check({
        {"sort \"bA_a\"", "\"_Aab\""},
        {(wide + "sort s").c_str(), "\"Aab_\""},
        {"sort/case \"bA_a\"", "\"A_ab\""},
        {(wide + "sort/case s").c_str(), "\"A_ab\""},
        {"sort/reverse \"abc\"", "\"cba\""},
        {"sort \"\"", "\"\""},
        {"(sort \"^(E9)e^(C9)E\") == \"eE^(C9)^(E9)\"", "true"},
        {"sort/stable \"aA\"", "\"aA\""},
        {"sort/stable \"Aa\"", "\"Aa\""},
        {"sort/stable/case \"aA\"", "\"Aa\""},
        {"sort #{030102}", "#{010203}"},
        {"sort/case #{6141}", "#{4161}"},
        {"sort #{6141}", "#{4161}"},
    });
}

// /skip 2 moves records of two characters and compares their first one, so "a2a1" stays as it is;
// /compare picks another column, and /all compares whole records. A negative /part counts
// backwards from the position and stops at the head: from index 2, -2 reaches back over just one
// character, which leaves nothing to sort. The record size must lie between 1 and the length and
// divide it evenly.
TEST_F(string_sort_test, records_columns_and_parts) {
    check({
        {"sort/skip \"b2a1\" 2", "\"a1b2\""},
        {"sort/skip/compare \"a2b1\" 2 2", "\"b1a2\""},
        {"sort/skip \"a2a1\" 2", "\"a2a1\""},
        {"sort/skip/all \"b2a1a0\" 2", "\"a0a1b2\""},
        {"sort/skip/all/reverse \"b2a1a0\" 2", "\"b2a1a0\""},
        {"sort/part \"dcba\" 2", "\"cdba\""},
        {"s: skip \"dcba\" 2 r: sort/part s -2 reduce [head r index? r]", "[\"cdba\" 1]"},
        {"s: next \"dcba\" r: sort/part s -2 reduce [head r index? r]", "[\"dcba\" 1]"},
        {"s: \"dcba\" sort/part s skip s 3 s", "\"bcda\""},
        {"sort/part \"ba\" [1]", "*** Script Error: invalid /part argument: [1]"},
        {"sort/skip \"abcde\" 2", "*** Script Error: invalid /skip argument: 2"},
        {"sort/skip \"ab\" 0", "*** Script Error: invalid /skip argument: 0"},
        {"sort/skip \"ab\" 3", "*** Script Error: invalid /skip argument: 3"},
        {"sort/all \"ab\"", "*** Script Error: incompatible or invalid refinements"},
        {"sort/compare \"ab\" 1", "*** Script Error: incompatible or invalid refinements"},
        {"sort/skip/all/compare \"ab\" 2 1",
         "*** Script Error: incompatible or invalid refinements"},
        {"sort/skip/compare \"abcd\" 2 3", "*** Script Error: value out of range: 3"},
        {"sort/compare \"ab\" \"x\"", "*** Script Error: invalid /compare argument: \"x\""},
    });
}

TEST_F(string_sort_test, user_comparators) {
    check({
        {"sort/compare \"dbca\" func [a b] [a < b]", "\"abcd\""},
        {"sort/compare/reverse \"dbca\" func [a b] [a < b]", "\"dcba\""},
        {"sort/compare \"dbca\" func [a b] [a > b]", "\"dcba\""},
        {"sort/compare/stable \"dbca\" func [a b] [a < b]", "\"abcd\""},
        {"sort/compare #{0302} func [a b] [a < b]", "#{0203}"},
        {"t: copy [] sort/compare \"ab\" func [a b] [append t type? a true] pick t 1", "char!"},
        {"t: copy [] sort/compare #{0102} func [a b] [append t type? a true] pick t 1",
         "integer!"},
        {"sort/skip/all/compare \"b2a1\" 2 func [x y] [x < y]", "\"a1b2\""},
        {"t: copy [] sort/skip/all/compare \"b2a1\" 2 func [x y] [append t x true] t",
         "[\"a1\"]"},
        {"sort/skip/compare \"b2a1\" 2 func [x y] [x < y]", "\"a1b2\""},
        {"sort/compare \"acb\" func [a b] [none]", "\"acb\""},
        {"sort/compare \"abc\" func [a b] [1]", "\"abc\""},
        {"sort/compare \"abc\" func [a b] [-1]", "\"cba\""},
        {"sort/compare \"abc\" func [a b] [1.5]", "\"abc\""},
        {"sort/compare \"abc\" func [a b] [0.0]", "\"abc\""},
        {"sort/compare \"abc\" func [a b] [\"x\"]", "\"cba\""},
        {"sort/compare \"ba\" func [a b] [undefined-word]",
         "*** Script Error: undefined-word has no value"},
        {"s: \"dcba\" sort/compare s func [a b] [clear s true]",
         "*** Script Error: out of range or past end"},
        {"s: \"dcba\" sort/compare s func [a b] [append s #\"^(2200)\" a < b]",
         "*** Script Error: out of range or past end"},
        {"s: \"dcba\" sort/compare s func [a b] [append s #\"e\" a < b] copy/part s 4",
         "\"abcd\""},
    });
}

// Long texts through both routines match an oracle; a comparator that
// allocates survives a collection at every safe point.
TEST_F(string_sort_test, long_texts_and_collections) {
    // A fixed seed gives the same text in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string text;
    // Only lower-case letters are used, so the order that ignores case agrees with the byte order
    // of std::sort below. With 26 letters in 3000 places there are plenty of equal keys.
    for (int i = 0; i < 3000; i++) text += char('a' + random() % 26);
    std::string sorted = text;
    std::sort(sorted.begin(), sorted.end());
    run_zef(("t: \"" + text + "\" o: \"" + sorted + "\"").c_str());
    // Each row sorts a copy, so t is still unsorted for the next one.
    check({
        {"(sort copy t) == o", "true"},
        {"(sort/stable copy t) == o", "true"},
        {"(sort/compare copy t func [a b] [a < b]) == o", "true"},
        {"(sort/compare/stable copy t func [a b] [a < b]) == o", "true"},
        {"(sort/reverse copy t) == reverse copy o", "true"},
    });

    // Both switches belong to the whole process, so their old values are kept for the tests that
    // follow.
    bool active = collector::gc.active, stress = collector::gc.stress;
    collector::gc.active = collector::gc.stress = true;
    uint32_t cycles = collector::gc.cycles;
    // The comparators allocate on purpose: each copy is a chance for a collection while the sort
    // is halfway through its own data. The second script does the same with 100 records of two
    // characters, passed as strings. Both are compared with a sort that calls no comparator.
    check({
        {"s: copy/part t 200 r: sort/compare copy s func [a b] [x: copy \"ab\" a < b] "
         "r = sort copy s",
         "true"},
        {"s: copy/part t 200 r: sort/skip/all/compare/stable copy s 2 func [a b] "
         "[x: copy a a < b] r = sort/skip/all copy s 2",
         "true"},
    });
    // Without this the rows above could pass with no collection ever having run.
    EXPECT_GT(collector::gc.cycles, cycles + 50);
    collector::gc.active = active;
    collector::gc.stress = stress;
}

// The first spelling met is the one that stays: "aB" joined with "Ab" gives "aB", and E9h stays
// while C9h is dropped as its equal. With /skip the first character is the key of a record, so
// "b3" is left out when "b2" is already there, and an incomplete last record, the "b" of "a1b", is
// kept. The operations start at the series' position, and the second argument must be a string as
// well.
TEST_F(string_sort_test, set_operations) {
    check({
        {"unique \"abcabc\"", "\"abc\""},
        {"unique/case \"aAbB\"", "\"aAbB\""},
        {"unique \"aAbB\"", "\"ab\""},
        {"union \"abc\" \"cde\"", "\"abcde\""},
        {"intersect \"abc\" \"cde\"", "\"c\""},
        {"exclude \"abc\" \"cde\"", "\"ab\""},
        {"difference \"abc\" \"cde\"", "\"abde\""},
        {"union \"aB\" \"Ab\"", "\"aB\""},
        {"union/case \"aB\" \"Ab\"", "\"aBAb\""},
        {"intersect/case \"aB\" \"Ab\"", "\"\""},
        {"unique/skip \"a1a2b3\" 2", "\"a1b3\""},
        {"union/skip \"a1b2\" \"b3c4\" 2", "\"a1b2c4\""},
        {"exclude/skip \"a1b2c3\" \"b9\" 2", "\"a1c3\""},
        {"unique/skip \"a1b\" 2", "\"a1b\""},
        {"unique/skip \"ab\" 0", "*** Script Error: invalid /skip argument: 0"},
        {"unique \"\"", "\"\""},
        {"union \"\" \"\"", "\"\""},
        {"unique next \"aab\"", "\"ab\""},
        {"s: \"abc\" unique s s", "\"abc\""},
        {"(unique \"^(E9)^(C9)e\") == \"^(E9)e\"", "true"},
        {"(unique/case \"^(2200)a^(2200)\") == \"^(2200)a\"", "true"},
        {"union \"ab\" [c]", "*** Script Error: expected string! not block!"},
    });
}

}  // namespace
