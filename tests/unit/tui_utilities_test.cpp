// The backend's shared utilities: colours to palette entries, face flags as
// bits, text measured in terminal columns, and the backend's own words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/backend_words.h"
#include "gui/colors.h"
#include "gui/utilities.h"
#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/base/value.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/text.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// The helpers below allocate strings and load source text, so the runtime has to be up before any
// test body runs. Screen and window state are not reset here, unlike in tui_test.
class tui_utilities_test : public ::testing::Test {
protected:
    void SetUp() override { ensure_runtime(); }
};

// The length sits in the header word beside the type, which is why 3 is shifted in there. The cell
// starts zeroed, so a test can raise the length to 4 and fill in the fourth byte later.
cell tuple3(uint8_t r, uint8_t g, uint8_t b) {
    cell t{TYPE_TUPLE | (3u << TUPLE_LENGTH_SHIFT), 0, 0, 0};
    uint8_t* p = tuple_bytes(&t);
    p[0] = r, p[1] = g, p[2] = b;
    return t;
}

// The length passed on is in bytes, not characters: "a\xe4\xb8\xad" is two characters but gives 4.
// An embedded zero byte would cut the text short.
cell text(const char* utf8) {
    return *string::from_utf8(reinterpret_cast<const uint8_t*>(utf8), uint32_t(std::strlen(utf8)));
}

// The first value of the source text.
cell value_of(const char* source) {
    // Loading yields a block of values, so the source must hold at least one value for index 0 to
    // exist.
    cell b = load_source(source);
    return *block::zs_abs_at(&b, 0);
}

TEST_F(tui_utilities_test, nearest_palette_entries) {
    struct {
        uint8_t r, g, b;
        uint32_t entry;
    } cases[] = {
        {255, 0, 0, 196},    {128, 128, 128, 244}, {0, 0, 0, 16},     {255, 255, 255, 231},
        {238, 238, 238, 255}, {8, 8, 8, 232},      {95, 135, 175, 67}, {47, 114, 115, 24},
        {0, 0, 255, 21},     {1, 2, 3, 16},        {250, 250, 250, 231},
    };
    // Entries from 16 are a cube with levels 0, 95, 135, 175, 215, 255: 95.135.175 has indices 1,
    // 2, 3, so 16 + 36 + 12 + 3 = 67. Greys from 232 are 8 + 10 per step, so 128 is 232 + 12 =
    // 244. In 47.114.115 the blue lies 20 from both 95 and 135, and entry 24 expects the higher.
    for (auto& c : cases) {
        cell t = tuple3(c.r, c.g, c.b);
        uint32_t color = gui::rgb_to_xterm256(gui::tuple_to_color(&t));
        EXPECT_EQ(color, gui::color_word(gui::COLOR_PALETTE, c.entry))
            << int(c.r) << "." << int(c.g) << "." << int(c.b);
    }
    cell t = tuple3(255, 0, 0);
    // Only a fourth byte of 255 selects the terminal's default colour; at 254 the same red gives
    // entry 196 again.
    set_tuple_length(&t, 4);
    tuple_bytes(&t)[3] = 255;
    EXPECT_EQ(gui::tuple_to_color(&t), 0xFF0000FFu);
    EXPECT_EQ(gui::rgb_to_xterm256(gui::tuple_to_color(&t)), gui::color_word(gui::COLOR_DEFAULT, 0));
    tuple_bytes(&t)[3] = 254;
    EXPECT_EQ(gui::rgb_to_xterm256(gui::tuple_to_color(&t)), gui::color_word(gui::COLOR_PALETTE, 196));
}

TEST_F(tui_utilities_test, measured_text) {
    struct {
        const char* text;
        int32_t max, width, count, lines;
    } cases[] = {
        {"ab\ncde", 10, 3, 6, 2},
        {"abcdef", 3, 3, 3, 1},
        {"", 5, 0, 0, 1},
        {"a\xe4\xb8\xad", 2, 1, 1, 1},                  // the wide character would end past 2
        {"a\xe4\xb8\xad", 3, 3, 2, 1},
        {"\xe4\xb8\xad\xe4\xb8\xad", 3, 2, 1, 1},
        {"abcd\nef\n", 100, 4, 8, 3},
        {"e\xcc\x81x", 2, 2, 3, 1},                     // a combining mark takes no column
    };
    // Width is the widest line in columns, while count is in code points and includes newlines:
    // "ab\ncde" gives 3 and 6. Reaching max stops the measuring and does not wrap, so "abcdef" at
    // 3 stays one line. A trailing newline opens another line, and empty text still has one.
    for (auto& c : cases) {
        cell s = text(c.text);
        gui::text_measure m = gui::measure_text(&s, c.max);
        EXPECT_EQ(m.width, c.width) << c.text;
        EXPECT_EQ(m.count, c.count) << c.text;
        EXPECT_EQ(m.lines, c.lines) << c.text;
    }
}

TEST_F(tui_utilities_test, utf16_counts) {
    // The literals are split after \x80 because b and c are hex digits and would otherwise be read
    // as part of the escape.
    cell astral = text("a\xf0\x9f\x98\x80" "b\xf0\x9f\x98\x80" "c");  // a U b U c
    cell narrow = text("abc\xe4\xb8\xad");
    struct {
        cell* s;
        int32_t offset, count, delta, result;
    } cases[] = {
        {&astral, 0, 5, 1, 7}, {&astral, 0, 2, 1, 3}, {&astral, 2, 3, 1, 4},
        {&astral, 0, 7, -1, 5}, {&astral, 0, 3, -1, 2}, {&astral, 4, 9, 1, 9},
        {&narrow, 0, 4, 1, 4},
    };
    // With delta 1 the count is in code points and the result in UTF-16 units: all 5 characters
    // take 7 units, as each U takes two. With delta -1 it goes the other way, 7 back to 5. A count
    // past the end adds one for each missing character: from offset 4 only c is left, so 9 stays
    // 9.
    for (auto& c : cases)
        EXPECT_EQ(gui::utf16_count(c.s, c.offset, c.count, c.delta), c.result)
            << c.offset << " " << c.count << " " << c.delta;
}

TEST_F(tui_utilities_test, pair_to_point_in_place) {
    cell p = value_of("3x-4");
    gui::pair_to_point(&p);
    ASSERT_EQ(type_of(&p), uint32_t(TYPE_POINT2D));
    EXPECT_EQ(point_coord(&p, 0), 3.0f);
    EXPECT_EQ(point_coord(&p, 1), -4.0f);
    // An integer cell must keep its type, so a caller may pass a value that is not a pair.
    cell i = int_of(5);
    gui::pair_to_point(&i);
    EXPECT_EQ(type_of(&i), uint32_t(TYPE_INTEGER));
}

// The error id is preset to throw_break, so getting that value back means get_flags raised
// nothing. Without the preset, the id left by an earlier case would be returned.
err flags_error(const char* source) {
    cell v = value_of(source);
    last_error.id = err::throw_break;
    try {
        gui::get_flags(&v);
    } catch (const unwind&) {
        return last_error.id;
    }
    return err::throw_break;
}

TEST_F(tui_utilities_test, face_flags_as_bits) {
    struct {
        const char* source;
        uint32_t bits;
    } cases[] = {
        {"modal", 0x02000000},          {"[modal popup]", 0x03000000}, {"[]", 0},
        {"#(none)", 0},                  {"'no-border", 0x80000000},   {"[all-over focusable password fullscreen]", 0x00280003},
        {"[Resize no-title 1 \"x\"]", 0x44000000}, {"42", 0},
    };
    // Bits of several flags are joined, so modal 0x02000000 and popup 0x01000000 give 0x03000000.
    // Values that are not words, such as 1 and "x", add nothing, while an unknown word raises an
    // error. The try sits inside the loop so that one raising case does not hide the others.
    for (auto& c : cases) {
        cell v = value_of(c.source);
        try {
            EXPECT_EQ(gui::get_flags(&v), c.bits) << c.source;
        } catch (const unwind&) {
            ADD_FAILURE() << c.source << " raised " << int(last_error.id);
        }
    }
    EXPECT_EQ(flags_error("bogus"), err::script_invalid_arg);
    EXPECT_EQ(flags_error("[modal bogus]"), err::script_invalid_arg);
    EXPECT_EQ(flags_error("[modal]"), err::throw_break);  // nothing raised
}

TEST_F(tui_utilities_test, finding_a_flag) {
    struct {
        const char* facet;
        const char* flag;
        bool found;
    } cases[] = {
        {"[modal popup]", "popup", true}, {"modal", "MODAL", true},     {"#(none)", "popup", false},
        {"[modal 'popup]", "popup", true}, {"[modal]", "popup", false}, {"\"popup\"", "popup", false},
        {"'popup", "popup", false},       {"[[popup]]", "popup", false},
    };
    // Matching ignores case and takes a lit-word inside a block, but not one standing alone as the
    // facet. Strings and nested blocks do not match either.
    for (auto& c : cases) {
        cell facet = value_of(c.facet), flag = value_of(c.flag);
        EXPECT_EQ(gui::find_flag_q(&facet, &flag), c.found) << c.facet << " " << c.flag;
    }
}

TEST_F(tui_utilities_test, the_backend_words) {
    gui::make_backend_words();
    gui::make_backend_words();  // once per run
    EXPECT_FALSE(runtime::rt.start_up);
    EXPECT_EQ(gui::bw.symbols[3], gui::bw.symbols[43]);  // text, twice
    EXPECT_EQ(gui::bw.symbols[4], gui::bw.symbols[49]);  // image, twice
    EXPECT_EQ(gui::backend_symbol("window"), symbol::make("window"));
    // The stored symbol is the resolved one, so the expected value has to go through resolve as
    // well before the two can be compared.
    EXPECT_EQ(gui::backend_symbol("tabs"), symbol::resolve(symbol::make("tabs")));
    EXPECT_EQ(gui::backend_symbol("nothing"), 0u);
    // Collecting before the loop shows that the words and the scratch block stay valid when
    // nothing in the test itself holds them.
    collector::collect();
    for (uint32_t i = 0; i < gui::BACKEND_WORD_COUNT; i++) {
        const cell* w = &gui::bw.words[i];
        ASSERT_EQ(type_of(w), uint32_t(TYPE_WORD));
        EXPECT_STREQ(symbol::c_text(word_symbol(w)), gui::BACKEND_WORD_NAMES[i]);
    }
    EXPECT_EQ(type_of(&gui::bw.scratch), uint32_t(TYPE_BLOCK));
    EXPECT_EQ(block::zs_length(&gui::bw.scratch), 0);
}

}  // namespace
