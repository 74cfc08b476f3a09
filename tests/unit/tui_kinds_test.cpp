// The widget kinds with a behaviour of their own: a field edited in place
// by its keys, a button shown inverse while focused, a group-box's frame
// and title, and a base that carries another face's cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/faces.h"
#include "gui/kinds.h"
#include "gui/render.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "gui/colors.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/objects/handle.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/text.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_state.h"
#include "tests/unit/tui_support.h"

using namespace zef;
using namespace zef::gui;
using namespace zef::test_support;

namespace {

// Fixture with the renderers and widget kinds installed, a cleared screen of 12 by 4 cells and a
// parentless window widget of the same size. The expected rows in these tests are twelve columns
// wide because of that size, so a change here changes each of them. The base fixture's SetUp runs
// first and its TearDown runs before the evaluation stacks are reset.
class tui_kinds_test : public tui_test {
protected:
    void SetUp() override {
        tui_test::SetUp();
        install_renderers();
        install_kinds();
        size_cells(12, 4);
        clear_screen();
        window = make_widget(nullptr);
        window->right = 12;
        window->bottom = 4;
        make_window_record(window);
    }
    void TearDown() override {
        tui_test::TearDown();
        reset_stacks();
    }
    // Parent of the widgets a test builds; SetUp makes a new one for each test.
    widget* window = nullptr;
};

cell str(const std::string& s) {
    return *string::from_utf8(reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()));
}

// Encodes one code point by its range, from one byte below 0x80 to four bytes from 0x10000 on.
// 0x65E5, for example, takes the three-byte branch and gives E6 97 A5. The value is not checked,
// so callers must pass a real code point.
std::string utf8(uint32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

// A row of the screen: "." for a cell never written, the skipped second
// column of a wide character left out.
std::string row(int32_t y) {
    std::string r;
    for (int32_t x = 0; x < scr.width; x++) {
        const tui_cell* c = cell_at(x, y);
        if (c->attributes & ATTR_SKIP) continue;
        r += c->code_point == 0 ? "." : utf8(c->code_point);
    }
    return r;
}

// Reads the string from the cell's own head: char_at indexes the buffer from its start, so the
// head is added to each index.
std::string text_of(const cell* s) {
    std::string out;
    memory::series_buffer* b = series_buffer_of(s);
    for (int32_t i = 0; i < string::zs_length(s); i++)
        out += utf8(string::char_at(b, uint32_t(series_head(s) + i)));
    return out;
}

// Builds a whole face from source, since the kinds read and write facets by position. Set-words in
// a row share the value after them, so the facets start as none except for type, enabled? and
// visible?.
cell face_object(const char* type) {
    std::string spec = std::string("type: '") + type +
                       " offset: size: text: image: color: menu: data: #(none) enabled?: "
                       "visible?: #(true) selected: flags: options: parent: pane: state: rate: edge: "
                       "para: font: actors: extra: draw: #(none)";
    cell s = load_source(spec.c_str());
    return *object::construct(&s, nullptr, true);
}

// A widget of the kind at (l, t) sized w x h in the window, its face holding
// the text and the options given as source, set up as it is when shown.
widget* kind_widget(widget* parent, const char* type, float l, float t, float w, float h,
                    const char* text, const char* options = nullptr, uint32_t flags = 0) {
    widget* x = make_widget(parent);
    x->left = l, x->top = t, x->right = l + w, x->bottom = t + h;
    // Added to what make_widget set, and before the set-up, so that a kind sees flags such as
    // WIDGET_PASSWORD from the start.
    x->flags |= flags;
    cell face = face_object(type);
    if (text) *facet(&face, FACE_TEXT) = str(text);
    if (options) *facet(&face, FACE_OPTIONS) = load_source(options);
    x->face = face;
    x->type = int32_t(symbol::resolve(symbol::make(type)));
    // Has to come last: the set-up depends on the box, the face and the type. A field, for
    // example, places its caret by its text and width.
    setup_kind(x);
    return x;
}

// Goes through the widget's own render callback, at the screen cell worked out from its place in
// its parents.
void draw(widget* w) {
    cell_position at = widget_position(w);
    w->render(at.x, at.y, w);
}

// Calls the widget's event handler directly, without the event loop, and passes its answer back.
// Only a click needs x, a column inside the widget that may have a fraction.
int32_t send(widget* w, int32_t type, int32_t key, float x = 0) {
    native_event record{w, x, 0, key, 0};
    return w->event(w, type, &record);
}

// These are event types, not keys: the 13 that some tests send as a key is Return and only happens
// to equal KEY.
constexpr int32_t KEY = 13, CLICK = 9;
// The arrows are negative, so they cannot be mistaken for a typed character.
constexpr int32_t BACKSPACE = 127, LEFT = -23, RIGHT = -22, UP = -20;

// The caret is checked twice because its two measures part on wide characters: the index counts
// characters, the column counts cells. "hello日本" ends at index 7 but column 5 + 2 * 2 = 9, and a
// third wide character would need column 11 of 10, so it is refused.
TEST_F(tui_kinds_test, field_keys_edit_the_text_in_place_within_the_width) {
    struct {
        const char* text;
        int32_t width;
        std::vector<int32_t> keys;
        const char* edited;
        int32_t caret_index, caret_column;
    } cases[] = {
        // Five more characters fit in ten columns; the sixth is refused.
        {"hello", 10, {'a', 'b', 'c', 'd', 'e', 'f'}, "helloabcde", 10, 10},
        {"hello", 10, {'a', 'b', 'c', 'd', 'e', 'f', BACKSPACE, BACKSPACE}, "helloabc", 8, 8},
        {"helloabc", 10, {LEFT, LEFT, LEFT, 'X'}, "helloXabc", 6, 6},
        {"helloabc", 10, {2, 2, 6, 'X'}, "helloabXc", 8, 8},  // Ctrl-B, Ctrl-B, Ctrl-F
        // Characters two columns wide: two fit where five narrow ones did.
        {"hello", 10, {0x65E5, 0x672C, 0x8A9E}, "hello日本", 7, 9},
        {"", 5, {0x65E5, 0x672C, 0x8A9E}, "日本", 2, 4},
        {"ab", 5, {LEFT, 0xE9, 0x1F600}, "aé😀b", 3, 4},
        {"日本", 5, {BACKSPACE}, "日", 1, 2},
        // At the ends nothing moves; keys a field ignores change nothing.
        {"ab", 10, {LEFT, LEFT, LEFT, BACKSPACE}, "ab", 0, 0},
        {"ab", 10, {RIGHT}, "ab", 2, 2},
        {"ab", 10, {UP, 9, 13, 10, 0, 31}, "ab", 2, 2},
    };
    // A new field for each case, so no caret or text carries over. Each key must answer 0, the
    // refused and ignored ones included.
    for (const auto& c : cases) {
        widget* w = kind_widget(window, "field", 0, 0, float(c.width), 1, c.text);
        for (int32_t key : c.keys) EXPECT_EQ(send(w, KEY, key), 0) << c.text;
        EXPECT_EQ(text_of(facet(&w->face, FACE_TEXT)), c.edited) << c.text;
        EXPECT_EQ(w->edit->caret_index, c.caret_index) << c.text;
        EXPECT_EQ(w->edit->caret_column, c.caret_column) << c.text;
        free_widget(w);
    }
}

TEST_F(tui_kinds_test, field_set_up_click_and_a_text_that_is_no_string) {
    // Set-up puts the caret after what fits in the width.
    widget* w = kind_widget(window, "field", 0, 0, 4, 1, "abcdef");
    EXPECT_TRUE(w->flags & WIDGET_CARET);
    EXPECT_EQ(w->edit->caret_index, 4);
    EXPECT_EQ(w->edit->text_width, 4);
    // The fraction is cut off, not rounded: 3.7 lands at column 3, before the fourth character.
    send(w, CLICK, 0, 3.7f);
    EXPECT_EQ(w->edit->caret_index, 3);
    EXPECT_EQ(w->edit->caret_column, 3);
    free_widget(w);

    // With no text given the facet holds none, and the first typed character has to put a string
    // there.
    widget* blank = kind_widget(window, "field", 0, 0, 4, 1, nullptr);
    send(blank, KEY, 'q');
    EXPECT_EQ(text_of(facet(&blank->face, FACE_TEXT)), "q");
    free_widget(blank);
}

TEST_F(tui_kinds_test, field_look_masking_and_caret) {
    widget* w = kind_widget(window, "field", 1, 1, 10, 3, "hello");
    w->flags |= WIDGET_FOCUSED;
    // The field starts three rows high and shrinks to one when set up or drawn. Its caret column
    // is the left edge plus the text before the caret, 1 + 5 = 6.
    draw(w);
    EXPECT_EQ(row(1), ".hello     .");
    EXPECT_EQ(w->bottom - w->top, 1.0f);  // always one row
    EXPECT_EQ(scr.caret_x, 6);
    EXPECT_EQ(scr.caret_y, 1);

    clear_screen();
    widget* secret = kind_widget(window, "field", 0, 0, 8, 1, "hello", nullptr, WIDGET_PASSWORD);
    draw(secret);
    // The mask is an attribute of the cells that hold text, so the padding from column 5 on must
    // not carry it.
    for (int32_t x = 0; x < 5; x++) EXPECT_TRUE(cell_at(x, 0)->attributes & ATTR_MASKED) << x;
    EXPECT_FALSE(cell_at(5, 0)->attributes & ATTR_MASKED);
}

TEST_F(tui_kinds_test, a_button_is_inverse_while_focused) {
    widget* b = kind_widget(window, "button", 0, 0, 4, 1, "OK");
    for (bool focused : {false, true}) {
        // The flag is set on the second pass and not taken off again, so the unfocused pass has to
        // come first.
        if (focused) b->flags |= WIDGET_FOCUSED;
        clear_screen();
        draw(b);
        EXPECT_EQ(row(0).substr(0, 4), "OK  ") << focused;
        EXPECT_EQ(bool(cell_at(0, 0)->attributes & ATTR_INVERSE), focused);
    }
    EXPECT_EQ(send(b, KEY, 13), 0);
}

TEST_F(tui_kinds_test, check_and_radio_show_their_mark_not_the_face_text) {
    for (const char* type : {"check", "radio"}) {
        widget* c = kind_widget(window, type, 0, 0, 6, 1, "x");
        cell ui = str("\xE2\x98\x90 x");  // U+2610
        // The mark and its label come from face_ui, which holds the string's node. The face text
        // "x" alone would give a row without the box sign.
        c->face_ui = series_node(&ui);
        for (bool focused : {false, true}) {
            // Only the focus bit changes between the passes; the flags the set-up gave stay as
            // they are.
            c->flags = focused ? c->flags | WIDGET_FOCUSED : c->flags & ~uint32_t(WIDGET_FOCUSED);
            clear_screen();
            draw(c);
            EXPECT_EQ(row(0), "☐ x   ......") << type;
            EXPECT_EQ(bool(cell_at(0, 0)->attributes & ATTR_INVERSE), focused) << type;
        }
        free_widget(c);
    }
}

// The title begins in the column after the corner and replaces part of the top line. A border
// colour counts only when it is a tuple: the word red in the last case leaves the frame
// uncoloured.
TEST_F(tui_kinds_test, group_box_frame_corners_colour_and_title) {
    struct {
        const char* options;
        const char* rows[4];
        bool colored;
    } cases[] = {
        {"border-corners: round border-color: 255.0.0",
         {"╭T───────╮..", "│        │..", "│        │..", "╰────────╯.."}, true},
        {nullptr, {"┌T───────┐..", "│        │..", "│        │..", "└────────┘.."}, false},
        {"border-color: red", {"┌T───────┐..", "│        │..", "│        │..", "└────────┘.."}, false},
    };
    for (const auto& c : cases) {
        clear_screen();
        widget* g = kind_widget(window, "group-box", 0, 0, 10, 4, "T", c.options);
        draw(g);
        for (int32_t y = 0; y < 4; y++) EXPECT_EQ(row(y), c.rows[y]) << y;
        cell tuple = load_source("255.0.0");
        // The expected colour takes the same steps from tuple to palette entry as a drawn one, so
        // the test does not depend on a palette number.
        uint32_t red = rgb_to_xterm256(tuple_to_color(block::zs_head(&tuple)));
        EXPECT_EQ(cell_at(0, 0)->foreground == red, c.colored);
        EXPECT_EQ(cell_at(9, 3)->foreground == red, c.colored);
        EXPECT_NE(cell_at(4, 1)->foreground, red);  // inside: untouched
        free_widget(g);
    }
}

TEST_F(tui_kinds_test, a_base_carries_the_caret_of_the_face_it_names) {
    widget* f = kind_widget(window, "field", 0, 0, 6, 1, "ab");
    // Takes away the caret flag the field's own set-up gave, so that finding it again below proves
    // the base's set-up put it there.
    f->flags &= ~uint32_t(WIDGET_CARET);
    // The none is a placeholder: the second value of the block, after the set-word, is overwritten
    // with the field's face.
    cell options = load_source("caret: #(none)");
    *(block::zs_head(&options) + 1) = f->face;
    widget* b = make_widget(window);
    b->left = 3, b->top = 2, b->right = 8, b->bottom = 3;
    b->face = face_object("base");
    *facet(&b->face, FACE_OPTIONS) = options;
    b->type = int32_t(symbol::resolve(symbol::make("base")));
    // The named face needs a widget reachable from it.
    cell state = load_source("#(none) 0");
    handle::make_at(block::zs_head(&state), f->handle, handle::WINDOW);
    *facet(&f->face, FACE_STATE) = state;
    // Runs after the options and the state are in place, since it follows them from the base to
    // the field's widget.
    setup_kind(b);
    EXPECT_TRUE(b->flags & WIDGET_CARET_HOLDER);
    EXPECT_TRUE(f->flags & WIDGET_CARET);

    f->flags |= WIDGET_FOCUSED;
    // The field is drawn first and puts the caret after "ab" at column 2. The base must come later
    // to override that.
    draw(f);
    EXPECT_EQ(scr.caret_x, 2);
    draw(b);  // the base draws nothing and moves the caret to itself
    EXPECT_EQ(scr.caret_x, 3);
    EXPECT_EQ(scr.caret_y, 2);
    EXPECT_EQ(row(2), "............");
}

}  // namespace
