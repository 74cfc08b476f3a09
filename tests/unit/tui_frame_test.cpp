// The bytes of the terminal backend's frames: the cells, colours and
// attributes as SGR sequences, the two display modes, the cursor placement,
// and that no frame carries a control byte of its cells' making.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "tests/unit/tui_support.h"

using namespace zef;
using namespace zef::gui;
using namespace zef::test_support;

namespace {

using tui_frame_test = tui_test;

// Draws one screen and returns its bytes. Earlier writes are cleared first, so the count proves
// that the frame went out in a single write. That check does not stop the test, hence the guard
// against an empty list.
std::string frame_of(int32_t w, int32_t h, std::initializer_list<tui_cell> cells, bool caret = false) {
    fill_screen(w, h, cells);
    tui_writes.clear();
    write_frame(caret);
    EXPECT_EQ(tui_writes.size(), 1u);
    return tui_writes.empty() ? std::string() : tui_writes[0];
}

TEST_F(tui_frame_test, a_full_screen_frame_is_one_write) {
    scr.full_screen = true;
    std::string f = frame_of(3, 2, {text_cell('a'), text_cell('b'), text_cell('c', ATTR_BOLD)});
    // In order: cursor home, two plain cells, bold on for c, default background before the line
    // break, then bold off once the blank second row begins. The three cells not given are written
    // as spaces.
    EXPECT_EQ(f, "\x1b[Hab\x1b[1mc\x1b[49m\r\n\x1b[22m   ");
    // The cursor ends on the second row, one below the frame's top.
    EXPECT_EQ(scr.lines_up, 1);
    EXPECT_EQ(scr.dirty, 0);
    EXPECT_TRUE(scr.frame_on_screen);
}

TEST_F(tui_frame_test, characters_of_the_cells) {
    scr.full_screen = true;
    // A masked cell shows a star even when it holds no character, while an unmasked empty cell
    // shows a space. A wide character fills two columns, so the ATTR_SKIP cell after it must write
    // nothing or the row would come out one column too long.
    struct {
        std::initializer_list<tui_cell> cells;
        const char* body;
    } cases[] = {
        {{text_cell(0, ATTR_MASKED), text_cell('x', ATTR_MASKED)}, "**"},
        {{text_cell(0x4E2D), text_cell(0, ATTR_SKIP), text_cell('z')}, "\xe4\xb8\xad" "z"},
        {{text_cell(0xE9), text_cell(0x1F600), text_cell(0)}, "\xc3\xa9\xf0\x9f\x98\x80 "},
        // Blink, hidden and the renderer's own bits write nothing.
        {{text_cell('p', ATTR_BLINK | ATTR_HIDDEN | ATTR_TEXT | ATTR_NO_FACE_TEXT), text_cell('q')}, "pq"},
    };
    for (auto& c : cases) {
        int32_t w = int32_t(c.cells.size());
        EXPECT_EQ(frame_of(w, 1, c.cells), std::string("\x1b[H") + c.body) << c.body;
    }
}

TEST_F(tui_frame_test, colour_words_as_sgr) {
    // In the 16-colour kind, 0 to 7 add to 30 or 40, 9 is the default colour, and 10 to 17 map to
    // the bright codes: 17 gives 90 + 7 = 97, and 16 as background gives 100 + 6 = 106. The
    // numbers 8 and 18 fall outside these ranges and, like the unknown kind 3, give a full reset.
    // RGB is split from the high byte down: 0x0A0B0C becomes 10;11;12.
    struct {
        uint32_t color;
        bool foreground;
        const char* sgr;
    } cases[] = {
        {color_word(COLOR_CODE16, 17), true, "\x1b[97m"},
        {color_word(COLOR_CODE16, 16), false, "\x1b[106m"},
        {color_word(COLOR_CODE16, 9), true, "\x1b[39m"},
        {color_word(COLOR_CODE16, 9), false, "\x1b[49m"},
        {color_word(COLOR_CODE16, 0), true, "\x1b[30m"},
        {color_word(COLOR_CODE16, 7), false, "\x1b[47m"},
        {color_word(COLOR_CODE16, 8), true, "\x1b[0m"},
        {color_word(COLOR_CODE16, 10), true, "\x1b[90m"},
        {color_word(COLOR_CODE16, 18), true, "\x1b[0m"},
        {color_word(COLOR_DEFAULT, 0), true, "\x1b[39m"},
        {color_word(COLOR_DEFAULT, 0), false, "\x1b[49m"},
        {color_word(COLOR_PALETTE, 196), true, "\x1b[38;5;196m"},
        {color_word(COLOR_PALETTE, 0), false, "\x1b[48;5;0m"},
        {color_word(COLOR_RGB, 0x0A0B0C), false, "\x1b[48;2;10;11;12m"},
        {color_word(COLOR_RGB, 0xFF0080), true, "\x1b[38;2;255;0;128m"},
        {color_word(3, 5), true, "\x1b[0m"},
    };
    for (auto& c : cases) {
        // Starts an empty composition, so composed() holds this case's bytes alone.
        frame_begin();
        emit_color(c.color, c.foreground);
        EXPECT_EQ(composed(), c.sgr) << std::hex << c.color;
    }
}

// Bold and dim share their reset: it comes first, and what stays is turned
// on again after it.
TEST_F(tui_frame_test, attribute_changes) {
    // A reset is needed only when bold or dim goes away: from dim to dim and bold, a single
    // sequence adds bold. Blink, hidden and masked have no sequence here, so changes among them
    // write nothing.
    struct {
        uint32_t from, to;
        const char* sgr;
    } cases[] = {
        {ATTR_BOLD, ATTR_DIM, "\x1b[22m\x1b[2m"},
        {ATTR_BOLD | ATTR_DIM, ATTR_BOLD, "\x1b[22m\x1b[1m"},
        {ATTR_BOLD | ATTR_DIM, ATTR_DIM, "\x1b[22m\x1b[2m"},
        {ATTR_DIM, ATTR_DIM | ATTR_BOLD, "\x1b[1m"},
        {0, ATTR_BOLD | ATTR_DIM, "\x1b[2m\x1b[1m"},
        {ATTR_BOLD, 0, "\x1b[22m"},
        {0, ATTR_INVERSE | ATTR_ITALIC | ATTR_STRIKE | ATTR_UNDERLINE, "\x1b[7m\x1b[3m\x1b[9m\x1b[4m"},
        {ATTR_INVERSE | ATTR_ITALIC | ATTR_STRIKE | ATTR_UNDERLINE, 0, "\x1b[27m\x1b[23m\x1b[29m\x1b[24m"},
        {ATTR_BLINK, ATTR_HIDDEN | ATTR_MASKED, ""},
    };
    for (auto& c : cases) {
        frame_begin();
        emit_attribute_changes(tui_cell{'a', 0, 0, c.from}, tui_cell{'b', 0, 0, c.to});
        EXPECT_EQ(composed(), c.sgr) << std::hex << c.from << " to " << c.to;
    }
    frame_begin();
    // The cell's second field is the background and its third the foreground, yet the foreground
    // is written first.
    emit_attribute_changes(tui_cell{}, tui_cell{0, color_word(COLOR_PALETTE, 1), color_word(COLOR_PALETTE, 2), 0});
    EXPECT_EQ(composed(), "\x1b[38;5;2m\x1b[48;5;1m");
}

TEST_F(tui_frame_test, same_look_writes_no_sequence) {
    scr.full_screen = true;
    uint32_t bg = color_word(COLOR_PALETTE, 21), fg = color_word(COLOR_PALETTE, 226);
    // The second cell differs only by blink, which has no sequence, so a and b run together. Zero
    // colour words on c bring back both default colours.
    std::string f = frame_of(3, 1, {{'a', bg, fg, ATTR_BOLD}, {'b', bg, fg, ATTR_BOLD | ATTR_BLINK}, {'c', 0, 0, 0}});
    EXPECT_EQ(f, "\x1b[H\x1b[1m\x1b[38;5;226m\x1b[48;5;21mab\x1b[22m\x1b[39m\x1b[49mc");
}

// Code points a terminal would act on, and those without a UTF-8 form,
// come out as U+FFFD.
TEST_F(tui_frame_test, control_code_points_become_the_replacement) {
    scr.full_screen = true;
    // These include the edges of the replaced ranges, and the kept list below holds their
    // neighbours: 0x7E and 0xA0 around the controls, 0xD7FF and 0xE000 around the surrogates, and
    // 0x10FFFF as the last code point. Zero is absent because it is written as a space.
    const uint32_t replaced[] = {0x1B, 0x07, 0x9B, 0x01, 0x0A, 0x0D, 0x1F, 0x7F, 0x80, 0x9F,
                                 0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF};
    for (uint32_t cp : replaced)
        EXPECT_EQ(frame_of(1, 1, {text_cell(cp)}), "\x1b[H\xef\xbf\xbd") << std::hex << cp;
    const std::pair<uint32_t, const char*> kept[] = {
        {0x20, " "}, {0x7E, "~"}, {0xA0, "\xc2\xa0"}, {0xD7FF, "\xed\x9f\xbf"},
        {0xE000, "\xee\x80\x80"}, {0x10FFFF, "\xf4\x8f\xbf\xbf"},
    };
    for (auto [cp, bytes] : kept)
        EXPECT_EQ(frame_of(1, 1, {text_cell(cp)}), std::string("\x1b[H") + bytes) << std::hex << cp;
}

// Every ESC starts a CSI sequence of ours; the text between is valid UTF-8
// with no control character, C0 or C1, but the CR LF of the row ends.
std::string stray_byte(const std::string& f) {
    // Read as unsigned, so bytes from 0x80 up compare as large values where plain char may be
    // negative. The result is empty for a good frame, otherwise it names the first fault and its
    // offset.
    const auto* p = reinterpret_cast<const unsigned char*>(f.data());
    size_t n = f.size(), i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b == 0x1B) {
            if (i + 1 >= n || p[i + 1] != '[') return "ESC without [ at " + std::to_string(i);
            i += 2;
            while (i < n && (std::isdigit(p[i]) || p[i] == ';' || p[i] == '?')) i++;
            // H, A, B, C, J, m, h and l are the final letters of the cursor, erase, colour and
            // mode sequences.
            if (i >= n || !std::strchr("HABCJmhl", p[i])) return "bad CSI end at " + std::to_string(i);
            i++;
        } else if (b == '\r' || b == '\n') {
            i++;
        } else if (b < 0x20 || b == 0x7F) {
            return "control byte at " + std::to_string(i);
        } else if (b < 0x80) {
            i++;
        } else {
            // A lead byte gives the length. Continuation bytes standing alone, and 0xC0 and 0xC1,
            // which could only begin overlong forms, get length 0 and are refused.
            int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
            if (!len || i + size_t(len) > n) return "bad lead at " + std::to_string(i);
            // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for
            // four. Bytes C2 9B give 2 << 6 | 0x1B = 0x9B, a C1 control that the range check below
            // refuses although its encoding is well formed.
            uint32_t cp = b & (0x7F >> len);
            for (int k = 1; k < len; k++) {
                if ((p[i + k] & 0xC0) != 0x80) return "bad continuation at " + std::to_string(i);
                cp = cp << 6 | (p[i + k] & 0x3F);
            }
            if (cp <= 0x9F || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                return "bad code point at " + std::to_string(i);
            i += size_t(len);
        }
    }
    return "";
}

TEST_F(tui_frame_test, random_screens_write_no_stray_control_byte) {
    // The fixed seed repeats the same screens in a given build, so the screen number in a failure
    // can be found again.
    std::mt19937 random(42);
    auto any = [&](uint32_t n) { return uint32_t(random() % n); };
    auto code_point = [&]() -> uint32_t {
        // Plain random numbers would seldom hit the small ranges, so C0 controls, 0x7F to 0x9F and
        // surrogates get a case of their own, beside arbitrary 32-bit values, the Unicode range
        // and printable ASCII.
        switch (any(6)) {
            case 0: return any(0x20);
            case 1: return 0x7F + any(0x21);
            case 2: return 0xD800 + any(0x800);
            case 3: return uint32_t(random());
            case 4: return any(0x110000);
            default: return 0x20 + any(0x5F);
        }
    };
    auto color = [&]() -> uint32_t { return any(8) << 24 | (uint32_t(random()) & 0xFFFFFF); };
    for (int screen = 0; screen < 10000; screen++) {
        int32_t w = 1 + int32_t(any(12)), h = 1 + int32_t(any(5));
        scr.full_screen = any(2);
        // The caret runs from -2 to 13 across and -2 to 5 down, so it also falls before and beyond
        // frames of at most 12 by 5.
        scr.lines_up = int32_t(any(4));
        scr.caret_x = int32_t(any(16)) - 2;
        scr.caret_y = int32_t(any(8)) - 2;
        // The size must be set before the cells are filled, since cell_at addresses them within
        // it.
        size_cells(float(w), float(h));
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++)
                *cell_at(x, y) = tui_cell{code_point(), color(), color(), uint32_t(random()) & 0x3FFF};
        tui_writes.clear();
        write_frame(any(2));
        ASSERT_EQ(tui_writes.size(), 1u);
        std::string fault = stray_byte(tui_writes[0]);
        ASSERT_EQ(fault, "") << "screen " << screen;
        // The next frame moves up by lines_up, so it must stay within this frame's rows, 0 to h -
        // 1, wherever the caret was.
        EXPECT_GE(scr.lines_up, 0);
        EXPECT_LT(scr.lines_up, h);
    }
}

TEST_F(tui_frame_test, an_empty_screen_writes_nothing_and_stays_due) {
    scr.dirty = 1;
    size_cells(0, 3);
    write_frame(false);
    EXPECT_TRUE(tui_writes.empty());
    EXPECT_EQ(scr.dirty, 1);
}

TEST_F(tui_frame_test, inline_frames_start_where_the_last_one_left_the_cursor) {
    fill_screen(2, 3, {});
    write_frame(false);
    // A first frame has nothing to climb over: it returns to the first column and erases
    // downwards. Its three rows leave the cursor two below the top, which is the 2A that opens the
    // second frame.
    EXPECT_EQ(tui_writes[0].substr(0, 5), "\r\x1b[0J");
    EXPECT_EQ(scr.lines_up, 2);
    write_frame(false);
    EXPECT_EQ(tui_writes[1].substr(0, 9), "\r\x1b[2A\x1b[0J");
}

TEST_F(tui_frame_test, the_caret_places_the_cursor) {
    scr.caret_x = 4;
    scr.caret_y = 0;
    fill_screen(6, 5, {});
    write_frame(true);
    // The last of five rows is row 4, so reaching row 0 takes four up, and column 4 takes four
    // right after the carriage return.
    const std::string end = "\r\x1b[4A\x1b[4C";
    ASSERT_GE(tui_writes[0].size(), end.size());
    EXPECT_EQ(tui_writes[0].substr(tui_writes[0].size() - end.size()), end);
    EXPECT_EQ(scr.lines_up, 0);

    // lines_up is the row on which the cursor is left: for (2, 2) it goes up 4 - 2 = 2 rows and
    // stays on row 2. The next frame depends on this to find its top.
    struct {
        int32_t x, y;
        const char* end;
        int32_t lines_up;
    } cases[] = {
        {0, 4, "   \r", 4},          // last row, first column: no move
        {2, 2, "\r\x1b[2A\x1b[2C", 2},
        {-1, -1, "\r\n   ", 4},     // both negative: as without a caret
        {3, 9, "\r\x1b[3C", 4},      // below the frame: kept on its last row
    };
    for (auto& c : cases) {
        scr.caret_x = c.x;
        scr.caret_y = c.y;
        fill_screen(3, 5, {});
        tui_writes.clear();
        write_frame(true);
        std::string e = c.end;
        EXPECT_EQ(tui_writes[0].substr(tui_writes[0].size() - e.size()), e) << c.x << "," << c.y;
        EXPECT_EQ(scr.lines_up, c.lines_up);
    }
}

TEST_F(tui_frame_test, the_inline_area_stays_on_the_console) {
    struct {
        // The origin moves up only as far as needed for the last row to fit: 10 rows on a console
        // of 24 start at 24 - 10 = 14 at the latest. An area that already fits keeps its place.
        int32_t height, origin, console, moved;
    } cases[] = {{10, 20, 24, 14}, {10, 14, 24, 14}, {3, 2, 24, 2}, {24, 5, 24, 0}};
    for (auto& c : cases) {
        scr.console_height = c.console;
        fill_screen(4, c.height, {});
        scr.origin_row = c.origin;
        place_inline_area();
        EXPECT_EQ(scr.origin_row, c.moved) << c.height << " rows from " << c.origin;
    }
    // A full-screen frame starts at the top left, whatever the inline origin was.
    scr.full_screen = true;
    scr.origin_column = 3;
    place_inline_area();
    EXPECT_EQ(scr.origin_row, 0);
    EXPECT_EQ(scr.origin_column, 0);
}

TEST_F(tui_frame_test, erasing_and_leaving_the_inline_area) {
    erase_inline_area();
    EXPECT_TRUE(tui_writes.empty());  // no frame on screen
    fill_screen(2, 3, {});
    write_frame(false);
    tui_writes.clear();
    // The second call writes nothing, because the first one took the frame off the screen.
    // Repeating the move up would erase rows above the area.
    erase_inline_area();
    erase_inline_area();
    EXPECT_EQ(tui_writes, (std::vector<std::string>{"\r\x1b[2A\x1b[0J"}));
    EXPECT_EQ(scr.lines_up, 0);

    // A one-row frame is erased too.
    fill_screen(2, 1, {});
    write_frame(false);
    tui_writes.clear();
    erase_inline_area();
    EXPECT_EQ(tui_writes, (std::vector<std::string>{"\r\x1b[0J"}));

    // Leaving goes below the frame's last row, wherever the caret left the cursor.
    fill_screen(2, 3, {});
    // The caret leaves the cursor on row 0 of three, so leaving goes two down before the line
    // break. Without a caret the cursor is already on the last row, and the line break is enough,
    // as checked below.
    scr.caret_x = 1;
    scr.caret_y = 0;
    write_frame(true);
    tui_writes.clear();
    leave_inline_area();
    EXPECT_EQ(tui_writes, (std::vector<std::string>{"\x1b[2B\r\n"}));
    write_frame(false);
    tui_writes.clear();
    leave_inline_area();
    EXPECT_EQ(tui_writes, (std::vector<std::string>{"\r\n"}));
}

TEST_F(tui_frame_test, the_alternate_screen) {
    enter_alternate_screen();
    EXPECT_TRUE(tui_writes.empty());  // not full-screen
    scr.full_screen = true;
    // Entering and leaving are tracked: the repeated calls write nothing, so a single switch each
    // way is recorded.
    enter_alternate_screen();
    enter_alternate_screen();
    leave_alternate_screen();
    leave_alternate_screen();
    EXPECT_EQ(tui_writes, (std::vector<std::string>{"\x1b[?1049h\x1b[2J", "\x1b[?1049l"}));
}

TEST_F(tui_frame_test, the_cells_grow_only) {
    // Room is counted in cells, not by side: 10 by 5 and 5 by 10 both need 50, and 4 by 4 fits
    // within that, so the buffer stays where it was.
    fill_screen(10, 5, {});
    tui_cell* first = scr.cells.get();
    fill_screen(5, 10, {});
    fill_screen(4, 4, {});
    EXPECT_EQ(scr.cells.get(), first);
    EXPECT_EQ(scr.width, 4);
    fill_screen(200, 100, {});
    EXPECT_EQ(scr.width, 80);  // capped at the console
    EXPECT_EQ(scr.height, 24);
    // Outside terminal mode the requested 3 is not taken and the width is still 80.
    scr.terminal_mode = false;
    size_cells(3, 3);
    EXPECT_EQ(scr.width, 80);
    scr.terminal_mode = true;
    // Both bad sizes come out as 0. Converting NaN to an integer is undefined in C++, so it cannot
    // be left to the cast.
    size_cells(-4.0f, std::nanf(""));
    EXPECT_EQ(scr.width, 0);
    EXPECT_EQ(scr.height, 0);
}

}  // namespace
