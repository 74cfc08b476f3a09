/*
 * Checks the string routines from C++, without running scripts: cells are built by hand, passed to
 * the string functions or to the handlers found in the datatype table, and read back as UTF-8,
 * code points or unit widths. Cells passed by value still share their buffer, and several tests
 * depend on that to see a change, or the lack of one, through the original cell. A refused call
 * unwinds and leaves its code in last_error, which is read right after the throw. The runtime has
 * to be ready before the first cell is made, which the fixture takes care of.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/eval/actions.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// Gets the runtime ready before each test, so that series can be allocated; the symbol table is
// not covered by this, and the test that needs words sets it up itself.
class string_test : public ::testing::Test {
protected:
    void SetUp() override { ensure_runtime(); }
};

// Goes through the dispatcher, so the type of the value picks the printer, and tags, emails and
// refs can use the same helper. A null part together with NO_PART_LIMIT means unlimited output.
std::string mold_of(cell value, bool all = false) {
    cell out;
    string::make_at(&out, 16);
    actions::dispatch_mold(&value, &out, false, all, false, nullptr, NO_PART_LIMIT, 0);
    return utf8_of(out);
}

// The value is a copy of the caller's cell on the same buffer, so a form that widened its source
// would be noticed by the caller.
std::string form_of(cell value) {
    cell out;
    string::make_at(&out, 16);
    actions::dispatch_form(&value, &out, nullptr, NO_PART_LIMIT);
    return utf8_of(out);
}

// The number is stored as its 32 bits, so a negative value such as -1 survives the cast.
cell integer(int32_t v) { return cell{TYPE_INTEGER, 0, uint32_t(v), 0}; }
cell character(uint32_t cp) { return cell{TYPE_CHAR, 0, cp, 0}; }

}  // namespace

// Append leaves unit 1 already at 80h, while insert and store keep bytes up to FFh and widen from
// 100h on. Text inserted character by character can therefore be narrower than the same text
// appended.
TEST_F(string_test, widening_thresholds_of_append_insert_and_store) {
    cell s = make_string("");
    string::append_char(&s, 0x7F);
    EXPECT_EQ(unit_of(s), 1u);
    string::append_char(&s, 0x80);
    EXPECT_EQ(unit_of(s), 2u);
    EXPECT_EQ(code_points(s), (std::vector<uint32_t>{0x7F, 0x80}));

    cell e = make_string("");
    string::append_char(&e, 0xE9);
    EXPECT_EQ(unit_of(e), 2u);

    cell i = make_string("");
    string::insert_char(series_buffer_of(&i), 0, 0xE9);
    EXPECT_EQ(unit_of(i), 1u);
    string::insert_char(series_buffer_of(&i), 0, 0xFF);
    EXPECT_EQ(unit_of(i), 1u);
    // Both earlier inserts went to position 0, so the buffer holds FFh, E9h. This one goes between
    // them, and the check below shows that the two halves are widened correctly around the gap.
    string::insert_char(series_buffer_of(&i), 1, 0x100);
    EXPECT_EQ(unit_of(i), 2u);
    EXPECT_EQ(code_points(i), (std::vector<uint32_t>{0xFF, 0x100, 0xE9}));

    // A 4-byte code point widens a unit-1 buffer straight to unit 4.
    cell w = make_string("ab");
    string::append_char(&w, 0x1F600);
    EXPECT_EQ(unit_of(w), 4u);
    EXPECT_EQ(code_points(w), (std::vector<uint32_t>{'a', 'b', 0x1F600}));

    cell st = make_string("abc");
    string::store_char(series_buffer_of(&st), 1, 0xFF);
    EXPECT_EQ(unit_of(st), 1u);
    // The store replaces one character but converts the whole buffer, so "a" and "c" have to come
    // out unchanged at four bytes each.
    string::store_char(series_buffer_of(&st), 1, 0x10000);
    EXPECT_EQ(unit_of(st), 4u);
    EXPECT_EQ(code_points(st), (std::vector<uint32_t>{'a', 0x10000, 'c'}));
}

// Writing at index 40 of a two-character text makes the length 41. The gap starts at index 2,
// which must read as zero and not as leftover memory.
TEST_F(string_test, overwrite_past_the_tail_grows_and_moves_the_tail) {
    cell s = make_string("ab");
    string::overwrite_char(series_buffer_of(&s), 40, 'z');
    std::vector<uint32_t> cps = code_points(s);
    // Has to stop the test on a mismatch, since index 40 is read below.
    ASSERT_EQ(cps.size(), 41u);
    EXPECT_EQ(cps[0], uint32_t('a'));
    EXPECT_EQ(cps[2], 0u);
    EXPECT_EQ(cps[40], uint32_t('z'));
}

// A position can be past the tail when the text has shrunk under it. Such a series counts as
// empty: the length is 0 and not -7, head and tail pointers agree, and the position reads as 3
// afterwards.
TEST_F(string_test, head_past_the_tail_is_clamped) {
    cell s = make_string("abc");
    set_series_head(&s, 10);
    EXPECT_EQ(string::zs_length(&s), 0);
    EXPECT_EQ(string::zs_head(&s), string::zs_tail(&s));
    EXPECT_EQ(series_head(&s), 3);
    EXPECT_TRUE(string::zs_tail_q(&s));
}

// The sign of the result depends on the operation. Equality gives 0 or 1 in these rows, while the
// ordering operations give -1, 0 or 1.
TEST_F(string_test, compare_text_by_op_code) {
    struct row {
        const char* a;
        const char* b;
        int op;
        // Asks whether a starts with b, so "abcdef" against "abc" gives 0, but "ab" against "abc"
        // gives 1 because a ends too early. An empty b matches under COMP_EQUAL and is refused
        // under COMP_FIND_KEY.
        bool match;
        int expected;
    } rows[] = {
        {"abc", "ABD", COMP_LESSER, false, -1},
        {"abc", "ABC", COMP_STRICT_EQUAL, false, 1},
        {"abc", "ABC", COMP_EQUAL, false, 0},
        {"_", "a", COMP_LESSER, false, 1},
        {"abcdef", "abc", COMP_EQUAL, true, 0},
        {"ab", "abc", COMP_EQUAL, true, 1},
        {"abc", "", COMP_EQUAL, true, 0},
        {"abc", "", COMP_FIND_KEY, true, 1},
        {"", "", COMP_EQUAL, false, 0},
        {"ab", "abc", COMP_EQUAL, false, 1},
        {"ab", "abc", COMP_LESSER, false, -1},
        {"", "a", COMP_LESSER, false, -1},
        {"a", "", COMP_LESSER, false, 1},
        {"b", "a", COMP_CASE_SORT, false, 1},
        {"a", "B", COMP_CASE_SORT, false, 1},
        {"a", "B", COMP_SORT, false, -1},
        {"\xC3\xA9", "\xC3\x89", COMP_EQUAL, false, 0},
    };
    for (const row& r : rows) {
        // Made anew for each row, so nothing a comparison might do to a buffer carries over to the
        // next.
        cell a = make_string(r.a);
        cell b = make_string(r.b);
        EXPECT_EQ(string::compare_text(&a, &b, r.op, r.match), r.expected) << r.a << " " << r.b << " " << r.op;
    }
    cell a = make_string("x");
    // A copied cell shares the buffer and position, which is what COMP_SAME asks for; the equal
    // text in a second buffer below is not the same series.
    cell same = a;
    EXPECT_EQ(string::compare_text(&a, &same, COMP_SAME, false), 0);
    cell other = make_string("x");
    EXPECT_EQ(string::compare_text(&a, &other, COMP_SAME, false), -1);
}

// With true the result is two digits with a leading zero, as in 00; with false it is all eight, so
// -1 shows as FFFFFFFF.
TEST_F(string_test, hex_digits) {
    EXPECT_STREQ(string::int_to_hex(0x1E, true), "1E");
    EXPECT_STREQ(string::int_to_hex(0, true), "00");
    EXPECT_STREQ(string::int_to_hex(-1, false), "FFFFFFFF");
    EXPECT_STREQ(string::int_to_hex(0x85, true), "85");
    EXPECT_STREQ(string::byte_to_hex(0x0A), "0A");
}

TEST_F(string_test, append_text_and_concatenate) {
    cell s = make_string("ab");
    string::append_text(&s, "");
    EXPECT_EQ(utf8_of(s), "ab");

    cell t = make_string("xyz");
    cell wide = make_string("\xE2\x82\xAC!");
    // The -1 means the whole source. The target is at unit 1 and has to widen before the wide text
    // fits.
    string::concatenate(&t, &wide, -1, 0, true, string::CONCAT_APPEND);
    EXPECT_EQ(utf8_of(t), "xyz\xE2\x82\xAC!");

    // Keeping the source means converting character by character: the
    // narrow source is not widened.
    cell wide_target = make_string("\xE2\x82\xAC");
    cell narrow = make_string("ab");
    // The part of 1 takes only the "a".
    string::concatenate(&wide_target, &narrow, 1, 0, true, string::CONCAT_APPEND);
    EXPECT_EQ(utf8_of(wide_target), "\xE2\x82\xAC" "a");
    EXPECT_EQ(unit_of(narrow), 1u);

    cell ins = make_string("abcd");
    cell mid = make_string("XY");
    string::concatenate(&ins, &mid, -1, 2, false, string::CONCAT_INSERT);
    EXPECT_EQ(utf8_of(ins), "abXYcd");
    // Position 5 holds the "d" of "abXYcd". The "X" replaces it and the "Y" goes past the old
    // tail, so overwriting can also lengthen the text.
    string::concatenate(&ins, &mid, -1, 5, false, string::CONCAT_OVERWRITE);
    EXPECT_EQ(utf8_of(ins), "abXYcXY");

    // A string inserted into itself reads its text before the move.
    cell self = make_string("abc");
    // A second cell on the same buffer, not a second text.
    cell copy = self;
    string::concatenate(&self, &copy, -1, 1, false, string::CONCAT_INSERT);
    EXPECT_EQ(utf8_of(self), "aabcbc");
}

// Three bytes at the front trade places with five at the back, while the two between them stay in
// the middle. As the blocks differ in length, the gap itself has to move from index 3 to 5.
TEST_F(string_test, swap_blocks_exchanges_around_the_gap) {
    std::string text = "ABCxyDEFGH";
    auto* p = reinterpret_cast<uint8_t*>(text.data());
    string::swap_blocks(p, 3, p + 5, 5, 2);
    EXPECT_EQ(text, "DEFGHxyABC");
}

// Quotes are the default; braces are chosen for a text that holds a quote, has 50 characters or
// more, or has at least three line breaks. Inside braces, paired braces stay plain and unpaired
// ones are escaped: in "{a}{b" only the last one gets a caret. With "{{a}", where the first brace
// is never closed, all three are escaped, the closing one too.
TEST_F(string_test, mold_chooses_quotes_or_braces) {
    struct row {
        std::string text;
        std::string molded;
    } rows[] = {
        {"a\"b", "{a\"b}"},
        {std::string(49, 'x'), "\"" + std::string(49, 'x') + "\""},
        {std::string(50, 'x'), "{" + std::string(50, 'x') + "}"},
        {"a\nb\nc", "\"a^/b^/c\""},
        {"a\nb\nc\nd", "{a^/b^/c^/d}"},
        {"\x1E\xC2\x85\x7F", "\"^(1E)^(85)^~\""},
        {"tab\there^", "\"tab^-here^^\""},
        {std::string("\0", 1) + "\x1B", "\"^@^[\""},
        {"\xC3\xA9", "\"\xC3\xA9\""},
        {"{a}\"", "{{a}\"}"},
        {"\"x{y", "{\"x^{y}"},
        {"\"{a}{b", "{\"{a}^{b}"},
        {"\"}a", "{\"^}a}"},
        {"\"{{a}", "{\"^{^{a^}}"},
        {"\"^", "{\"^^}"},
    };
    // Molded without the all flag, so E9h is printed as it is; the line after the loop turns the
    // flag on, and the same character becomes an escape.
    for (const row& r : rows) EXPECT_EQ(mold_of(make_string(r.text)), r.molded) << r.text;
    EXPECT_EQ(mold_of(make_string("\xC3\xA9"), true), "\"^(E9)\"");
}

// The budget covers the text and its quotes but is checked late: 3 characters are asked for, 5 are
// written, and the return value is what is left, 3 - 5 = -2. A caller can see from it that the
// limit is used up.
TEST_F(string_test, mold_with_part_stops_after_the_budget) {
    cell s = make_string("abcdef");
    cell out;
    string::make_at(&out, 16);
    // The limit goes in twice, as the cell of the refinement and as the plain number counted down.
    cell part = integer(3);
    int32_t left = actions::dispatch_mold(&s, &out, false, false, false, &part, 3, 0);
    EXPECT_EQ(utf8_of(out), "\"abc\"");
    EXPECT_EQ(left, -2);
}

// Forming starts at the position, so only the second character is copied, and the shared source
// buffer must still have unit 1 afterwards.
TEST_F(string_test, form_appends_the_text_without_widening_the_source) {
    cell s = make_string("a\xC3\xA9");
    set_series_head(&s, 1);
    EXPECT_EQ(form_of(s), "\xC3\xA9");
    EXPECT_EQ(unit_of(s), 1u);
}

namespace {

// One search with its refinements spelled out, so that the table below can name them by column.
struct find_case {
    const char* series;
    cell value;
    bool case_, last, reverse, tail, match;
    int32_t skip;  // 0: no /skip
    int32_t part;  // -1: no /part
    int32_t head;
    int32_t expected;  // head of the result, -1 for none
};

// Turns a case into a call of find. The cells for skip and part are locals, passed by pointer only
// when the case asks for them. As 0 is a valid position, a search that finds nothing is reported
// as -1.
int32_t run_find(const find_case& f) {
    cell s = make_string(f.series);
    set_series_head(&s, uint32_t(f.head));
    cell v = f.value;
    cell skip = integer(f.skip);
    cell part = integer(f.part);
    cell* r = string::find(&s, &v,
                           {.part = f.part >= 0 ? &part : nullptr, .case_sensitive = f.case_,
                            .skip = f.skip ? &skip : nullptr, .last = f.last, .reverse = f.reverse,
                            .tail = f.tail, .match = f.match});
    return type_of(r) == TYPE_NONE ? -1 : series_head(r);
}

}  // namespace

// In "xAbyab" the pair is at 1 without case and at 4 with it; /tail adds its length, giving 3. A
// backward search needs the match to end by the starting position: from 4 it finds 1, from 6 it
// finds 4. /part 2 covers just "xA" and misses, 3 is enough. /skip 2 from the head of "abab" looks
// at indexes 0 and 2 and sees no "b"; from 1 it hits at once, and /tail then moves on by the whole
// record, to 3. A logic value is searched for as its word, "true".
TEST_F(string_test, find_edge_cases) {
    cell ab = make_string("ab");
    cell b = character('b');
    const find_case cases[] = {
        {"xAbyab", ab, false, false, false, false, false, 0, -1, 0, 1},
        {"xAbyab", ab, true, false, false, false, false, 0, -1, 0, 4},
        {"xAbyab", ab, false, true, false, false, false, 0, -1, 0, 4},
        {"xAbyab", ab, false, false, false, true, false, 0, -1, 0, 3},
        {"xAbyab", ab, false, false, true, false, false, 0, -1, 0, -1},
        {"xAbyab", ab, false, false, true, false, false, 0, -1, 6, 4},
        {"xAbyab", ab, false, false, true, false, false, 0, -1, 4, 1},
        {"xAbyab", ab, false, false, false, false, true, 0, -1, 1, 1},
        {"xAbyab", ab, false, false, false, false, true, 0, -1, 0, -1},
        {"xAbyab", ab, false, false, false, false, false, 0, 2, 0, -1},
        {"xAbyab", ab, false, false, false, false, false, 0, 3, 0, 1},
        {"abab", b, false, false, false, false, false, 2, -1, 0, -1},
        {"abab", b, false, false, false, false, false, 2, -1, 1, 1},
        {"abab", b, false, false, false, true, false, 2, -1, 1, 3},
        {"abab", b, false, true, false, false, false, 0, -1, 0, 3},
        {"abab", b, false, false, false, true, false, 0, -1, 0, 2},
        {"aBab", b, true, false, false, false, false, 0, -1, 0, 3},
        {"", b, false, false, false, false, false, 0, -1, 0, -1},
        {"abc", b, false, false, false, false, false, 0, 0, 0, -1},
        {"xtruey", cell{TYPE_LOGIC, 1, 0, 0}, false, false, false, false, false, 0, -1, 0, 1},
    };
    for (const find_case& f : cases) EXPECT_EQ(run_find(f), f.expected) << f.series;
}

// A skip of 0 could never advance, so it is out of range. A /part given as a series has to belong
// to the series searched; another buffer with equal text is refused.
TEST_F(string_test, find_refusals) {
    cell s = make_string("abc");
    cell v = character('b');
    cell zero = integer(0);
    EXPECT_THROW(string::find(&s, &v, {.skip = &zero}), unwind);
    EXPECT_EQ(last_error.id, err::script_out_of_range);
    EXPECT_THROW(string::find(&s, &v, {.any = true}), unwind);
    EXPECT_EQ(last_error.id, err::internal_not_done);
    cell other = make_string("abc");
    EXPECT_THROW(string::find(&s, &v, {.part = &other}), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_refine_arg);
}

// A tag is stored without its angle brackets, yet the search has to match them: "b" is found as
// <b> at index 1, and select returns the character after the closing bracket, index 4. When the
// match ends the text, as with "c", select gives none and not an error.
TEST_F(string_test, find_and_select_of_tags_and_characters) {
    cell tag = make_string("b", TYPE_TAG);
    cell s = make_string("x<b>y");
    cell* r = string::find_in(&s, &tag);
    ASSERT_EQ(type_of(r), uint32_t(TYPE_STRING));
    EXPECT_EQ(series_head(r), 1);
    cell t = make_string("x<b>y");
    r = string::select_in(&t, &tag);
    ASSERT_EQ(type_of(r), uint32_t(TYPE_CHAR));
    EXPECT_EQ(char_value(r), uint32_t('y'));

    cell a = character('a');
    cell abc = make_string("abc");
    r = string::select_in(&abc, &a);
    EXPECT_EQ(char_value(r), uint32_t('b'));
    cell c = character('c');
    cell abc2 = make_string("abc");
    EXPECT_EQ(type_of(string::select_in(&abc2, &c)), uint32_t(TYPE_NONE));
}

// A string as path key works like select: writing through "b" replaces the character after it, so
// "abc" becomes "abX". An integer key counts from 1. A key that is not found is an error when
// setting, as there is no place to write to.
TEST_F(string_test, path_set_and_get) {
    cell s = make_string("abc");
    cell key = make_string("b");
    cell x = character('X');
    auto path = datatype::implementation<action_sig::eval_path>(TYPE_STRING, ACT_EVAL_PATH);
    cell p{TYPE_NONE, 0, 0, 0};
    // The handler takes the parent by pointer, so it gets a copy that is renewed before each call.
    // The write still shows in s through the shared buffer.
    cell parent = s;
    path(&parent, &key, &x, &p, nullptr, nullptr, 0, false, false, true, false);
    EXPECT_EQ(utf8_of(s), "abX");

    cell missing = make_string("q");
    parent = s;
    EXPECT_THROW(path(&parent, &missing, &x, &p, nullptr, nullptr, 0, false, false, true, false), unwind);
    EXPECT_EQ(last_error.id, err::script_bad_path_set);

    parent = s;
    cell two = integer(2);
    // A null in place of the value makes this a read.
    cell* got = path(&parent, &two, nullptr, &p, nullptr, nullptr, 0, false, true, true, false);
    EXPECT_EQ(char_value(got), uint32_t('b'));
}

// Types of the family are equal by text alone, but strict equality also wants the same type, and
// ordering a string against a file is refused. Within one type both equality and ordering ignore
// case, so "a/b" is greater than "A/A".
TEST_F(string_test, compare_across_the_string_family) {
    cell s = make_string("a/b");
    cell f = make_string("a/b", TYPE_FILE);
    EXPECT_TRUE(actions::compare(&s, &f, COMP_EQUAL));
    EXPECT_FALSE(actions::compare(&s, &f, COMP_STRICT_EQUAL));
    EXPECT_THROW(actions::compare(&s, &f, COMP_LESSER), unwind);
    cell t = make_string("A/B");
    EXPECT_TRUE(actions::compare(&s, &t, COMP_EQUAL));
    cell u = make_string("A/A");
    EXPECT_TRUE(actions::compare(&s, &u, COMP_GREATER));
}

TEST_F(string_test, to_string_conversions) {
    auto to = datatype::implementation<action_sig::make>(TYPE_STRING, ACT_TO);
    auto make = datatype::implementation<action_sig::make>(TYPE_STRING, ACT_MAKE);
    cell proto = make_string("");

    // Bytes are decoded as UTF-8, so three of them make two characters, and the lone FFh below is
    // an error instead of being taken as a character.
    cell bytes = make_binary("\xC3\xA9!");
    cell* r = to(&proto, &bytes, TYPE_STRING);
    EXPECT_EQ(utf8_of(*r), "\xC3\xA9!");

    cell bad = make_binary("a\xFF");
    EXPECT_THROW(to(&proto, &bad, TYPE_STRING), unwind);
    EXPECT_EQ(last_error.id, err::access_invalid_utf8);

    cell none{TYPE_NONE, 0, 0, 0};
    EXPECT_THROW(to(&proto, &none, TYPE_STRING), unwind);
    EXPECT_EQ(last_error.id, err::script_bad_to_arg);

    cell src = make_string("abc");
    set_series_head(&src, 1);
    // The conversion copies from the position on, not from the head of the buffer.
    r = to(&proto, &src, TYPE_FILE);
    EXPECT_EQ(type_of(r), uint32_t(TYPE_FILE));
    EXPECT_EQ(utf8_of(*r), "bc");

    // For make, an integer is a size to reserve and not a value to print, so the result is empty
    // and a negative size is out of range.
    cell size = integer(10);
    r = make(&proto, &size, TYPE_STRING);
    EXPECT_EQ(string::zs_length(r), 0);
    cell negative = integer(-1);
    EXPECT_THROW(make(&proto, &negative, TYPE_STRING), unwind);
    EXPECT_EQ(last_error.id, err::script_out_of_range);
}

// A tag shows its brackets both molded and formed, while a ref gets its @ only when molded.
TEST_F(string_test, tag_email_and_ref_print_their_own_way) {
    cell tag = make_string("a href", TYPE_TAG);
    EXPECT_EQ(form_of(tag), "<a href>");
    EXPECT_EQ(mold_of(tag), "<a href>");
    cell email = make_string("u@h", TYPE_EMAIL);
    EXPECT_EQ(mold_of(email), "u@h");
    cell ref = make_string("abc", TYPE_REF);
    EXPECT_EQ(mold_of(ref), "@abc");
    EXPECT_EQ(form_of(ref), "abc");
    // A ref can be searched but not appended to: the table has no append handler for it, and
    // callers have to expect the null.
    EXPECT_EQ(datatype::implementation<action_sig::append>(TYPE_REF, ACT_APPEND), nullptr);
    EXPECT_NE(datatype::implementation<action_sig::find>(TYPE_REF, ACT_FIND), nullptr);
}

TEST_F(string_test, email_paths_reach_user_and_host) {
    // Words need the symbol table, which the fixture does not promise. It is built only when
    // absent, so that symbols made by earlier tests stay valid.
    if (symbol::sym.block == 0) {
        symbol::init_block();
        symbol::init_table();
    }
    auto path = datatype::implementation<action_sig::eval_path>(TYPE_EMAIL, ACT_EVAL_PATH);
    cell p{TYPE_NONE, 0, 0, 0};
    auto word = [](const char* name) { return cell{TYPE_WORD, 0, symbol::make(name), 0}; };
    cell user = word("user");
    // Upper case on purpose: path words are matched without case.
    cell host = word("HOST");

    cell e = make_string("u@h", TYPE_EMAIL);
    cell parent = e;
    EXPECT_EQ(utf8_of(*path(&parent, &user, nullptr, &p, nullptr, nullptr, 0, false, true, true, false)), "u");
    parent = e;
    EXPECT_EQ(utf8_of(*path(&parent, &host, nullptr, &p, nullptr, nullptr, 0, false, true, true, false)), "h");

    // Setting the user replaces what stands before the @ with a text of another length, so the
    // host has to move along.
    cell other = make_string("other");
    parent = e;
    path(&parent, &user, &other, &p, nullptr, nullptr, 0, false, false, true, false);
    EXPECT_EQ(utf8_of(e), "other@h");

    // Without an @ the whole text counts as the user and the host is empty; reading either is not
    // an error.
    cell bare = make_string("nobody", TYPE_EMAIL);
    parent = bare;
    EXPECT_EQ(utf8_of(*path(&parent, &user, nullptr, &p, nullptr, nullptr, 0, false, true, true, false)), "nobody");
    parent = bare;
    EXPECT_EQ(utf8_of(*path(&parent, &host, nullptr, &p, nullptr, nullptr, 0, false, true, true, false)), "");
    cell where = make_string("x.org");
    parent = bare;
    path(&parent, &host, &where, &p, nullptr, nullptr, 0, false, false, true, false);
    EXPECT_EQ(utf8_of(bare), "nobodyx.org");

    cell domain = word("domain");
    parent = e;
    EXPECT_THROW(path(&parent, &domain, nullptr, &p, nullptr, nullptr, 0, false, true, true, false), unwind);
    EXPECT_EQ(last_error.id, err::script_invalid_path);
    // Integers still pick characters in an email. By now e reads "other@h", so the second one is
    // "t".
    cell two = integer(2);
    parent = e;
    EXPECT_EQ(char_value(path(&parent, &two, nullptr, &p, nullptr, nullptr, 0, false, true, true, false)),
              uint32_t('t'));
}

// The elements are formed, not molded, so the string loses its quotes, and they are joined without
// spaces.
TEST_F(string_test, a_block_converts_by_forming_each_element) {
    cell block;
    block::make_at(&block, 4);
    cell one = integer(1);
    cell text = make_string("ab");
    cell ch = character('c');
    block::append_copy(&block, &one);
    block::append_copy(&block, &text);
    block::append_copy(&block, &ch);
    auto to = datatype::implementation<action_sig::make>(TYPE_STRING, ACT_TO);
    cell proto = make_string("");
    EXPECT_EQ(utf8_of(*to(&proto, &block, TYPE_STRING)), "1abc");
}

TEST_F(string_test, one_step_matches_for_parse) {
    cell s = make_string("<b>Hello");
    cell tag = make_string("b", TYPE_TAG);
    // The tag holds just "b", so both calls have to supply the angle brackets themselves when they
    // look at the text.
    EXPECT_TRUE(string::tag_shaped_q(&s, &tag));
    EXPECT_TRUE(string::match_char(&s, &tag, COMP_EQUAL));
    cell lt = character('<');
    EXPECT_TRUE(string::match_char(&s, &lt, COMP_EQUAL));
    // From index 3 the series reads "Hello". A whole string is matched in one step here, and the
    // operation code decides whether case counts.
    cell h = make_string("hello");
    set_series_head(&s, 3);
    EXPECT_TRUE(string::match_char(&s, &h, COMP_EQUAL));
    EXPECT_FALSE(string::match_char(&s, &h, COMP_STRICT_EQUAL));
    EXPECT_TRUE(string::starts_with_text_q(&s, "Hell"));
    // The text ends before the "!" does, so a partial match is not enough.
    EXPECT_FALSE(string::starts_with_text_q(&s, "Hello!"));
    EXPECT_TRUE(string::contains_char_q(&s, 'L', 1, false));
    EXPECT_FALSE(string::contains_char_q(&s, 'L', 1, true));
    // With a step of 2 only "H", "l" and "o" are looked at, and the "e" between them is passed
    // over.
    EXPECT_FALSE(string::contains_char_q(&s, 'e', 2, true));
    // Counted from the position and not from the head of the buffer, where the "o" has index 7.
    EXPECT_EQ(string::index_of_char(&s, 'o'), 4);
}
