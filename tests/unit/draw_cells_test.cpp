// DRAW into the terminal's cells: which cells each shape writes, with
// which characters and colours, where the face's origin and clip put it,
// and what shadows and saved states leave behind.
#include <gtest/gtest.h>

#include <string>

#include "gui/colors.h"
#include "gui/draw.h"
#include "gui/faces.h"
#include "gui/render.h"
#include "gui/widgets.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/base/unwind.h"
#include "runtime/base/error_state.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/tui_support.h"

using namespace zef;
using namespace zef::gui;
using namespace zef::test_support;

namespace {

// Each test gets a fresh 20 by 8 screen and one widget to stand as the drawing target. The base
// fixture is set up first and torn down after the widget is released.
class draw_cells_test : public tui_test {
protected:
    widget* target = nullptr;
    void SetUp() override {
        tui_test::SetUp();
        install_cell_draw_backend();
        fill_screen(20, 8, {});
        target = make_widget(nullptr);
    }
    void TearDown() override {
        release_widget(target);
        tui_test::TearDown();
        reset_stacks();
    }
    // Draws the commands in a context at the origin, clipped to the box
    // from the origin of that size.
    void draw(const char* source, int32_t ox = 0, int32_t oy = 0, int32_t w = 20, int32_t h = 8) {
        // The interpreter is run by hand between begin and end, so a test can choose the origin
        // and clip itself. The clip's right and bottom are absolute screen positions cut to the
        // screen: origin 10 with width 20 ends at column 20, not 30.
        cell commands = load_source(source);
        tui_draw_context c{};
        c.target = target;
        c.origin_x = ox;
        c.origin_y = oy;
        c.clip = clip_rect{ox, oy, std::min(ox + w, scr.width), std::min(oy + h, scr.height)};
        draw_ops.begin(c);
        draw_dialect::parse_commands(c, &commands, false);
        draw_ops.end(c);
    }
};

// The screen's rows: "#" a full block, box characters as themselves in
// ASCII (+ corners, - and |), "_" a space with a background, "." untouched.
std::string rows() {
    std::string r;
    for (int32_t y = 0; y < scr.height; y++) {
        for (int32_t x = 0; x < scr.width; x++) {
            const tui_cell* c = cell_at(x, y);
            // The four corner characters all become "+", so a drawing compared this way does not
            // tell one corner from another. A space shows as "_" whatever its background, while an
            // unwritten cell needs a background to do so.
            switch (c->code_point) {
                case 0: r += c->background ? '_' : '.'; break;
                case 0x2588: r += '#'; break;
                case 0x250C: case 0x2510: case 0x2514: case 0x2518: r += '+'; break;
                case 0x2500: r += '-'; break;
                case 0x2502: r += '|'; break;
                case ' ': r += '_'; break;
                default: r += c->code_point < 0x80 ? char(c->code_point) : '?';
            }
        }
        r += '\n';
    }
    return r;
}

// The face's origin and width: what passes its right edge is cut.
struct shape_case {
    const char* source;
    int32_t ox, oy, width;
    const char* screen;
};

TEST_F(draw_cells_test, shapes_write_their_cells) {
    // End points are included: a line from 0x0 to 3x0 fills four cells, and a box from 0x0 to 4x2
    // takes five columns and three rows. A circle's radius is doubled across, so radius 3 around
    // 10x4 reaches columns 4 to 16 but only rows 1 to 7. In the last case origin 2 and width 6
    // leave columns 2 to 7, which cuts off the box's right edge.
    const shape_case cases[] = {
        {"line 0x0 3x0 line 0x2 3x4", 0, 0, 20,
         "####................\n"
         "....................\n"
         "#...................\n"
         ".##.................\n"
         "...#................\n"
         "....................\n"
         "....................\n"
         "....................\n"},
        {"box 0x0 4x2", 10, 5, 20,
         "....................\n"
         "....................\n"
         "....................\n"
         "....................\n"
         "....................\n"
         "..........+---+.....\n"
         "..........|...|.....\n"
         "..........+---+.....\n"},
        {"fill-pen 0.0.255 pen off box 1x1 3x2 box 30x0 40x2", 0, 0, 20,
         "....................\n"
         ".___................\n"
         ".___................\n"
         "....................\n"
         "....................\n"
         "....................\n"
         "....................\n"
         "....................\n"},
        {"circle 10x4 3", 0, 0, 20,
         "....................\n"
         ".......#######......\n"
         ".....##.......##....\n"
         "....#...........#...\n"
         "....#...........#...\n"
         "....#...........#...\n"
         ".....##.......##....\n"
         ".......#######......\n"},
        {"ellipse 0x0 10x4", 0, 0, 20,
         "..#######...........\n"
         ".#.......#..........\n"
         "#.........#.........\n"
         ".#.......#..........\n"
         "..#######...........\n"
         "....................\n"
         "....................\n"
         "....................\n"},
        {"fill-pen 1.2.3 triangle 0x0 4x0 0x3 text 6x0 \"ab\"", 0, 0, 20,
         "#####.ab............\n"
         "#__#................\n"
         "###.................\n"
         "#...................\n"
         "....................\n"
         "....................\n"
         "....................\n"
         "....................\n"},
        {"line 0x0 9x0 box 0x1 9x2", 2, 0, 6,
         "..######............\n"
         "..+-----............\n"
         "..+-----............\n"
         "....................\n"
         "....................\n"
         "....................\n"
         "....................\n"
         "....................\n"},
    };
    for (const shape_case& c : cases) {
        // Cells left by the previous case would otherwise show up in this one's rows.
        clear_screen();
        draw(c.source, c.ox, c.oy, c.width);
        EXPECT_EQ(rows(), c.screen) << c.source;
    }
}

TEST_F(draw_cells_test, colours_come_from_the_pens) {
    draw("pen 255.0.0 line 0x0 0x0 fill-pen 0.0.255 box 2x0 4x1");
    // Red sits in the low byte of a colour number, so 255.0.0 is 0x0000FF and 0.0.255 is 0xFF0000.
    EXPECT_EQ(cell_at(0, 0)->foreground, rgb_to_xterm256(0x0000FF));
    EXPECT_EQ(cell_at(2, 0)->foreground, rgb_to_xterm256(0x0000FF));
    // The fill reaches under the outline too: this cell is on the box's bottom edge, yet its
    // background is the fill colour.
    EXPECT_EQ(cell_at(3, 1)->background, rgb_to_xterm256(0xFF0000));
}

TEST_F(draw_cells_test, a_shadow_falls_beside_what_was_drawn) {
    // The outline's inside is not drawn: the top edge's shadow shows there.
    draw("shadow 1x1 0.0.0 box 0x0 4x2");
    uint32_t black = rgb_to_xterm256(0);
    // Moved by 1x1, the top edge of columns 0 to 4 lands on row 1, columns 1 to 5. Column 4 there
    // is the outline itself and keeps its background, so inside the box only columns 1 to 3 turn
    // black.
    for (int32_t x = 0; x <= 4; x++)
        for (int32_t y = 0; y <= 2; y++)
            EXPECT_EQ(cell_at(x, y)->background, y == 1 && x >= 1 && x <= 3 ? black : 0u) << x << "," << y;
    // The bottom edge's shadow falls one row below the box, from column 1 to column 5.
    for (int32_t x = 1; x <= 5; x++) EXPECT_EQ(cell_at(x, 3)->background, black) << x;
    for (int32_t y = 1; y <= 3; y++) EXPECT_EQ(cell_at(5, y)->background, black) << y;
    // Nothing was drawn up and to the left of this cell, so no shadow reaches it.
    EXPECT_EQ(cell_at(0, 3)->background, 0u);
    EXPECT_EQ(cell_at(0, 0)->code_point, 0x250Cu);
}

TEST_F(draw_cells_test, a_push_block_keeps_its_shadow_and_not_its_pen) {
    draw("push [pen 0.255.0 shadow 1x0 0.0.0] line 0x0 0x0");
    // The pen set inside the block still colours the line after it, but the shadow ends with the
    // block and leaves the next cell without a background.
    EXPECT_EQ(cell_at(0, 0)->foreground, rgb_to_xterm256(0x00FF00));
    EXPECT_EQ(cell_at(1, 0)->background, 0u);
}

TEST_F(draw_cells_test, a_context_without_a_widget_draws_nothing) {
    cell commands = load_source("box 0x0 4x2 line 0x0 5x5 circle 5x5 2");
    // The walk is given no widget, so every cell must stay untouched although the commands
    // themselves are valid.
    draw_dialect::run(nullptr, &commands, false, false);
    EXPECT_EQ(rows().find_first_not_of(".\n"), std::string::npos);
}

// The renderer hands a face's draw facet to the interpreter, at the
// face's place and inside its box (which it has filled with spaces); a
// fault leaves the renderer.
TEST_F(draw_cells_test, a_face_draws_its_draw_facet_on_itself) {
    // The hook starts out null, so what is drawn below depends on install() and not on an earlier
    // setting.
    draw_hook = nullptr;
    draw_dialect::install();
    cell spec = load_source(
        "type: 'base offset: size: text: image: color: menu: data: #(none) enabled?: visible?: #(true) "
        "selected: flags: options: parent: pane: state: rate: edge: para: font: actors: extra: #(none) "
        "draw: [pen 255.0.0 box 0x0 5x2 line 0x0 30x0]");
    // Right and bottom are exclusive: the widget covers columns 2 to 9 and rows 1 to 4.
    target->left = 2, target->top = 1, target->right = 10, target->bottom = 5;
    target->face = *object::construct(&spec, nullptr, true);
    render_widget(2, 1, target, 0);
    // The line comes after the box and overwrites its top edge, then stops at column 9 although it
    // asks for 30 more cells. The box's sides and bottom stay visible beneath it.
    EXPECT_EQ(rows(),
              "....................\n"
              "..########..........\n"
              "..|____|__..........\n"
              "..+----+__..........\n"
              "..________..........\n"
              "....................\n"
              "....................\n"
              "....................\n");
    EXPECT_EQ(cell_at(2, 2)->foreground, rgb_to_xterm256(0x0000FF));

    // A line needs at least two points, so this facet is refused while the face is being rendered.
    cell bad = load_source("line 1x1");
    *facet(&target->face, FACE_DRAW) = bad;
    // A different error is put in place first. If rendering raised nothing, this id would remain
    // and the last check would fail.
    last_error.id = err::throw_break;
    try {
        render_widget(2, 1, target, 0);
    } catch (const unwind&) {
        reset_stacks();
    }
    EXPECT_EQ(last_error.id, err::script_draw_invalid);
}

}  // namespace
