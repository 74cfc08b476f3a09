// The text-list kind driven by the keys and clicks the routing hands it:
// the selection moves through the items and scrolls into view, the rows are
// built again from the first shown one, and keys it does not know go on to
// the face. Progress bars, check boxes and radio buttons build their texts
// through TUI-helpers when they are made and updated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/faces.h"
#include "gui/routing.h"
#include "gui/screen.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "tests/boot/boot_support.h"

namespace zef {
namespace {

using test_support::global_value;
using test_support::run;

constexpr int32_t UP = -20, DOWN = -21;

// A window `win` and `view-of`, which shows a face in it as show would.
void make_window() {
    run("p: system/view/platform "
        "view-of: func [face parent][face/state: reduce [p/make-view face parent 0 none false] face] "
        "win: view-of make face! [type: 'window size: 40x24 pane: copy []] p/make-null-handle");
}

// A list `l` of the items i1 .. iN, `rows` high, with the facets given,
// shown in the window; focused unless told otherwise.
gui::widget* make_list(int32_t items, int32_t rows, const std::string& facets, bool focused = true) {
    make_window();
    std::string code = "l: make face! [type: 'text-list size: 10x" + std::to_string(rows) +
                       " data: collect [repeat i " + std::to_string(items) +
                       " [keep rejoin [\"i\" i]]] parent: win " + facets +
                       "] append win/pane l view-of l win/state/1";
    run(code.c_str());
    if (focused) run("win/selected: l win/state/2: 1024 p/update-view win");
    return gui::face_handle_q(global_value("l"));
}

int32_t key(gui::widget* w, int32_t k) {
    gui::native_event record{w, 0, 0, k, 0};
    return w->event(w, gui::EVENT_KEY, &record);
}

int32_t click(gui::widget* w, float y) {
    gui::native_event record{w, 1, y, 0, 0};
    return w->event(w, gui::EVENT_CLICK, &record);
}

// The rows of the list's text, the selected one in brackets.
std::string rows_of() {
    std::string text = run("l/text");
    std::string out;
    size_t i = 1;  // past the opening quote or brace
    while (i < text.size() - 1) {
        if (text.compare(i, 5, "^[[7m") == 0) {
            out += "[";
            i += 5;
            continue;
        }
        if (text.compare(i, 6, "^[[27m") == 0) {
            out += "]";
            i += 6;
            continue;
        }
        if (text.compare(i, 2, "^/") == 0) {
            out += " ";
            i += 2;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// Draws the widget alone at the screen's corner and answers its first
// row as text, with the rows it spans marked inverse or not.
struct drawn {
    std::string row;
    std::vector<bool> inverse;  // the first cell of each row
};
drawn draw(gui::widget* w, int32_t width, int32_t rows) {
    bool terminal = gui::scr.terminal_mode;
    gui::scr.terminal_mode = true;  // cells are kept only for a terminal
    gui::scr.console_width = 80;
    gui::scr.console_height = 24;
    gui::size_cells(float(width), float(rows));
    gui::scr.terminal_mode = terminal;
    gui::clear_screen();
    w->render(0, 0, w);
    drawn d;
    for (int32_t x = 0; x < width; x++) {
        uint32_t cp = gui::cell_at(x, 0)->code_point;
        d.row += cp < 0x80 ? char(cp ? cp : '.') : '?';
    }
    for (int32_t y = 0; y < rows; y++) d.inverse.push_back(gui::cell_at(0, y)->attributes & gui::ATTR_INVERSE);
    return d;
}

struct key_case {
    const char* facets;
    std::vector<int32_t> keys;
    const char* selected;
    int32_t top;
};

TEST(text_list, keys_move_the_selection_and_scroll_it_into_view) {
    const key_case cases[] = {
        // Focused without a selection: the first item, then five Downs.
        {"", {DOWN, DOWN, DOWN, DOWN, DOWN}, "6", 1},
        {"selected: 5", {DOWN}, "6", 1},
        {"selected: 1", {UP}, "1", 0},
        {"selected: 20", {DOWN}, "20", 0},
        {"selected: 7", {UP, UP}, "5", 0},
        // Up above the first shown row scrolls back.
        {"selected: 5", {DOWN, DOWN, UP, UP, UP, UP}, "3", 2},
        {"selected: 3", {'a', 13, -22}, "3", 0},
    };
    for (const key_case& c : cases) {
        gui::widget* w = make_list(20, 5, c.facets);
        ASSERT_NE(w, nullptr) << c.facets;
        for (int32_t k : c.keys) EXPECT_EQ(key(w, k), 0) << c.facets;
        EXPECT_EQ(run("l/selected"), c.selected) << c.facets;
        EXPECT_EQ(w->data, c.top) << c.facets;
        run("p/destroy-view win false");
    }
}

TEST(text_list, the_rows_start_at_the_first_shown_one_and_mark_the_selection) {
    gui::widget* w = make_list(20, 5, "");
    EXPECT_EQ(rows_of().substr(0, 16), "[i1 ]i2 i3 i4 i5");
    for (int i = 0; i < 5; i++) key(w, DOWN);
    EXPECT_EQ(rows_of().substr(0, 19), "i2 i3 i4 i5 [i6 ]i7");
    EXPECT_EQ(run("TUI-helpers/widget-data l"), "1");
    run("p/destroy-view win false");

    // Not focused: nothing is marked, and the selection is left alone.
    make_list(3, 5, "selected: 9", false);
    EXPECT_EQ(rows_of(), "i1 i2 i3 ");
    EXPECT_EQ(run("l/selected"), "9");
    run("p/destroy-view win false");

    // Focused: a selection past the end is pulled in to the last item.
    make_list(3, 5, "selected: 9");
    EXPECT_EQ(rows_of(), "i1 i2 [i3 ]");
    EXPECT_EQ(run("l/selected"), "3");
    run("p/destroy-view win false");
}

TEST(text_list, the_selected_row_is_drawn_inverse) {
    gui::widget* w = make_list(20, 5, "selected: 2");
    drawn d = draw(w, 10, 5);
    EXPECT_EQ(d.row, "i1        ");
    EXPECT_EQ(d.inverse, (std::vector<bool>{false, true, false, false, false}));
    run("p/destroy-view win false");
}

TEST(text_list, clicks_select_the_row_under_the_pointer) {
    gui::widget* w = make_list(20, 5, "selected: 1");
    w->data = 4;
    EXPECT_EQ(click(w, 2.5f), 0);
    EXPECT_EQ(run("l/selected"), "7");
    EXPECT_EQ(click(w, 2), 0);  // the selected item again
    EXPECT_EQ(run("l/selected"), "7");
    EXPECT_EQ(click(w, 30), 0);  // below the last item
    EXPECT_EQ(run("l/selected"), "7");
    run("p/destroy-view win false");

    w = make_list(5, 5, "selected: 'none", false);
    click(w, 1);
    EXPECT_EQ(run("l/selected"), "2");
    run("p/destroy-view win false");
}

TEST(text_list, other_data_or_fewer_items_start_from_the_top) {
    gui::widget* w = make_list(20, 5, "selected: 10");
    key(w, DOWN);
    ASSERT_EQ(w->data, 1);
    run("l/data: copy l/data");  // another series
    EXPECT_EQ(w->data, 0);
    w->data = 3;
    run("clear skip l/data 3 show l");  // no more items than rows scrolled off
    EXPECT_EQ(w->data, 0);
    run("l/data: \"text\"");  // no items: the text stays
    EXPECT_EQ(key(w, DOWN), 0);
    run("p/destroy-view win false");
}

TEST(text_list, progress_check_and_radio_build_their_texts_when_made_and_updated) {
    make_window();
    run("g: view-of make face! [type: 'progress size: 12x1 data: 0.25 parent: win] win/state/1");
    EXPECT_EQ(run("g/text"), "\"[###       ]\"");
    gui::widget* g = gui::face_handle_q(global_value("g"));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(draw(g, 12, 1).row, "[###       ]");
    run("g/data: 1");
    EXPECT_EQ(run("g/text"), "\"[##########]\"");
    // Drawn without reading escapes: the text shows as it stands.
    run("set-quiet in g 'text \"^[[7mab\"");
    EXPECT_EQ(draw(g, 12, 1).row, "\x1B[7mab      ");
    run("c: view-of make face! [type: 'check size: 5x1 text: \"x\" parent: win] win/state/1");
    gui::widget* c = gui::face_handle_q(global_value("c"));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->face_ui, 0u);
    EXPECT_EQ(draw(c, 5, 1).row, "? x  ");  // U+2610, not the face's own text
    EXPECT_EQ(gui::cell_at(0, 0)->code_point, 0x2610u);
    run("c/data: true");  // the update builds the mark again
    draw(c, 5, 1);
    EXPECT_EQ(gui::cell_at(0, 0)->code_point, 0x1F795u);
    run("r: view-of make face! [type: 'radio size: 5x1 text: \"y\" data: true parent: win] win/state/1");
    gui::widget* r = gui::face_handle_q(global_value("r"));
    ASSERT_NE(r, nullptr);
    EXPECT_NE(r->face_ui, 0u);
    draw(r, 5, 1);
    EXPECT_EQ(gui::cell_at(0, 0)->code_point, 0x25C9u);
    run("p/destroy-view win false");
}

}  // namespace
}  // namespace zef
