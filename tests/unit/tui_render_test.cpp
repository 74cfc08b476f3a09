// Text and widgets drawn into the terminal backend's cells: clipping,
// wrapping, wide characters, the SGR sequences a text may hold, alignment,
// the hint, images, and the cut at a parent's edge.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "gui/faces.h"
#include "gui/render.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/objects/object.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_state.h"
#include "tests/unit/tui_support.h"

using namespace zef;
using namespace zef::gui;
using namespace zef::test_support;

namespace {

// Fixture with the renderers installed and a blank screen of 12 by 4 cells. No widget kinds are
// installed, so these tests show the general drawing code alone, either through render_text with a
// clip of their own or through widgets whose clip comes from their parents.
class tui_render_test : public tui_test {
protected:
    void SetUp() override {
        tui_test::SetUp();
        install_renderers();
        screen(12, 4);
    }
    void TearDown() override {
        tui_test::TearDown();
        reset_stacks();
    }
    // Sizes and clears in one step, so a case that calls it starts from blank cells whatever the
    // case before it drew.
    static void screen(int32_t w, int32_t h) {
        size_cells(float(w), float(h));
        clear_screen();
    }
};

cell str(const std::string& s) {
    return *string::from_utf8(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()));
}

// A row of the screen, a character per cell: "." for a cell never written.
std::string row(int32_t y) {
    std::string r;
    for (int32_t x = 0; x < scr.width; x++) {
        // One character per cell keeps the index in the string equal to the column. Anything
        // outside ASCII shows as "?", and the second cell of a wide character as ".", because its
        // code point is 0.
        uint32_t cp = cell_at(x, y)->code_point;
        r += cp == 0 ? '.' : cp < 0x80 ? char(cp) : '?';
    }
    return r;
}

// Sets only what the tests vary and leaves the rest zero or null, so any other look found in a
// cell came from the text itself.
tui_text_style plain(uint32_t attributes = 0, uint32_t para = 0, uint32_t foreground = 0) {
    return tui_text_style{attributes, para, foreground, 0, nullptr};
}

// The text starts at (x0, y0), which may lie outside the clip. The clip is left, top, right,
// bottom with the last two excluded: {0, 0, 4, 1} lets through columns 0 to 3 of row 0.
void draw(const std::string& text, int32_t x0, int32_t y0, clip_rect clip, const tui_text_style& style) {
    cell t = str(text);
    render_text(&t, x0, y0, clip, style);
}

// Loads the source as a block of set-words and values and makes an object of it. Its fields are
// later reached by position through facet, so their order in the source matters.
cell object_of(const char* spec) {
    cell s = load_source(spec);
    return *object::construct(&s, nullptr, true);
}

cell face_object() {
    return object_of("type: 'text offset: size: text: image: color: menu: data: #(none) enabled?: "
                     "visible?: #(true) selected: flags: options: parent: pane: state: rate: edge: "
                     "para: font: actors: extra: draw: #(none)");
}

// A widget of the box (in its parent's cells) with a face of that text.
widget* text_widget(widget* parent, float l, float t, float r, float b, const char* text) {
    // The numbers are edges, not sizes. Without a text the facet stays none, which is what lets a
    // hint show.
    widget* w = make_widget(parent);
    w->left = l, w->top = t, w->right = r, w->bottom = b;
    cell face = face_object();
    if (text) {
        cell s = str(text);
        *facet(&face, FACE_TEXT) = s;
    }
    w->face = face;
    return w;
}

// Serves as a parent that clips and places the widgets under test. The tests do not draw it, so
// what they read from the screen comes from the widget they render.
widget* window_widget(float w, float h) {
    widget* win = make_widget(nullptr);
    win->right = w;
    win->bottom = h;
    make_window_record(win);
    return win;
}

// Turns the box, which is relative to the parent, into a screen cell. ATTR_TEXT is passed so that
// escape sequences in the text are interpreted.
void render_at_position(widget* w) {
    cell_position at = widget_position(w);
    render_widget(at.x, at.y, w, ATTR_TEXT);
}

TEST_F(tui_render_test, a_line_is_cut_at_the_clip_edge_with_and_without_wrap) {
    for (uint32_t para : {0u, uint32_t(PARA_WRAP)}) {
        screen(6, 2);
        // From column 2 with the right edge at 4 two characters fit, so both modes must leave the
        // same cells.
        draw("abc", 2, 0, {0, 0, 4, 1}, plain(0, para));
        EXPECT_EQ(row(0), "..ab..") << para;
        EXPECT_EQ(row(1), "......") << para;  // c wraps to a row outside the clip
    }
}

// A line feed and a wrap both return to x0, not to the clip's left edge. "abcdefg" from column 0
// with a clip of columns 1 and 2 therefore breaks into abc, def and g, and the clip then takes
// away a, d and g.
TEST_F(tui_render_test, clipping_wrapping_and_line_feeds) {
    struct {
        const char* text;
        int32_t x0, y0;
        clip_rect clip;
        uint32_t para;
        const char* rows[3];
    } cases[] = {
        {"abcdef", 0, 0, {3, 0, 10, 1}, 0, {"...def......", "............", "............"}},
        {"ab\ncd", 1, 0, {0, 0, 12, 4}, 0, {".ab.........", ".cd.........", "............"}},
        {"abcdefgh", 1, 0, {0, 0, 4, 4}, PARA_WRAP, {".abc........", ".def........", ".gh........."}},
        {"abcdefgh", 1, 0, {0, 0, 4, 4}, 0, {".abc........", "............", "............"}},
        {"abcd\nxy", 0, 0, {0, 0, 2, 4}, 0, {"ab..........", "xy..........", "............"}},
        // Rows above the clip are passed over, wrapped as they would be drawn.
        {"ab\ncd\nef", 0, 0, {0, 1, 12, 4}, 0, {"............", "cd..........", "ef.........."}},
        {"abcdefg", 0, 0, {0, 1, 3, 4}, PARA_WRAP, {"............", "def.........", "g..........."}},
        // A start left of the clip wraps back to it, cut at the clip.
        {"abcdefg", 0, 0, {1, 0, 3, 4}, PARA_WRAP, {".bc.........", ".ef.........", "............"}},
        // A combining mark has no cell; a NUL is dropped the same way.
        {"e\xcc\x81x", 0, 0, {0, 0, 12, 4}, 0, {"ex..........", "............", "............"}},
    };
    for (auto& c : cases) {
        screen(12, 3);
        draw(c.text, c.x0, c.y0, c.clip, plain(0, c.para));
        for (int32_t y = 0; y < 3; y++) EXPECT_EQ(row(y), c.rows[y]) << c.text << " row " << y;
    }
}

TEST_F(tui_render_test, wide_characters_take_two_cells) {
    const std::string wide = "\xe4\xb8\xad";  // U+4E2D
    screen(4, 2);
    // The wide character would need columns 1 and 2, and the edge is at 2. It is left out whole,
    // never drawn by half.
    draw("a" + wide, 0, 0, {0, 0, 2, 2}, plain());
    EXPECT_EQ(row(0), "a...");  // its second column would pass the edge
    screen(4, 2);
    // With wrapping it moves to the next row. Its first cell holds the code point and the second
    // only ATTR_SKIP with code point 0, which tells readers of the screen to pass over it.
    draw("a" + wide, 0, 0, {0, 0, 2, 2}, plain(0, PARA_WRAP));
    EXPECT_EQ(cell_at(0, 1)->code_point, 0x4E2Du);
    EXPECT_EQ(cell_at(1, 1)->attributes, uint32_t(ATTR_SKIP));
    EXPECT_EQ(cell_at(1, 1)->code_point, 0u);
    // Straddling the left edge: the cell inside stays as it was.
    screen(4, 2);
    draw(wide + "b", 0, 0, {1, 0, 4, 1}, plain());
    EXPECT_EQ(row(0), "..b.");
    EXPECT_EQ(cell_at(1, 0)->attributes, 0u);
    // A character wider than every row ends a wrapping text.
    screen(4, 2);
    // No new row could make room for it in a single column, so the text stops there, and even the
    // narrow b that would fit is not drawn.
    draw(wide + "b", 0, 0, {0, 0, 1, 2}, plain(0, PARA_WRAP));
    EXPECT_EQ(row(0) + row(1), "........");
}

TEST_F(tui_render_test, escapes_are_read_only_with_the_text_attribute) {
    uint32_t fg = color_word(COLOR_PALETTE, 33);
    // The sequence takes no cell: B follows A directly and differs from it only in its foreground.
    draw("A\x1b[31mB", 0, 0, {0, 0, 12, 1}, plain(ATTR_TEXT, 0, fg));
    EXPECT_EQ(row(0), "AB..........");
    EXPECT_EQ(cell_at(0, 0)->foreground, fg);
    EXPECT_EQ(cell_at(1, 0)->foreground, color_word(COLOR_CODE16, 1));
    EXPECT_EQ(cell_at(1, 0)->attributes, uint32_t(ATTR_TEXT));

    screen(12, 1);
    // Without the attribute the same bytes are ordinary characters. ESC fills column 1 and "[31m"
    // columns 2 to 5, so B lands in column 6 with the style's own colour.
    draw("A\x1b[31mB", 0, 0, {0, 0, 12, 1}, plain(0, 0, fg));
    EXPECT_EQ(cell_at(1, 0)->code_point, 0x1Bu);
    EXPECT_EQ(row(0).substr(2), "[31mB.....");
    EXPECT_EQ(cell_at(6, 0)->foreground, fg);
}

// Most of the odd rules here come down to how parameters are gathered. In "1;2;3;32" the first
// group of three is dropped and only 32 counts. 65567 is taken as 65567 - 65535 = 32, so it gives
// the same colour. For the codes used here, 31 to 39 are stored less 30 and 96 less 80, so 39
// becomes 9 and 96 becomes 16.
TEST_F(tui_render_test, sgr_sequences) {
    const uint32_t start_fg = color_word(COLOR_PALETTE, 40);
    // Bold and dim are both on at the start so that each switch-off shows which one it clears: 22
    // leaves bold and 21 leaves dim. A reset takes both away and sets the foreground to 0, keeping
    // ATTR_TEXT, without which later sequences would be drawn as text.
    const uint32_t start = ATTR_TEXT | ATTR_BOLD | ATTR_DIM;
    // Each text is drawn with the foreground and attributes above; the
    // last cell written must carry the look the text's sequences left.
    struct {
        const char* text;
        const char* drawn;  // the cells written, from column 0
        uint32_t foreground;
        uint32_t attributes;
    } cases[] = {
        {"\x1b[38;5;208mx", "x", color_word(COLOR_PALETTE, 208), start},
        {"\x1b[48;5;208mx", "x", start_fg, start},
        {"\x1b[22mx", "x", start_fg, ATTR_TEXT | ATTR_BOLD},
        {"\x1b[21;4mx", "x", start_fg, ATTR_TEXT | ATTR_DIM | ATTR_UNDERLINE},
        {"\x1b[3;7;9mx", "x", start_fg, start | ATTR_ITALIC | ATTR_INVERSE | ATTR_STRIKE},
        {"\x1b[96mx", "x", color_word(COLOR_CODE16, 16), start},
        {"\x1b[39mx", "x", color_word(COLOR_CODE16, 9), start},
        {"\x1b[107mx", "x", start_fg, start},  // a background from the text is not used
        {"\x1b[0mx", "x", 0, ATTR_TEXT},
        {"\x1b[mx", "x", 0, ATTR_TEXT},
        {"\x1b[6;26;38mx", "x", start_fg, start},
        {"\x1b[1;mx", "x", start_fg, start},  // a missing parameter ends it without effect
        // Past three parameters only those after the last group of three count.
        {"\x1b[1;2;3;32mx", "x", color_word(COLOR_CODE16, 2), start},
        {"\x1b[65567mx", "x", color_word(COLOR_CODE16, 2), start},  // parameters wrap at 65535
        // Cursor, position and erase sequences are consumed and change nothing.
        {"\x1b[2J\x1b[10;5H\x1b[s\x1b[u\x1b[K\x1b[3Ax", "x", start_fg, start},
        {"a\x1bx", "a\x1bx", start_fg, start},
        {"a\x1b[31", "a", start_fg, start},  // cut off by the end of the text
    };
    for (auto& c : cases) {
        screen(12, 1);
        draw(c.text, 0, 0, {0, 0, 12, 1}, plain(start, 0, start_fg));
        // The first character, an ESC in the cases that begin with a sequence, is left out of the
        // failure message.
        std::string shown = c.text + 1;
        // One byte is one cell here, so n - 1 is the last column written. A case must draw at
        // least one character for that cell to exist.
        size_t n = std::strlen(c.drawn);
        std::string got;
        for (int32_t x = 0; x < 12; x++) {
            uint32_t cp = cell_at(x, 0)->code_point;
            got += cp == 0 ? '.' : char(cp);
        }
        EXPECT_EQ(got, c.drawn + std::string(12 - n, '.')) << shown;
        const tui_cell* last = cell_at(int32_t(n) - 1, 0);
        EXPECT_EQ(last->foreground, c.foreground) << shown;
        EXPECT_EQ(last->attributes, c.attributes) << shown;
        // Holds for the cases that set a background as well: 48;5;208 and 107 are read but do not
        // reach the cell.
        EXPECT_EQ(last->background, 0u) << shown;
    }
}

TEST_F(tui_render_test, sequences_in_cut_parts_still_change_the_look) {
    const uint32_t red = color_word(COLOR_CODE16, 1);
    // Past the edge of a line that does not wrap, and above the clip.
    screen(4, 3);
    // The right edge at 3 cuts off d and the reset after it. That x on the next row has foreground
    // 0 shows the reset was still read.
    draw("ab\x1b[31mcd\x1b[0m\nx", 0, 0, {0, 0, 3, 3}, plain(ATTR_TEXT));
    EXPECT_EQ(row(1), "x...");
    EXPECT_EQ(cell_at(0, 1)->foreground, 0u);
    screen(4, 3);
    // The clip begins at row 1, so "ab" is not drawn, yet the red set before it must carry over to
    // x.
    draw("\x1b[31mab\nx", 0, 0, {0, 1, 4, 3}, plain(ATTR_TEXT));
    EXPECT_EQ(cell_at(0, 1)->foreground, red);
    // A password field's mask survives a reset in its text.
    screen(4, 3);
    // The reset leaves ATTR_MASKED on beside ATTR_TEXT; otherwise a sequence inside a password
    // would unmask the characters after it.
    draw("\x1b[0mab", 0, 0, {0, 0, 4, 1}, plain(ATTR_TEXT | ATTR_MASKED));
    EXPECT_EQ(cell_at(0, 0)->attributes, uint32_t(ATTR_TEXT | ATTR_MASKED));
}

// A limit of 0 means no wrapping, and an empty text still counts as one line. "abcde" within 2
// breaks into ab, cd and e: two wide, three lines. The width can exceed the limit, as the wide
// character measured within 1 shows.
TEST_F(tui_render_test, measurement_and_alignment) {
    struct {
        const char* text;
        int32_t limit;
        int32_t width, lines;
    } sizes[] = {
        {"ab\ncde", 0, 3, 2}, {"abcde", 2, 2, 3}, {"", 0, 0, 1}, {"\xe4\xb8\xad", 1, 2, 2},
    };
    for (auto& s : sizes) {
        cell t = str(s.text);
        wrapped_size m = measure_text_wrapped(&t, s.limit);
        EXPECT_EQ(m.width, s.width) << s.text;
        EXPECT_EQ(m.lines, s.lines) << s.text;
    }
    struct {
        uint32_t flags;
        int32_t x, y;
    } aligned[] = {
        {0, 0, 0},          {PARA_CENTER, 3, 0}, {PARA_RIGHT, 6, 0},
        {PARA_MIDDLE, 0, 2}, {PARA_BOTTOM, 0, 4}, {PARA_CENTER | PARA_RIGHT | PARA_BOTTOM, 3, 4},
    };
    // The text is 4 by 1 in a box of 10 by 5. Centred it starts at (10 - 4) / 2 = 3, right-aligned
    // at 10 - 4 = 6, in the middle at row (5 - 1) / 2 = 2 and at the bottom at row 4. When centre
    // and right are both set, centre wins.
    cell four = str("abcd");
    for (auto& a : aligned) {
        text_alignment at = align_text(&four, {0, 0, 10, 5}, a.flags);
        EXPECT_EQ(at.x, a.x) << a.flags;
        EXPECT_EQ(at.y, a.y) << a.flags;
    }
    // Without flags the width is that of the box, not the 4 of the text.
    EXPECT_EQ(align_text(&four, {0, 0, 10, 5}, 0).width, 10);
}

// A text longer than its box starts at the left edge whatever the alignment. Right-aligned, twelve
// characters in ten columns would otherwise begin at column -2 and lose their first two letters
// instead of their last.
TEST_F(tui_render_test, a_face_text_is_aligned_by_its_para) {
    struct {
        const char* align;
        const char* text;
        const char* row;
    } cases[] = {
        {"'center", "abcd", "...abcd...."},
        {"'right", "abcd", "......abcd."},
        {"'left", "abcd", "abcd......."},
        {"'center", "abcdefghijkl", "abcdefghij."},
        {"'right", "abcdefghijkl", "abcdefghij."},
    };
    // One column wider than the box, so that a text running over the box's edge would show in
    // column 10.
    screen(11, 1);
    widget* win = window_widget(11, 1);
    for (auto& c : cases) {
        clear_screen();
        widget* w = text_widget(win, 0, 0, 10, 1, c.text);
        std::string spec = std::string("origin: padding: scroll: #(none) align: ") + c.align +
                           " v-align: #(none) wrap?: #(false) parent: #(none)";
        cell para = object_of(spec.c_str());
        *facet(&w->face, FACE_PARA) = para;
        render_at_position(w);
        // The widget fills the unused part of its box with spaces. They are turned into dots so
        // that the expected rows need not tell padding from untouched cells.
        std::string got = row(0);
        for (char& ch : got)
            if (ch == ' ') ch = '.';
        EXPECT_EQ(got, c.row) << c.align << " " << c.text;
        free_widget(w);
    }
}

TEST_F(tui_render_test, a_face_without_text_shows_its_hint_dimmed) {
    widget* win = window_widget(12, 1);
    widget* w = text_widget(win, 0, 0, 10, 1, nullptr);
    cell hint = str("name");
    // The hint is found by its set-word in the options block, with the string as the value after
    // it.
    cell options = block_of({set_word_of("hint"), hint});
    *facet(&w->face, FACE_OPTIONS) = options;
    render_at_position(w);
    EXPECT_EQ(row(0), "name      ..");
    EXPECT_EQ(cell_at(0, 0)->attributes, uint32_t(ATTR_TEXT | ATTR_DIM));

    // A text replaces the hint and also drops the dim attribute, which belongs to the hint alone.
    cell text = str("abc");
    *facet(&w->face, FACE_TEXT) = text;
    clear_screen();
    render_at_position(w);
    EXPECT_EQ(row(0), "abc       ..");
    EXPECT_EQ(cell_at(0, 0)->attributes, uint32_t(ATTR_TEXT));
}

// The clip comes from the direct parent and the screen, not from the whole chain. The grandchild
// starts at column 1 + 2 + 1 = 4 and is cut at the child's edge, 1 + 7 = 8, so it shows four
// characters although its grandparent already ends at column 5.
TEST_F(tui_render_test, a_child_is_cut_only_at_its_own_parents_edge) {
    screen(12, 3);
    widget* win = window_widget(12, 3);
    widget* parent = text_widget(win, 1, 1, 5, 3, nullptr);  // columns 1-4
    widget* child = text_widget(parent, 2, 0, 7, 1, "abcde");  // columns 3-7
    widget* grandchild = text_widget(child, 1, 0, 7, 1, "123456");  // columns 4-9
    render_at_position(child);
    EXPECT_EQ(row(1), "...ab.......");
    clear_screen();
    render_at_position(grandchild);
    EXPECT_EQ(row(1), "....1234....");
}

TEST_F(tui_render_test, image_rows_are_cut_at_the_clip_each_on_its_own_row) {
    screen(12, 3);
    widget* win = window_widget(12, 3);
    widget* parent = text_widget(win, 0, 0, 4, 3, nullptr);
    widget* picture = text_widget(parent, 0, 0, 6, 2, nullptr);
    // The widget takes ownership of the array. Its length has to match the box, 6 columns by 2
    // rows.
    picture->image_cells.reset(new tui_cell[12]);
    picture->image_count = 12;
    // The letters number the cells, so a row shows where it was read from. The second one must
    // begin with G, index 6: rows step by the image's width, not by the four columns left after
    // the cut. The 7 is the background and the 9 the foreground.
    for (uint32_t i = 0; i < 12; i++) picture->image_cells[i] = tui_cell{'A' + i, 7, 9, 0};
    render_at_position(picture);
    EXPECT_EQ(row(0), "ABCD........");
    EXPECT_EQ(row(1), "GHIJ........");
    EXPECT_EQ(row(2), "............");
    EXPECT_EQ(cell_at(0, 1)->background, 7u);
    EXPECT_EQ(cell_at(0, 1)->foreground, 9u);
    EXPECT_EQ(cell_at(0, 1)->attributes, 0u);
}

TEST_F(tui_render_test, face_colours_fill_the_box_and_colour_the_text) {
    screen(6, 2);
    // Put inside the box before drawing, with a look of its own, to show which parts of a cell the
    // fill replaces.
    tui_cell earlier{'z', 0, color_word(COLOR_PALETTE, 5), ATTR_BOLD};
    *cell_at(3, 1) = earlier;
    widget* win = window_widget(6, 2);
    widget* w = text_widget(win, 1, 0, 4, 2, "ab");
    // A throwaway object that serves only to get a tuple cell. facet counts fields from 1.
    cell color = object_of("c: 255.0.0");
    *facet(&w->face, FACE_COLOR) = *facet(&color, 1);
    // The colour is the sixth field, which is why facet 6 replaces it further down. The face
    // shares this object, so that change shows at the next drawing.
    cell font = object_of("name: size: style: weight: #(none) angle: 0 color: 0.0.255 "
                          "anti-alias?: #(false) shadow: state: parent: #(none)");
    *facet(&w->face, FACE_FONT) = font;
    render_at_position(w);
    EXPECT_EQ(row(0), ".ab ..");
    EXPECT_EQ(row(1), ".   ..");
    // Colour values keep red in the lowest byte: 255.0.0 is 0x0000FF and 0.0.255 is 0xFF0000.
    uint32_t red = rgb_to_xterm256(0x0000FF), blue = rgb_to_xterm256(0xFF0000);
    EXPECT_EQ(cell_at(3, 1)->background, red);
    EXPECT_EQ(cell_at(1, 0)->background, red);
    EXPECT_EQ(cell_at(1, 0)->foreground, blue);
    // The fill leaves the foreground and attributes of what was there.
    EXPECT_EQ(cell_at(3, 1)->foreground, earlier.foreground);
    EXPECT_EQ(cell_at(3, 1)->attributes, earlier.attributes);
    EXPECT_EQ(cell_at(0, 0)->background, 0u);
    // A font whose colour is no tuple writes in the terminal's own
    // foreground, which black would vanish on when the terminal is dark.
    *facet(&font, 6) = NONE_CELL;
    clear_screen();
    render_at_position(w);
    EXPECT_EQ(cell_at(1, 0)->foreground, color_word(COLOR_DEFAULT, 0));
}

TEST_F(tui_render_test, face_ui_text_and_the_no_face_text_attribute) {
    widget* win = window_widget(12, 1);
    widget* w = text_widget(win, 0, 0, 8, 1, "face");
    cell ui = str("[x]");
    w->face_ui = series_node(&ui);
    // With ATTR_NO_FACE_TEXT only the face_ui text is drawn, though the face has a text of its
    // own.
    render_widget(0, 0, w, ATTR_TEXT | ATTR_NO_FACE_TEXT);
    EXPECT_EQ(row(0), "[x]     ....");
    clear_screen();
    render_widget(0, 0, w, ATTR_TEXT);
    EXPECT_EQ(row(0), "face    ....");  // the face text over the face-ui text
    w->face_ui = 0;
}

// Filled by the hook and read by its test, which sets the count to zero before it starts.
int32_t draws;
clip_rect drawn_clip;
// Stands in for the code that runs draw blocks. The position and attributes it expects are those
// of the one widget in the test below, so it cannot serve another test as it is.
void count_draw(widget*, const cell* block, int32_t x, int32_t y, const clip_rect& clip, uint32_t attributes) {
    draws++;
    drawn_clip = clip;
    EXPECT_EQ(type_of(block), uint32_t(TYPE_BLOCK));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(attributes, uint32_t(ATTR_TEXT));
}

TEST_F(tui_render_test, the_installed_callback_and_the_draw_hook) {
    draws = 0;
    // The hook is global, so the test sets it back to null at its end; left in place it would be
    // called for draw blocks in later tests.
    draw_hook = count_draw;
    widget* win = window_widget(12, 4);
    widget* w = text_widget(win, 2, 1, 20, 3, "\x1b[1mhi");
    w->render(2, 1, w);  // the default callback: escapes read
    EXPECT_EQ(row(1), "..hi        ");
    EXPECT_EQ(cell_at(2, 1)->attributes, uint32_t(ATTR_TEXT | ATTR_BOLD));
    EXPECT_EQ(draws, 0);  // no draw block
    // An empty draw block counts as none: the hook is called only once the block holds a value.
    cell empty = block_of({});
    *facet(&w->face, FACE_DRAW) = empty;
    w->render(2, 1, w);
    EXPECT_EQ(draws, 0);
    cell commands = block_of({int_of(1)});
    *facet(&w->face, FACE_DRAW) = commands;
    w->render(2, 1, w);
    EXPECT_EQ(draws, 1);
    // The hook gets the clip, not the box: the widget's right edge at 20 is cut to the window's
    // 12, while its bottom at 3 stays.
    EXPECT_EQ(drawn_clip.left, 2);
    EXPECT_EQ(drawn_clip.right, 12);
    EXPECT_EQ(drawn_clip.bottom, 3);
    draw_hook = nullptr;
}

TEST_F(tui_render_test, nothing_is_written_outside_the_screen) {
    // A copy of the blank 12 by 4 screen, compared byte by byte after the calls, so a stray write
    // to any field of a cell is found.
    std::vector<tui_cell> before(scr.cells.get(), scr.cells.get() + 12 * 4);
    struct {
        int32_t x0, y0;
        clip_rect clip;
        uint32_t para;
    } cases[] = {
        {INT32_MAX - 1, 0, {0, 0, 12, 4}, PARA_WRAP},
        {INT32_MIN, INT32_MIN, {0, 0, 12, 4}, PARA_WRAP},
        {0, INT32_MIN, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0},
        {0, 0, {5, 0, 5, 4}, PARA_WRAP},  // an empty clip
        {0, 0, {20, 10, 30, 20}, 0},      // a clip off the screen
    };
    // Starting at INT32_MAX - 1, the third character would already lie past the largest column an
    // int32 can hold. The extreme starts and clips check that the position arithmetic copes with
    // this as well as the bounds.
    for (auto& c : cases) draw("abc\ndef\xe4\xb8\xad", c.x0, c.y0, c.clip, plain(ATTR_TEXT, c.para));
    EXPECT_EQ(std::memcmp(before.data(), scr.cells.get(), before.size() * sizeof(tui_cell)), 0);
    // A widget far off the screen has an empty clip.
    widget* win = window_widget(12, 4);
    widget* w = text_widget(win, 0, 0, 5, 1, "abc");
    // The clip must be empty and also stay within the screen's columns, so that code using its
    // edges as indexes cannot leave the row.
    clip_rect far = widget_clip(INT32_MIN, INT32_MAX, w);
    EXPECT_GE(far.left, 0);
    EXPECT_LE(far.right, scr.width);
    EXPECT_FALSE(far.right - far.left >= 1 && far.bottom - far.top >= 1);
    render_widget(INT32_MIN, INT32_MAX, w, ATTR_TEXT);
    // Fills have to hold to the same bounds as text, with a corner before the first cell and with
    // one at the int32 limit.
    fill_rect(-5, -5, 3, 3, 1);
    fill_rect(INT32_MAX - 1, 0, INT32_MAX, 1, 1);
    EXPECT_EQ(std::memcmp(before.data(), scr.cells.get(), before.size() * sizeof(tui_cell)), 0);
}

}  // namespace
