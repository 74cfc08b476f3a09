// The rich-text widget: its styled cells, one per character, reused while
// a text is not longer, styled by the face's data and clipped to the text,
// and what the renderer and the frame make of them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "gui/faces.h"
#include "gui/kinds.h"
#include "gui/render.h"
#include "gui/rich_text_widget.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/text.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_state.h"
#include "tests/unit/tui_support.h"

using namespace zef;
using namespace zef::gui;
using namespace zef::test_support;

namespace {

// Sets up a 14x2 screen with one window of the same size, under which the tests hang rich-text
// widgets built from facet source. Setting up the widget's kind, or updating it later, turns the
// face's text and data into styled_cells, whose cell 0 holds the character count while the
// characters start at cell 1. Most tests read that array directly; others draw it and look at the
// screen cells or at the bytes of the written frame. The renderers and kinds must be installed
// before a widget is set up or drawn.
class tui_rich_text_test : public tui_test {
protected:
    void SetUp() override {
        tui_test::SetUp();
        install_renderers();
        install_kinds();
        size_cells(14, 2);
        clear_screen();
        window = make_widget(nullptr);
        window->right = 14;
        window->bottom = 2;
        make_window_record(window);
    }
    void TearDown() override {
        tui_test::TearDown();
        reset_stacks();
    }
    widget* window = nullptr;
};

// A rich-text face of the given facets (source), at 0x0 in w x 1, not set
// up yet.
widget* unset_rich_text(widget* parent, const char* facets, float width = 12) {
    // The defaults come first and the caller's facets last, so a repeated set-word such as text:
    // replaces the none given here.
    std::string spec = std::string("type: 'rich-text offset: size: text: image: color: menu: data: "
                                   "enabled?: selected: flags: options: parent: pane: state: rate: "
                                   "edge: para: font: actors: extra: draw: none visible?: true ") +
                       facets;
    cell s = load_source(spec.c_str());
    widget* w = make_widget(parent);
    w->right = width;
    w->bottom = 1;
    w->face = *object::construct(&s, nullptr, true);
    w->type = int32_t(symbol::resolve(symbol::make("rich-text")));
    return w;
}

// The same, set up as it is when shown.
widget* rich_text(widget* parent, const char* facets, float width = 12) {
    // setup_kind is what builds the styled cells, and it can throw an unwind when data holds a bad
    // style. Tests that expect that start from unset_rich_text instead.
    widget* w = unset_rich_text(parent, facets, width);
    setup_kind(w);
    return w;
}

void draw(widget* w) {
    cell_position at = widget_position(w);
    w->render(at.x, at.y, w);
}

void set_facet(widget* w, uint32_t position, const char* source) {
    // The source loads as a block and only its first value goes into the facet. The cells stay as
    // they were until the widget's update is called.
    cell v = load_source(source);
    *facet(&w->face, position) = *block::zs_head(&v);
}

// Each cell as its character, upper case where bold; "." for none.
std::string looks(const widget* w) {
    std::string out;
    const tui_cell* c = w->styled_cells.get();
    if (!c) return "none";
    // Runs from 1 up to and including the count, because cell 0 is the header and not a character.
    for (uint32_t i = 1; i <= c[0].code_point; i++) {
        char ch = c[i].code_point < 0x80 ? char(c[i].code_point) : '?';
        out += (c[i].attributes & ATTR_BOLD) ? char(std::toupper(ch)) : ch;
    }
    return out;
}

TEST_F(tui_rich_text_test, styles_land_on_their_ranges_and_never_past_the_text) {
    // Red is the low byte of these colour numbers, so 255.0.0 in the data matches 0x0000FF here.
    uint32_t red = rgb_to_xterm256(0x0000FF), green = rgb_to_xterm256(0x00FF00);
    struct {
        const char* facets;
        const char* looks;
        // One entry per character, so the size of attributes is also the cell count expected. A
        // range is start x length: -1x3 covers positions -1, 0 and 1, of which only character 1
        // exists, and 3x9 on three characters styles just the third.
        std::vector<uint32_t> attributes, foregrounds;
    } cases[] = {
        {R"(text: "abcde" data: [1x5 bold 2x2 255.0.0])", "ABCDE", {2, 2, 2, 2, 2}, {0, red, red, 0, 0}},
        {R"(text: "abcd" data: [1x10 italic])", "abcd", {0x100, 0x100, 0x100, 0x100}, {0, 0, 0, 0}},
        {R"(text: "abc" data: [bold])", "abc", {0, 0, 0}, {0, 0, 0}},
        {R"(text: "abc" data: [-1x3 bold 3x9 0.255.0])", "Abc", {2, 0, 0}, {0, 0, green}},
        {R"(text: "abc" data: [4x2 bold 0x0 italic])", "abc", {0, 0, 0}, {0, 0, 0}},
        // The optional colour and lit-word after underline, strike, border.
        {R"(text: "abc" data: [1x1 underline 0.0.255 'wavy 2x1 strike 'x 3x1 border 255.0.0 "Mono" 12 1.5])",
         "abc", {0x10, 0x40, 0}, {0, 0, 0}},
        // One cell a character, whatever its plane: the range counts characters.
        {"text: \"\xF0\x9F\x98\x80" "ab\" data: [2x1 bold]", "?Ab", {0, 2, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        widget* w = rich_text(window, c.facets);
        EXPECT_EQ(looks(w), c.looks) << c.facets;
        const tui_cell* cells = w->styled_cells.get();
        ASSERT_TRUE(cells) << c.facets;
        // Must stop the test on a mismatch, since the loop below indexes the cells by the expected
        // size.
        ASSERT_EQ(cells[0].code_point, c.attributes.size()) << c.facets;
        for (uint32_t i = 0; i < c.attributes.size(); i++) {
            EXPECT_EQ(cells[i + 1].attributes, c.attributes[i]) << c.facets << " cell " << i;
            EXPECT_EQ(cells[i + 1].foreground, c.foregrounds[i]) << c.facets << " cell " << i;
        }
        free_widget(w);
    }
}

// The backdrop wins over the face colour on its own range, here character 2, and character 1 keeps
// the face colour.
TEST_F(tui_rich_text_test, backdrop_and_the_face_colour_are_backgrounds) {
    widget* w = rich_text(window, R"(color: 0.0.255 text: "ab" data: [2x1 backdrop 255.0.0])");
    EXPECT_EQ(w->styled_cells[1].background, rgb_to_xterm256(0xFF0000));
    EXPECT_EQ(w->styled_cells[2].background, rgb_to_xterm256(0x0000FF));
    free_widget(w);
    // A fully transparent face colour is the default.
    widget* clear = rich_text(window, R"(color: 1.2.3.255 text: "ab" data: [])");
    EXPECT_EQ(clear->styled_cells[1].background, 0u);
    free_widget(clear);
}

TEST_F(tui_rich_text_test, the_array_follows_the_text) {
    widget* w = rich_text(window, R"(text: "hello world" data: [1x11 bold])");
    // Kept only to compare addresses after the update, which tells reuse from a new allocation.
    const tui_cell* first = w->styled_cells.get();
    EXPECT_EQ(looks(w), "HELLO WORLD");
    // A shorter text reuses the array and holds exactly its characters.
    set_facet(w, FACE_TEXT, R"("ok")");
    w->update(w);
    EXPECT_EQ(w->styled_cells.get(), first);
    EXPECT_EQ(looks(w), "OK");
    draw(w);
    EXPECT_EQ(cell_at(0, 0)->code_point, uint32_t('o'));
    // The old text had an "l" at this column, so a blank shows that cells beyond the new count are
    // not drawn.
    EXPECT_EQ(cell_at(2, 0)->code_point, uint32_t(' '));
    // Without a block in data, or with an empty text, there are no cells.
    set_facet(w, FACE_DATA, "none");
    w->update(w);
    EXPECT_EQ(looks(w), "none");
    set_facet(w, FACE_DATA, "[]");
    set_facet(w, FACE_TEXT, R"("")");
    w->update(w);
    EXPECT_EQ(looks(w), "none");
    free_widget(w);
}

TEST_F(tui_rich_text_test, a_bad_style_raises_draw_invalid_after_the_styles_before_it) {
    for (const char* data : {"[1x2 bold 1x2 backdrop]", "[1x2 bold 1x2 blink]", "[1x2 bold backdrop 12]",
                             "[1x2 bold #{00}]"}) {
        widget* w = unset_rich_text(window, (std::string(R"(text: "ab" data: )") + data).c_str());
        // Preset to another error, so that the id left by the previous case can't satisfy the
        // check below.
        last_error.id = err::throw_break;
        try {
            setup_kind(w);
            ADD_FAILURE() << data;
        } catch (const unwind&) {
        }
        EXPECT_EQ(last_error.id, err::script_draw_invalid) << data;
        // The leading 1x2 bold is applied before the bad style is met, and its cells outlive the
        // unwind.
        EXPECT_EQ(looks(w), "AB") << data;
        free_widget(w);
        reset_stacks();
    }
}

TEST_F(tui_rich_text_test, a_bold_run_is_written_bold_and_the_rest_plain) {
    scr.full_screen = true;
    widget* w = rich_text(window, R"(text: " bold plain" data: [2x4 bold])");
    draw(w);
    // Drops earlier output, so the single write counted below is the frame's.
    tui_writes.clear();
    write_frame(false);
    ASSERT_EQ(tui_writes.size(), 1u);
    const std::string& f = tui_writes[0];
    size_t bold = f.find("\x1b[1m");
    ASSERT_NE(bold, std::string::npos) << f;
    // A second bold sequence would mean that it is repeated within the run instead of being sent
    // once at its start.
    EXPECT_EQ(f.find("\x1b[1m", bold + 1), std::string::npos) << f;
    // The bold sequence is four bytes long, so the run's text must follow it directly.
    EXPECT_EQ(f.compare(bold + 4, 4, "bold"), 0) << f;
    size_t plain = f.find("plain");
    ASSERT_NE(plain, std::string::npos) << f;
    // Checked apart from the next line, because npos is the largest size_t and would pass as
    // greater than bold.
    EXPECT_NE(f.rfind("\x1b[22m", plain), std::string::npos) << f;
    EXPECT_GT(f.rfind("\x1b[22m", plain), bold) << f;
    free_widget(w);
}

}  // namespace
