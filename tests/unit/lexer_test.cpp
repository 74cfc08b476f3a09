/*
 * Feeds source text to the lexer and compares either a textual description of the loaded values or
 * the id and arguments of the raised error. Most cases are table rows handed to expect_loads and
 * expect_errors. The trace tests swap the global lexer::callbacks for free functions that record
 * every delivered event in a tracer, whose reply function then decides how the scan goes on; the
 * fixture puts the hooks back afterwards. The remaining tests call the string conversion helpers
 * directly, or run callbacks written in the language through the hooks already installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/collector/collector.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/word.h"
#include "runtime/core/text_scan.h"
#include "runtime/lexer/lexer.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/lexer_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class lexer_test : public ::testing::Test {
protected:
    // A derived fixture that overrides SetUp has to call this one itself, as lexer_trace_test
    // does, or its tests run without ensure_lexer.
    void SetUp() override { ensure_lexer(); }
};

struct case_row {
    // Both members are std::string rather than char pointers so that a row can hold a NUL byte, as
    // the row for the ^@ escape does.
    std::string text;
    std::string values;
};

// The expected text lists the values separated by spaces, without the block around them; a text
// that gives no value is expected as an empty string.
void expect_loads(std::initializer_list<case_row> rows) {
    for (const case_row& r : rows) EXPECT_EQ(loaded(r.text), r.values) << "text: " << r.text;
}

struct error_row {
    const char* text;
    err id;
    // Null leaves this argument unchecked, so only the error id counts for that row.
    const char* type_or_char;  // the middle argument, when the error has one
};

void expect_errors(std::initializer_list<error_row> rows) {
    for (const error_row& r : rows) {
        raised e = error_of(r.text);
        EXPECT_EQ(e.id, r.id) << "text: " << r.text;
        if (r.type_or_char) {
            EXPECT_EQ(e.args[1], r.type_or_char) << "text: " << r.text;
        }
    }
}

// Rows built with this follow the type constants, while rows that spell out a number, such as
// datatype:11 for an integer, have to be edited if the numbering changes.
std::string dt(uint32_t type) { return "datatype:" + std::to_string(type); }

// The first value a text gives.
}  // namespace

TEST_F(lexer_test, nested_blocks_and_an_empty_input) {
    scan_result r = scan_text("[a [b] c]");
    // The outer brackets are the block that collects all values of the input; the inner pair is
    // the one written in the text.
    EXPECT_EQ(describe(r.value), "[[word:a [word:b] word:c]]");
    EXPECT_EQ(r.type, TYPE_BLOCK);
    EXPECT_EQ(loaded(""), "");
    // The control byte 01 counts as blank space here, so it neither forms a word nor raises an
    // error.
    EXPECT_EQ(loaded(" \t\r\n ; only a comment\n\x01"), "");
    EXPECT_EQ(scan_text("  ").type, 0);
}

// The middle argument is the character code of the delimiter the lexer wanted: 93 for ], 41 for ),
// 91 for [ and 40 for (.
TEST_F(lexer_test, unclosed_block_names_its_line_delimiter_and_context) {
    raised e = error_of("[1 2");
    EXPECT_EQ(e.id, err::syntax_missing);
    EXPECT_EQ(e.args[0], "\"(line 1)\"");
    EXPECT_EQ(e.args[1], "char:93");
    // For an unclosed block the context starts at its opening bracket, not at the end of the input
    // where the problem is noticed.
    EXPECT_EQ(e.args[2], "\"[1 2\"");

    // A closer with no open block names the opener it lacks, and the context starts at the closer
    // itself.
    e = error_of("1 2 )");
    EXPECT_EQ(e.args[1], "char:40");
    EXPECT_EQ(e.args[2], "\")\"");
    // On a mismatch the open block wins: [1 2) asks for ], the closer of the block, and not for
    // the ( that would suit the character found. A map opened with #[ asks for ] as well.
    expect_errors({
        {"[1 2)", err::syntax_missing, "char:93"},
        {"(1 2]", err::syntax_missing, "char:41"},
        {"]", err::syntax_missing, "char:91"},
        {"#[a 1", err::syntax_missing, "char:93"},
    });
}

TEST_F(lexer_test, error_context_is_cut_at_thirty_bytes_and_at_a_line_feed) {
    raised e = error_of("a\nb\n12ab\ncd");
    EXPECT_EQ(e.id, err::syntax_invalid);
    EXPECT_EQ(e.args[0], "\"(line 3)\"");
    EXPECT_EQ(e.args[1], dt(TYPE_INTEGER));
    EXPECT_EQ(e.args[2], "\"12ab\"");
    // The token is 42 bytes long, of which the context keeps the two digits and 28 of the x
    // characters, 30 in all.
    e = error_of("12" + std::string(40, 'x'));
    EXPECT_EQ(e.args[2], "\"12" + std::string(28, 'x') + "\"");
}

TEST_F(lexer_test, construction_syntax) {
    // Names are matched without regard to case, and the short form int gives the same datatype as
    // integer!.
    expect_loads({
        {"#(TRUE) #(none)", "true none"},
        {"#(true) #(false) #(unset)", "true false unset"},
        {"#(integer!) #(int) #(str)",
         dt(TYPE_INTEGER) + " " + dt(TYPE_INTEGER) + " " + dt(TYPE_STRING)},
    });
    expect_errors({{"#(foo)", err::syntax_malconstruct, nullptr},
                   {"#()", err::syntax_malconstruct, nullptr}});
}

// A decimal that does not fit 32 signed bits becomes a float: 2147483647 stays an integer and
// 2147483648 does not. The sign is taken into account, so -2147483648 is still an integer.
// Hexadecimal digits are read as a bit pattern instead, which makes FFFFFFFFh equal to -1.
TEST_F(lexer_test, integers_and_their_overflow_into_floats) {
    expect_loads({
        {"2147483647", "int:2147483647"},
        {"2147483648", "float:2147483648"},
        {"12345678901", "float:12345678901"},
        {"-2147483648", "int:-2147483648"},
        {"1'000'000", "int:1000000"},
        {"+1 -0 7", "int:1 int:0 int:7"},
        {"FFh 0Ah FFFFFFFFh 1234ABCDh", "int:255 int:10 int:-1 int:305441741"},
    });
    // Two and eight hexadecimal digits load, one and nine do not. The reported type depends on how
    // the token begins: Fh fails as a word (15), 0h as an integer (11).
    expect_errors({
        {"1''0", err::syntax_invalid, nullptr},
        {"Fh", err::syntax_invalid, "datatype:15"},
        {"0h", err::syntax_invalid, "datatype:11"},
        {"123456789h", err::syntax_invalid, "datatype:11"},
        {"12ab", err::syntax_invalid, "datatype:11"},
    });
}

TEST_F(lexer_test, floats_percents_and_special_floats) {
    // A percent is stored divided by 100, so 50% is 0.5. The long result for 1.5% is the double
    // nearest to 0.015, printed with 17 digits.
    expect_loads({
        {".5 1. 1.5 1e10", "float:0.5 float:1 float:1.5 float:10000000000"},
        {"1.5e-3", "float:0.0015"},
        {"1.5% 50%", "percent:0.014999999999999999 percent:0.5"},
        {"-1.#INF 1.#inf", "float:-inf float:inf"},
        {"1'000.5", "float:1000.5"},
    });
    // Tested with isnan on the number itself, because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan([] { cell c = first_of("1.#NaN"); return cell_ops::get_double(&c); }()));
    // A sign is accepted right after the e, as in 1.5e-3, but not after exponent digits, so 1e5-3
    // fails as a float.
    expect_errors({
        {"1.#xyz", err::syntax_invalid, "datatype:12"},
        {"1..2", err::syntax_invalid, nullptr},
        {"1e5-3", err::syntax_invalid, "datatype:12"},
    });
}

// A tuple takes up to 12 parts, each at most 255. Both halves of a pair must be 32-bit integers,
// which rules out 1.5x2 and 3000000000x1.
TEST_F(lexer_test, tuples_and_pairs) {
    expect_loads({
        {"1.2.3 255.0.0.1", "tuple:1.2.3 tuple:255.0.0.1"},
        {"1.2.3.4.5.6.7.8.9.10.11.12", "tuple:1.2.3.4.5.6.7.8.9.10.11.12"},
        {"10x20 -1x5 3X-4", "pair:10x20 pair:-1x5 pair:3x-4"},
    });
    expect_errors({
        {"1.2.256", err::syntax_invalid, "datatype:39"},
        {"1.2.3.4.5.6.7.8.9.10.11.12.13", err::syntax_invalid, "datatype:39"},
        {"1.5x2", err::syntax_invalid, "datatype:37"},
        {"3000000000x1", err::syntax_invalid, "datatype:37"},
    });
}

TEST_F(lexer_test, times) {
    // Values are in seconds. Two whole parts mean hours and minutes, so 1:30 is 3600 + 1800 =
    // 5400; a fraction in the second part turns them into minutes and seconds, so 1:30.5 is 60 +
    // 30.5 = 90.5. A leading minus negates the whole time.
    expect_loads({
        {"1:30", "time:5400"},
        {"-1:30", "time:-5400"},
        {"1:30:15", "time:5415"},
        {"1:30.5", "time:90.5"},
        {"12:30.5", "time:750.5"},
        {"0:0:1.25", "time:1.25"},
    });
    expect_errors({{"1:30:", err::syntax_invalid, "datatype:43"},
                   {"1:2:3:4", err::syntax_invalid, "datatype:43"}});
}

TEST_F(lexer_test, dates_in_every_form) {
    const std::string jan15 = "date:2020-1-15";
    // The number after the slash is the time in seconds converted to UTC, and the z number is the
    // zone in quarter hours, with 64 added for a negative one. 10:30 at +02:00 is 8:30 UTC, thus
    // 30600 and z8. 22:00 at -3:30 becomes 25:30, thus 91800 and z78 (64 + 14), and the day is
    // left as written instead of being carried over.
    expect_loads({
        {"2020-01-15", jan15},
        {"15-1-2020", jan15},
        {"15-Jan-2020", jan15},
        {"15/January/2020", jan15},
        {"2020/1/15", jan15},
        {"15-janu-2020", jan15},
        {"1-2-03 1-2-99", "date:2003-2-1 date:1999-2-1"},
        {"29-Feb-2020", "date:2020-2-29"},
        {"20200115T1230Z", "date:2020-1-15/45000z0"},
        {"2020-W03-2", "date:2020-1-14"},
        {"2021-W01", "date:2021-1-4"},
        {"2020-015 2020-060", "date:2020-1-15 date:2020-2-29"},
        {"1-Jan-2020/10:30:00+02:00", "date:2020-1-1/30600z8"},
        {"1-Jan-2020/22:00-3:30", "date:2020-1-1/91800z78"},
        {"1-Jan-2020/1:00-0:30", "date:2020-1-1/5400z66"},
    });
    // Days are checked against the month and leap year, so 29-Feb loads for 2020 but not for 2019.
    // A month name may be shortened, as in janu, but two letters such as Ma are refused; day 0 of
    // a year and day 8 of a week fail too.
    expect_errors({
        {"31-Feb-2020", err::syntax_invalid, "datatype:47"},
        {"29-Feb-2019", err::syntax_invalid, "datatype:47"},
        {"15-Ma-2020", err::syntax_invalid, "datatype:47"},
        {"1-Jan-2020/24:00", err::syntax_invalid, "datatype:47"},
        {"2020-000", err::syntax_invalid, "datatype:47"},
        {"2020-W03-8", err::syntax_invalid, "datatype:47"},
    });
}

// Currency codes are looked up in the system object's list, which only the
// booted language has: the language cases load them.
TEST_F(lexer_test, money) {
    // Amounts keep exactly five decimals, padded with zeros, and leading zeros are dropped.
    expect_loads({
        {"$12 $12.345 -$1'000.50", "money:12.00000 money:12.34500 money:-1000.50000"},
        {"$0 $0.5 $007", "money:0.00000 money:0.50000 money:7.00000"},
        {"$99999999999999999.99999", "money:99999999999999999.99999"},
    });
    // Six decimals or 18 digits before the point are refused instead of being rounded, and an
    // apostrophe must have a digit after it.
    expect_errors({
        {"$12.123456", err::syntax_invalid, "datatype:49"},
        {"$1'", err::syntax_invalid, "datatype:49"},
        {"AB$5", err::syntax_invalid, "datatype:49"},
        {"XYZ$5", err::syntax_invalid, "datatype:49"},
        {"$123456789012345678", err::syntax_invalid, "datatype:49"},
    });
}

TEST_F(lexer_test, strings_and_their_escapes) {
    // In parentheses a caret takes either a name, in any case, or a hexadecimal code point: ^(41)
    // is A. A caret before a character with no special meaning gives that character, as ^! does.
    // Braces nest and may span lines. The raw form keeps carets as they are and closes only at a
    // brace followed by as many percent signs as opened it, so }% inside %%{ is plain text.
    expect_loads({
        {"\"a^\"b\"", "\"a\"b\""},
        {"\"^(tab)x\" \"^(41)\" \"^-^/^~\"", "\"\tx\" \"A\" \"\t\n\x7F\""},
        {"\"a^@b\"", std::string("\"a\0b\"", 5)},
        {"\"^(1F600)\"", "\"\xF0\x9F\x98\x80\""},
        {"\"^(TAB)^(Line)^[^!\"", "\"\t\n\x1B!\""},
        {"\"\xC3\xA9\"", "\"\xC3\xA9\""},
        {"{a {b} c} {x^}y}", "\"a {b} c\" \"x}y\""},
        {"{line\nbreak}", "\"line\nbreak\""},
        {"%%{ a }% b }%% %{raw ^/}%", "\" a }% b \" \"raw ^/\""},
    });
    // The unit is the width in bytes of each stored character. Code point 1F600 needs four and 100
    // needs two; the accented e also gets two, although its code E9 would fit in one.
    EXPECT_EQ(unit_of(first_of("\"\xC3\xA9\"")), 2u);
    EXPECT_EQ(unit_of(first_of("\"^(1F600)\"")), 4u);
    EXPECT_EQ(unit_of(first_of("\"^(100)\"")), 2u);
    // 110000 is just above the last Unicode code point, 10FFFF. The final three rows are malformed
    // UTF-8: a lone continuation byte, a sequence cut short by the closing quote, and an encoded
    // surrogate.
    expect_errors({
        {"\"^(110000)\"", err::syntax_invalid, "datatype:7"},
        {"\"a\nb\"", err::syntax_invalid, "datatype:7"},
        {"{a", err::syntax_invalid, "datatype:7"},
        {"{a {b}", err::syntax_invalid, "datatype:7"},
        {"%{x}%%", err::syntax_invalid, "datatype:7"},
        {"\"\x80\"", err::syntax_invalid, "datatype:7"},
        {"\"\xC3\"", err::syntax_invalid, "datatype:7"},
        {"\"\xED\xA0\x80\"", err::syntax_invalid, "datatype:7"},
    });
}

TEST_F(lexer_test, characters) {
    expect_loads({
        {"#\"a\" #\"^/\" #\"^(esc)\" #\"\xC3\xA9\"", "char:97 char:10 char:27 char:233"},
        {"#\"^\"\" #\"^(1F600)\"", "char:34 char:128512"},
    });
    // Exactly one character must stand between the quotes after escapes are resolved, so both two
    // and none fail.
    expect_errors({
        {"#\"ab\"", err::syntax_invalid, "datatype:10"},
        {"#\"\"", err::syntax_invalid, "datatype:10"},
        {"#\"^(110000)\"", err::syntax_invalid, "datatype:10"},
    });
}

TEST_F(lexer_test, files_urls_emails_tags_and_refs) {
    // Percent codes in files and URLs are decoded to bytes, which are then read as UTF-8: %C3%A9
    // gives one accented e. In a tag, a > inside a quoted attribute does not close it. Signs such
    // as % or < with nothing attached load as words.
    expect_loads({
        {"%a%20b %\"a b\"", "file:a b file:a b"},
        {"%/home/u/x.txt %caf%C3%A9", "file:/home/u/x.txt file:caf\xC3\xA9"},
        {"http://a.b/c%20d mailto:x", "url:http://a.b/c d url:mailto:x"},
        {"joe@example.com", "email:joe@example.com"},
        {"<a href=\"x>y\"> </b>", "tag:a href=\"x>y\" tag:/b"},
        {"@name", "ref:name"},
        {"% %% <", "word:% word:%% word:<"},
    });
    expect_errors({{":a:b", err::syntax_invalid, "datatype:18"},
                   {"'a:b", err::syntax_invalid, "datatype:17"}});
}

TEST_F(lexer_test, binaries_in_three_bases) {
    // The prefix gives the base, with 16 when there is none, and the result always prints in base
    // 16. Blanks may split a digit pair, so 0 A 0b is 0A0B. A semicolon hides the rest of its
    // line, including a closing brace.
    expect_loads({
        {"#{0A} 2#{00001010} 64#{Cg==} 16#{0a}", "#{0A} #{0A} #{0A} #{0A}"},
        {"#{0 A 0b} #{}", "#{0A0B} #{}"},
        {"#{01 ; comment }\n 02}", "#{0102}"},
        {"64#{SGVsbG8=} 64#{SGVs bG8h}", "#{48656C6C6F} #{48656C6C6F21}"},
        {"2#{11111111 00000000}", "#{FF00}"},
    });
    // Digits must fill whole bytes: an odd count in base 16 or three bits in base 2 fail instead
    // of being padded.
    expect_errors({
        {"#{0A1}", err::syntax_invalid, "datatype:41"},
        {"2#{101}", err::syntax_invalid, "datatype:41"},
        {"3#{00}", err::syntax_invalid, "datatype:41"},
        {"64#{C===}", err::syntax_invalid, "datatype:41"},
        {"#{0G}", err::syntax_invalid, "datatype:41"},
        {"64#{\xC3\xA9}", err::syntax_invalid, "datatype:41"},
    });
}

TEST_F(lexer_test, words_and_their_subtypes) {
    // A # ends the word before it, so a#b gives two values without a blank between them. The
    // no-break space (C2 A0) and the ideographic space (E3 80 80) separate values too. The last
    // literal is split because a following a, b or d would be taken as a further digit of the
    // hexadecimal escape.
    expect_loads({
        {"a: 1 :a 'a", "set-word:a int:1 get-word:a lit-word:a"},
        {"<= <> >= == =? // ** + - . %",
         "word:<= word:<> word:>= word:== word:=? word:// word:** word:+ word:- word:. word:%"},
        {"a#b", "word:a issue:b"},
        {"#abc #1-2 #a.b", "issue:abc issue:1-2 issue:a.b"},
        {"/local / // ///", "refinement:local word:/ word:// word:///"},
        {"\xC2\xA0"
         "a a\xC2\xA0"
         "b c\xE3\x80\x80"
         "d",
         "word:a word:a word:b word:c word:d"},
    });
    // A stray byte 80 outside a string is syntax_bad_char, while the same byte inside quotes is an
    // invalid string.
    expect_errors({
        {"'a:", err::syntax_invalid, "datatype:17"},
        {"# x", err::syntax_invalid, "datatype:20"},
        {"/a:", err::syntax_invalid, "datatype:19"},
        {":a:", err::syntax_invalid, "datatype:15"},
        {"\x80", err::syntax_bad_char, nullptr},
    });
}

TEST_F(lexer_test, words_are_bound_to_the_global_context) {
    cell w = first_of("Print");
    EXPECT_EQ(word_context(&w), _context::ctx.global);
    EXPECT_STREQ(symbol::c_text(word_symbol(&w)), "Print");
    cell out = UNSET_CELL;
    // The length is passed explicitly, and scan_one succeeds only when those bytes form exactly
    // one valid value: a b fails for holding two. On the malformed 1a it returns false instead of
    // raising an error.
    EXPECT_TRUE(text_scan::hooks.scan_one(reinterpret_cast<const uint8_t*>("a:"), 2, &out));
    EXPECT_EQ(describe(out), "set-word:a");
    EXPECT_TRUE(text_scan::hooks.scan_one(reinterpret_cast<const uint8_t*>("12"), 2, &out));
    EXPECT_EQ(describe(out), "int:12");
    EXPECT_FALSE(text_scan::hooks.scan_one(reinterpret_cast<const uint8_t*>("a b"), 3, &out));
    EXPECT_FALSE(text_scan::hooks.scan_one(reinterpret_cast<const uint8_t*>("1a"), 2, &out));
}

TEST_F(lexer_test, paths) {
    // A leading quote or colon, or a trailing colon, sets the kind of the whole path and not of
    // the element it touches. After a slash, though, a quote or colon belongs to that element
    // alone, as in a/:b.
    expect_loads({
        {"a/b/c", "path(word:a word:b word:c)"},
        {"'a/b :a/b a/b:",
         "lit-path(word:a word:b) get-path(word:a word:b) set-path(word:a word:b)"},
        {"a/(1 + 2)/c", "path(word:a (int:1 word:+ int:2) word:c)"},
        {"a/1/\"s\"/:b/'c", "path(word:a int:1 \"s\" get-word:b lit-word:c)"},
        {"[a/b]", "[path(word:a word:b)]"},
        {"a/(1, 2)", "path(word:a point2D:1,2)"},
    });
    // A colon in the middle, a slash with nothing after it and a block as an element are all
    // refused.
    expect_errors({
        {"a/b:/c", err::syntax_invalid, "datatype:25"},
        {"a/", err::syntax_invalid, "datatype:25"},
        {"a/[b]", err::syntax_invalid, nullptr},
    });
}

TEST_F(lexer_test, maps_and_points) {
    // A comma is what tells a point from a paren: (1 + 2) stays a paren, and two or three numbers
    // with commas give a 2D or 3D point.
    expect_loads({
        {"#[a 1 b 2]", "map[set-word:a int:1 set-word:b int:2]"},  // keys normalised as the map enters them
        {"(1, 2) (1,2) (1.5, -2.5, 3)", "point2D:1,2 point2D:1,2 point3D:1.5,-2.5,3"},
        {"(1 + 2)", "(int:1 word:+ int:2)"},
        {"(1.#INF, 0)", "point2D:inf,0"},
    });
    // A map needs an even number of values, and a comma means something only inside parentheses,
    // so a bare 1, 2 fails.
    expect_errors({
        {"#[a 1 b]", err::syntax_invalid, "datatype:40"},
        {"(1, )", err::syntax_invalid, "datatype:51"},
        {"1, 2", err::syntax_invalid, "datatype:51"},
        {"(1, 2, 3, 4)", err::syntax_invalid, "datatype:52"},
        {"(x , y)", err::syntax_missing, "char:40"},
        {"(a, b)", err::syntax_invalid, "datatype:12"},
    });
}

TEST_F(lexer_test, new_line_flags_follow_line_breaks_before_values) {
    cell v = scan_text("a\n[b]\n{x\ny} \"z\"").value;
    cell* c = series_buffer_of(&v)->cells();
    // The flag marks a value with a line break before it. The four cells are a, [b], the braced
    // string and z.
    EXPECT_FALSE(cell_ops::new_line_q(c));
    EXPECT_TRUE(cell_ops::new_line_q(c + 1));
    EXPECT_TRUE(cell_ops::new_line_q(c + 2));
    // The break inside the braced string belongs to that string and does not mark the value after
    // it.
    EXPECT_FALSE(cell_ops::new_line_q(c + 3));
    cell first = first_of("\n1");
    EXPECT_TRUE(cell_ops::new_line_q(&first));
}

TEST_F(lexer_test, one_value_prescan_and_scan_modes) {
    // With one value asked for, scanning stops right behind it, so only one byte of 1 2 is
    // consumed.
    scan_result r = scan_text("1 2", true);
    EXPECT_EQ(describe(r.value), "int:1");
    EXPECT_EQ(r.consumed, 1u);
    r = scan_text("[a b]", false, false);
    EXPECT_EQ(r.type, TYPE_BLOCK);
    // In these reduced modes a failure comes back as TYPE_ERROR; nothing is thrown, which is why
    // no error_of is needed.
    EXPECT_EQ(scan_text("[1 2", false, false).type, TYPE_ERROR);
    EXPECT_EQ(scan_text("12ab", true, true, false).type, TYPE_ERROR);
    EXPECT_EQ(scan_text("a/b", true, false).type, TYPE_PATH);
    EXPECT_EQ(scan_text("  $1.5 x", true, true, false).type, TYPE_MONEY);
    r = scan_text("\"ab\" x", true, true, false);
    EXPECT_EQ(r.type, TYPE_STRING);
    // Both quotes count, while the blank and the x after them are left unread.
    EXPECT_EQ(r.consumed, 4u);
}

TEST_F(lexer_test, a_nul_byte_ends_the_input) {
    // The length of 10 keeps the bytes after the NUL in the string; had the lexer read on, the
    // unmatched ] would have raised an error.
    EXPECT_EQ(loaded(std::string("1 2\0 ]]] 3", 10)), "int:1 int:2");
}

TEST_F(lexer_test, large_inputs_grow_the_output_buffer) {
    std::string text;
    for (int i = 0; i < 5000; i++) {
        text += '[';
        text += std::to_string(i);
        text += " w] ";
    }
    cell v = scan_text(text).value;
    memory::series_buffer* b = series_buffer_of(&v);
    // An assertion and not an expectation, since the next line reads cell 4999 and needs it to
    // exist.
    ASSERT_EQ(b->length(), 5000u);
    EXPECT_EQ(describe(b->cells()[4999]), "[int:4999 word:w]");
}

TEST_F(lexer_test, string_values_are_scanned_from_their_index) {
    cell s = make_string("x [\xC3\xA9 1] y");
    // Index and length count characters, not UTF-8 bytes. Index 2 skips the x and the blank, and
    // the five characters of the block take six bytes in UTF-8, yet consumed is 5.
    set_series_head(&s, 2);
    cell out = UNSET_CELL;
    size_t consumed = 0;
    lexer::load_cstring(&out, &s, 5, {.consumed = &consumed});
    EXPECT_EQ(describe(out), "[[word:\xC3\xA9 int:1]]");
    EXPECT_EQ(consumed, 5u);
}

// ---- trace callbacks ----------------------------------------------------

namespace {

// A copy of one callback call, with the cells turned into text so that tests can compare it once
// the scan is over.
struct event {
    std::string name;
    std::string type;
    int32_t line;
    std::string token;
    size_t input_index;
};

struct tracer {
    std::vector<event> events;
    // The answer given to the lexer for each event; the default true lets everything through. A
    // test may also change the argument cells here to steer the scan.
    std::function<bool(const event&, cell* args)> reply = [](const event&, cell*) { return true; };
    uint32_t mask = lexer::EVENT_ALL;
};

// The hook functions take no tracer parameter, so they reach the running test's tracer through
// this pointer. It is set only between SetUp and TearDown of lexer_trace_test.
tracer* current = nullptr;

bool run_tracer(const cell*, cell* args) {
    event e{symbol::c_text(word_symbol(&args[lexer::ARG_EVENT])), describe(args[lexer::ARG_TYPE]),
            integer_value(&args[lexer::ARG_LINE]), describe(args[lexer::ARG_TOKEN]),
            payload_word(&args[lexer::ARG_INPUT], 1)};
    // Recorded before the reply is asked, so refused events appear in the list as well.
    current->events.push_back(e);
    return current->reply(e, args);
}

uint32_t tracer_mask(const cell*) { return current->mask; }

class lexer_trace_test : public lexer_test {
protected:
    void SetUp() override {
        lexer_test::SetUp();
        current = &t;
        // Saved after the base SetUp, so that TearDown restores the hooks as ensure_lexer left
        // them.
        saved = lexer::callbacks;
        lexer::callbacks.run_callback = run_tracer;
        lexer::callbacks.event_mask = tracer_mask;
    }
    void TearDown() override {
        lexer::callbacks = saved;
        current = nullptr;
    }

    lexer::hooks saved;

    scan_result trace(const std::string& text, bool load = true) {
        cell input = make_string(text);
        scan_result r{UNSET_CELL, 0, 0};
        // A length of -1 takes the whole string. The return value is the type, while the value and
        // the consumed count are written through the pointers.
        r.type = lexer::load_cstring(
            &r.value, &input, -1, {.load = load, .consumed = &r.consumed, .callback = &callback});
        return r;
    }

    std::string names() const {
        std::string out;
        for (const event& e : t.events) out += (out.empty() ? "" : " ") + e.name;
        return out;
    }

    tracer t;
    // Only its presence matters, because run_tracer and tracer_mask ignore the callback cell they
    // are given.
    cell callback = TRUE_CELL;
};

}  // namespace

TEST_F(lexer_trace_test, events_come_in_order_with_their_extent) {
    trace("[a 1]");
    EXPECT_EQ(names(), "prescan open prescan scan load prescan scan load prescan close");
    ASSERT_EQ(t.events.size(), 10u);
    // Outside load events the token is a pair of positions counted from 1, the second being the
    // end, just past the token: the digit 1 in [a 1] is 4x5. At open both are the bracket's own
    // position, and close runs from the opening bracket to the closing one.
    EXPECT_EQ(t.events[1].token, "pair:1x1");
    EXPECT_EQ(t.events[2].type, "datatype:15");
    EXPECT_EQ(t.events[4].token, "word:a");
    EXPECT_EQ(t.events[6].token, "pair:4x5");
    EXPECT_EQ(t.events[7].token, "int:1");
    EXPECT_EQ(t.events[9].token, "pair:1x5");
    EXPECT_EQ(t.events[9].type, dt(TYPE_BLOCK));
}

TEST_F(lexer_trace_test, the_mask_filters_events) {
    t.mask = lexer::EVENT_ERROR | lexer::EVENT_LOAD;
    trace("a 1");
    EXPECT_EQ(names(), "load load");
}

TEST_F(lexer_trace_test, a_false_load_reply_drops_the_value) {
    // Refusing a load discards the finished value only; the scan carries on with b.
    t.reply = [](const event& e, cell*) {
        return !(e.name == "load" && e.type == dt(TYPE_INTEGER));
    };
    EXPECT_EQ(describe(trace("a 1 b").value), "[word:a word:b]");
}

TEST_F(lexer_trace_test, a_false_prescan_reply_skips_the_token) {
    t.reply = [](const event& e, cell*) {
        return !(e.name == "prescan" && e.type == dt(TYPE_INTEGER));
    };
    EXPECT_EQ(describe(trace("a 1 b").value), "[word:a word:b]");
}

TEST_F(lexer_trace_test, a_false_scan_reply_skips_loading) {
    // Here the token is recognised but its value is never built, so both words vanish and the
    // integer stays.
    t.reply = [](const event& e, cell*) { return !(e.name == "scan" && e.type == dt(TYPE_WORD)); };
    EXPECT_EQ(describe(trace("a 1 b").value), "[int:1]");
}

TEST_F(lexer_trace_test, a_false_open_or_close_reply_leaves_the_nesting) {
    // With both refused, no inner block is made and the word lands in the outer one.
    t.reply = [](const event& e, cell*) { return e.name != "open" && e.name != "close"; };
    EXPECT_EQ(describe(trace("[a]").value), "[word:a]");
    // Refusing only the close leaves the block open at the end of the input, which then fails as
    // an unclosed block.
    t.reply = [](const event& e, cell*) { return e.name != "close"; };
    try {
        trace("[a]");
        ADD_FAILURE() << "the block stayed open without an error";
    } catch (const unwind&) {
        EXPECT_EQ(last_error.id, err::syntax_missing);
        // The throw skips the normal return path, so the stack is reset by hand before anything
        // else uses it.
        stack::st.top = stack::st.arguments;
    }
}

TEST_F(lexer_trace_test, a_false_error_reply_stops_quietly) {
    // A false answer to the error event suppresses the throw: the scan returns TYPE_ERROR with
    // none as its value.
    t.reply = [](const event& e, cell*) { return e.name != "error"; };
    scan_result r = trace("[1 2");
    EXPECT_EQ(r.type, TYPE_ERROR);
    EXPECT_EQ(describe(r.value), "none");
    EXPECT_EQ(t.events.back().name, "error");
    EXPECT_EQ(t.events.back().type, dt(TYPE_BLOCK));
}

TEST_F(lexer_trace_test, a_true_error_reply_lets_the_error_be_raised) {
    try {
        trace("1 12ab");
        ADD_FAILURE() << "no error";
    } catch (const unwind&) {
        EXPECT_EQ(last_error.id, err::syntax_invalid);
        stack::st.top = stack::st.arguments;
    }
    EXPECT_EQ(t.events.back().name, "error");
}

TEST_F(lexer_trace_test, a_callback_moving_the_input_makes_the_scan_resume_there) {
    t.reply = [](const event& e, cell* args) {
        // Index 10 is the position of the 3, counted from 0, so both words between are never
        // scanned.
        if (e.name == "load" && e.token == "word:a") set_series_head(&args[lexer::ARG_INPUT], 10);
        return true;
    };
    EXPECT_EQ(describe(trace("a skip me 3").value), "[word:a int:3]");
}

TEST_F(lexer_trace_test, binary_input_is_counted_in_bytes_of_the_series) {
    // The literal is split because the a would otherwise extend the hexadecimal escape. The three
    // bytes in front are the UTF-8 byte order mark.
    cell bin = make_binary("\xEF\xBB\xBF" "ab c");
    const uint8_t* bytes = series_buffer_of(&bin)->head_ptr() + 3;
    cell out = UNSET_CELL;
    size_t consumed = 0;
    // The scan starts behind the mark, but input_series lets the callback's index count from the
    // head of the binary: after ab it is 3 + 2 = 5. Token positions still count from the start of
    // the scanned bytes, giving 1x3.
    lexer::scan(&out, bytes, 4,
                {.consumed = &consumed, .callback = &callback, .input_series = &bin});
    EXPECT_EQ(describe(out), "[word:ab word:c]");
    EXPECT_EQ(consumed, 4u);
    ASSERT_GE(t.events.size(), 3u);
    EXPECT_EQ(t.events[2].name, "load");
    EXPECT_EQ(t.events[2].input_index, 5u);
    EXPECT_EQ(t.events[1].token, "pair:1x3");
}

TEST_F(lexer_trace_test, a_scan_inside_a_callback_keeps_the_outer_values) {
    std::string inner_text;
    for (int i = 0; i < 3000; i++) inner_text += "[x] ";
    size_t inner_count = 0;
    t.reply = [&](const event& e, cell*) {
        // This fires in the middle of the outer scan, with one block finished and the second still
        // open. The 3000 inner blocks put a heavy load on the lexer at that point, and the outer
        // values must come out unchanged.
        if (e.name == "load" && e.token == "word:b" && inner_count == 0) {
            lexer::hooks outer = lexer::callbacks;
            lexer::callbacks.run_callback = nullptr;  // the inner scan is not traced
            cell inner = scan_text(inner_text).value;
            inner_count = series_buffer_of(&inner)->length();
            lexer::callbacks = outer;
        }
        return true;
    };
    EXPECT_EQ(describe(trace("[a 1] [b \"s\"] c").value), "[[word:a int:1] [word:b \"s\"] word:c]");
    EXPECT_EQ(inner_count, 3000u);
}

TEST_F(lexer_trace_test, comments_are_reported_as_scan_events) {
    trace("; note\n1");
    ASSERT_FALSE(t.events.empty());
    EXPECT_EQ(t.events[0].name, "prescan");
    EXPECT_EQ(t.events[1].name, "scan");
    // The comment takes six characters, so its end is position 7, the line feed, which is not part
    // of it.
    EXPECT_EQ(t.events[1].token, "pair:1x7");
}

TEST_F(lexer_trace_test, braced_strings_open_and_close) {
    trace("{a{b}c}");
    // The nested braces raise no events of their own; only the outermost pair opens and closes.
    EXPECT_EQ(names(), "prescan open close scan load");
}

// ---- the conversion helpers ---------------------------------------------

namespace {

// Passes one-byte units and hands error through untouched; callers clear it first when they expect
// 0.
int32_t integer_of(const std::string& text, int32_t* error) {
    return lexer::scan_integer_string(reinterpret_cast<const uint8_t*>(text.data()),
                                      int64_t(text.size()), 1, error);
}

}  // namespace

TEST_F(lexer_test, integer_and_float_strings) {
    int32_t error = 0;
    EXPECT_EQ(integer_of("-2147483648", &error), INT32_MIN);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(integer_of("1'000", &error), 1000);
    // Too large a number gives -2, while text that is not a number gives -1. With 12a the digits
    // read before the letter are still returned.
    integer_of("-21474836480", &error);
    EXPECT_EQ(error, -2);
    error = 0;
    EXPECT_EQ(integer_of("12a", &error), 12);
    EXPECT_EQ(error, -1);

    cell s = make_string("1,5");
    error = 0;
    double d = lexer::scan_float_string(series_buffer_of(&s)->head_ptr(), 3, 1, &error);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(error, 0);
    // 313 digits are beyond the range of a double, which ends near 1.8e308.
    std::string long_text(313, '1');
    lexer::scan_float_string(reinterpret_cast<const uint8_t*>(long_text.data()), 313, 1, &error);
    EXPECT_EQ(error, -1);

    // Wider units read the same.
    cell wide = make_string_from({'4', '2', 0x100});
    error = 0;
    // The character 100 forces two-byte units on the string; the length of 2 counts units, so that
    // character itself is not read.
    EXPECT_EQ(lexer::scan_integer_string(series_buffer_of(&wide)->head_ptr(), 2, 2, &error), 42);
    EXPECT_EQ(error, 0);
}

TEST_F(lexer_test, money_and_tuple_strings) {
    struct row {
        const char* text;
        const char* value;  // null when the text must fail
    };
    // The dollar sign may be left out, but a point needs digits on both sides, and empty text is
    // an error, not zero.
    for (const row& r : {row{"$1'234.50", "money:1234.50000"}, row{"$.5", nullptr},
                         row{"$1.", nullptr}, row{"$1''0", nullptr}, row{"EU$5", nullptr},
                         row{"-12.5", "money:-12.50000"}, row{"", nullptr}}) {
        int32_t error = 0;
        cell out = UNSET_CELL;
        lexer::scan_money_string(reinterpret_cast<const uint8_t*>(r.text),
                                 int64_t(std::strlen(r.text)), 1, &error, &out);
        if (r.value) {
            EXPECT_EQ(error, 0) << r.text;
            EXPECT_EQ(describe(out), r.value) << r.text;
        } else {
            EXPECT_EQ(error, -1) << r.text;
        }
    }
    int32_t error = 0;
    cell out = UNSET_CELL;
    lexer::scan_tuple_string(reinterpret_cast<const uint8_t*>("1.2.3"), 5, 1, &error, &out);
    EXPECT_EQ(describe(out), "tuple:1.2.3");
    lexer::scan_tuple_string(reinterpret_cast<const uint8_t*>("1.256"), 5, 1, &error, &out);
    EXPECT_EQ(error, -1);
}

// ---- trace callbacks written in the language ------------------------------

namespace {

cell code_of(const char* text) {
    cell source = make_string(text);
    cell b = UNSET_CELL;
    lexer::load_cstring(&b, &source, -1);
    return b;
}

// A callback of the trace signature with the given body.
cell callback_of(const char* body) {
    // These names are what a body uses for its arguments, in the order the lexer passes them; one
    // test below assigns to input to move the scan.
    return function_of(code_of("event input type line token"), code_of(body));
}

scan_result traced_by(const cell& callback, const char* text) {
    // Callback, input and result sit on the runtime stack and not in C++ locals, so that they stay
    // reachable when the callback makes the collector run.
    cell* fn = stack::push(&callback);
    cell* input = stack::push(&UNSET_CELL);
    *input = make_string(text);
    cell* out = stack::push(&UNSET_CELL);
    scan_result r{UNSET_CELL, 0, 0};
    r.type = lexer::load_cstring(out, input, -1, {.consumed = &r.consumed, .callback = fn});
    r.value = *out;
    return r;
}

// Leaves lexer::callbacks alone, so the mask and the reply come from the language function itself.
class lexer_callback_test : public replacing_test {};

}  // namespace

TEST_F(lexer_callback_test, a_body_starting_with_a_block_chooses_the_events) {
    cell quiet = callback_of("[error] #(false)");
    scan_result r = traced_by(quiet, "[1 2");
    EXPECT_EQ(r.type, TYPE_ERROR);
    EXPECT_EQ(describe(r.value), "none");
    // A block at the head of the body lists the wanted events; a body without one receives them
    // all.
    EXPECT_EQ(lexer::callbacks.event_mask(&quiet), lexer::EVENT_ERROR);
    cell all = callback_of("#(true)");
    EXPECT_EQ(lexer::callbacks.event_mask(&all), lexer::EVENT_ALL);
    EXPECT_EQ(describe(traced_by(all, "a [1]").value), "[word:a [int:1]]");
}

TEST_F(lexer_callback_test, a_false_load_answer_drops_every_value) {
    EXPECT_EQ(describe(traced_by(callback_of("[load] #(false)"), "a 1 b").value), "[]");
}

TEST_F(lexer_callback_test, moving_input_to_its_tail_ends_the_scan) {
    // Defines tail as a global word because the callback body calls it.
    set_global("tail", action_of(ACT_TAIL, block_of({word_of("series")})));
    scan_result r = traced_by(callback_of("[load] input: tail input #(true)"), "a b c");
    EXPECT_EQ(describe(r.value), "[word:a]");
    // Moving to the tail counts the skipped text as consumed, so all five characters are reported
    // although only a was loaded.
    EXPECT_EQ(r.consumed, 5u);
}

TEST_F(lexer_callback_test, values_survive_collections_inside_the_callback) {
    collector::state saved = collector::gc;
    // Switched on only around the scan, so that collections hit values that are still being
    // assembled.
    collector::gc.active = collector::gc.stress = true;
    scan_result r = traced_by(callback_of("#(true)"), "a [1 \"s\" #{0A}] %f b");
    collector::gc.active = saved.active;
    collector::gc.stress = saved.stress;
    EXPECT_EQ(describe(r.value), "[word:a [int:1 \"s\" #{0A}] file:f word:b]");
}
