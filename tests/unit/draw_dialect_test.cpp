// The DRAW interpreter's walk: which back-end operations each command
// reaches and with what, which values it refuses (draw-invalid at the first
// value that does not fit, draw-infinite for a block inside itself), and
// that the context ends however the walk ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/draw.h"
#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using namespace zef::gui;
using namespace zef::test_support;

namespace {

// Every operation called, one line each.
std::vector<std::string> calls;

// A null pointer stands for an argument the command did not give, such as a box without a radius,
// and is written as "-".
std::string point_text(const cell* p) { return p ? molded(*p) : "-"; }

void rec_begin(tui_draw_context&) { calls.push_back("begin"); }
void rec_end(tui_draw_context&) { calls.push_back("end"); }
// The colour is left out of the record when the pen is off, so tests do not depend on what number
// comes with it.
void rec_pen(tui_draw_context&, uint32_t c, bool off) {
    calls.push_back(off ? "pen off" : "pen " + std::to_string(c));
}
void rec_fill(tui_draw_context&, uint32_t c, bool off) {
    calls.push_back(off ? "fill off" : "fill " + std::to_string(c));
}
void rec_font(tui_draw_context&, const cell*) { calls.push_back("font"); }
// The points lie next to each other in memory, so the first cell and a count are enough to reach
// them all.
void rec_polyline(tui_draw_context&, const cell* first, int32_t n) {
    std::string s = "polyline";
    for (int32_t i = 0; i < n; i++) {
        s += ' ';
        s += point_text(first + i);
    }
    calls.push_back(s);
}
void rec_box(tui_draw_context&, const cell* a, const cell* b, const cell* r) {
    calls.push_back("box " + point_text(a) + " " + point_text(b) + " " + point_text(r));
}
void rec_triangle(tui_draw_context&, const cell* a, const cell* b, const cell* c) {
    calls.push_back("triangle " + point_text(a) + " " + point_text(b) + " " + point_text(c));
}
// Only the centre and the last argument are recorded: "circle 5x5 3 4" shows up as "circle 5x5 4".
void rec_circle(tui_draw_context&, const cell* c, const cell*, const cell* r) {
    calls.push_back("circle " + point_text(c) + " " + point_text(r));
}
void rec_ellipse(tui_draw_context&, const cell* a, const cell* b) {
    calls.push_back("ellipse " + point_text(a) + " " + point_text(b));
}
void rec_text(tui_draw_context&, const cell* p, const cell* v) {
    calls.push_back("text " + point_text(p) + " " + point_text(v));
}
// A null offset means the shadow is switched off, and the other arguments are then not recorded.
void rec_shadow(tui_draw_context&, const cell* offset, int32_t blur, int32_t spread, uint32_t color,
                int32_t inset) {
    calls.push_back(offset ? "shadow " + point_text(offset) + " " + std::to_string(blur) + " " +
                                 std::to_string(spread) + " " + std::to_string(color) + " " +
                                 std::to_string(inset)
                           : "shadow off");
}
// These two are filled in so the table has an entry for them, but they leave no line; expected
// strings therefore say nothing about when they run.
void rec_prepare(tui_draw_context&) {}
void rec_apply(tui_draw_context&) {}
void rec_push(tui_draw_context&, draw_saved_state&) { calls.push_back("push"); }
void rec_pop(tui_draw_context&, draw_saved_state&) { calls.push_back("pop"); }

// Swaps the global table of drawing operations for one that records, and puts the old table back
// afterwards so that other tests keep their own back end. Nothing is painted: what a test compares
// is the order of calls and their arguments.
class draw_dialect_test : public ::testing::Test {
protected:
    draw_backend saved{};
    void SetUp() override {
        ensure_runtime();
        // The old table has to be copied before draw_ops is overwritten below, or there would be
        // nothing to restore.
        saved = draw_ops;
        draw_backend ops{};
        ops.begin = rec_begin;
        ops.end = rec_end;
        ops.pen = rec_pen;
        ops.fill_pen = rec_fill;
        ops.font = rec_font;
        ops.polyline = rec_polyline;
        ops.box = rec_box;
        ops.triangle = rec_triangle;
        ops.circle = rec_circle;
        ops.ellipse_box = rec_ellipse;
        ops.text = rec_text;
        ops.shadow = rec_shadow;
        ops.shadow_prepare = rec_prepare;
        ops.shadow_apply = rec_apply;
        ops.push_state = rec_push;
        ops.pop_state = rec_pop;
        draw_ops = ops;
        calls.clear();
    }
    void TearDown() override {
        draw_ops = saved;
        reset_stacks();
    }

    // The calls a block makes, joined by "; ", or the error it raises:
    // its id and the molded argument.
    static std::string drawn(const char* source) {
        cell outer = load_source(source);
        return drawn_block(&outer);
    }
    static std::string drawn_block(const cell* b) {
        // The list is shared by all the recorders, so it is emptied for each block; a test can
        // then run many cases in a row.
        calls.clear();
        std::string result;
        try {
            draw_dialect::run(nullptr, b, false, false);
        } catch (const unwind&) {
            reset_stacks();
            // The error text goes in front of the calls, so one string shows both what was refused
            // and what had been drawn by then. An "end" in it shows that the context was closed
            // before the error got here.
            result = std::string(last_error.id == err::script_draw_invalid    ? "draw-invalid "
                                 : last_error.id == err::script_draw_infinite ? "draw-infinite "
                                                                               : "other ") +
                     molded(last_error.args[0]) + " | ";
        }
        for (size_t i = 0; i < calls.size(); i++) result += (i ? "; " : "") + calls[i];
        return result;
    }
};

struct draw_case {
    const char* source;
    const char* expected;
};

TEST_F(draw_dialect_test, commands_reach_their_operations) {
    // Colours are recorded as decimal numbers with red lowest: 1.2.3 is 1 + 2*256 + 3*65536 =
    // 197121. A bare "begin; end" means the commands were accepted but reached no recorded
    // operation, as with polygons, curves and gradient pens. A negative blur is recorded as 0.
    // Rotate and clip wrap their block in push and pop, a plain nested block does not, and a
    // pattern's block gets a begin and end of its own.
    const draw_case cases[] = {
        {"pen 255.0.0 box 0x0 5x3", "begin; pen 255; box 0x0 5x3 -; end"},
        {"box 0x0 5x3 2", "begin; box 0x0 5x3 2; end"},
        {"line 0x0 3x2 (1.5, 2)", "begin; polyline 0x0 3x2 (1.5, 2); end"},
        {"triangle 0x0 4x0 2x3", "begin; triangle 0x0 4x0 2x3; end"},
        {"circle 5x5 3.5", "begin; circle 5x5 3.5; end"},
        {"circle 5x5 3 4", "begin; circle 5x5 4; end"},
        {"ellipse 1x1 10x4", "begin; ellipse 1x1 10x4; end"},
        {"text 1x1 \"hi\"", "begin; text 1x1 \"hi\"; end"},
        {"pen off fill-pen 0.0.255 fill-pen off", "begin; pen off; fill 16711680; fill off; end"},
        {"polygon 0x0 5x0 5x5 arc 1x1 2x2 0 90 closed curve 0x0 1x1 2x2 spline 0x0 1x1 closed",
         "begin; end"},
        {"fill-pen 0.0.255 fill-pen linear 255.0.0 0.0.255 box 0x0 10x3",
         "begin; fill 16711680; box 0x0 10x3 -; end"},
        {"pen linear 0x0 0 10 255.0.0 0.5 0.0.255 pen radial 1.2.3 4.5.6 1x1 5 2x2 reflect",
         "begin; end"},
        {"pen diamond 1.2.3 4.5.6 0.9 1x1 2x2 3x3 pen pattern 4x4 tile [box 0x0 1x1]",
         "begin; begin; box 0x0 1x1 -; end; end"},
        {"shadow 1x1 box 0x0 4x4", "begin; shadow 1x1 0 0 0 0; box 0x0 4x4 -; end"},
        {"shadow 1x1 -2 3 0.0.0 inset shadow off", "begin; shadow 1x1 0 3 0 1; shadow off; end"},
        {"push [pen 0.255.0] box 0x0 2x2", "begin; push; pen 65280; pop; box 0x0 2x2 -; end"},
        {"rotate 'pen 30 [box 0x0 2x2] scale 2 50% translate 1x1 skew 10 transform 1x1 30 2 2 3x3",
         "begin; push; box 0x0 2x2 -; pop; end"},
        {"matrix [1 0 0 1 0 0] reset-matrix 'fill-pen invert-matrix", "begin; end"},
        {"clip 0x0 2x2 intersect [line 0x0 1x1] clip [move 0x0 'line 1x1 2x2 hline 3 close]",
         "begin; push; polyline 0x0 1x1; pop; end"},
        {"shape [move 0x0 arc 1x1 2 2 0 sweep large curve 0x0 1x1 2x2 qcurv 3x3 vline 2]",
         "begin; end"},
        {"anti-alias off line-width 2.5 line-join round line-cap flat line-pattern 1 2 3",
         "begin; end"},
        {"[pen 1.2.3 [box 0x0 1x1]] line 0x0 1x1", "begin; pen 197121; box 0x0 1x1 -; polyline 0x0 1x1; end"},
    };
    for (const draw_case& c : cases) EXPECT_EQ(drawn(c.source), c.expected) << c.source;
}

TEST_F(draw_dialect_test, the_first_value_that_does_not_fit_is_refused) {
    // The error carries the rest of the block from the value that did not fit, and an empty block
    // when values ran out. Where too few points are given it starts at the first of them, so
    // "polygon 0x0 5x0" reports both. A matrix takes exactly six numbers: three leave nothing to
    // report, and a seventh is itself refused. Commands before the fault stay drawn, and open push
    // or pattern blocks are still closed on the way out.
    const draw_case cases[] = {
        {"line 1x1", "draw-invalid [1x1] | begin; end"},
        {"line", "draw-invalid [] | begin; end"},
        {"box 0x0 1x1 line 5", "draw-invalid [5] | begin; box 0x0 1x1 -; end"},
        {"polygon 0x0 5x0", "draw-invalid [0x0 5x0] | begin; end"},
        {"nothing-here 1x1", "draw-invalid [nothing-here 1x1] | begin; end"},
        {"5 box", "draw-invalid [5 box] | begin; end"},
        {"pen \"red\"", "draw-invalid [\"red\"] | begin; end"},
        {"pen linear 1.2.3 box 0x0 1x1", "draw-invalid [box 0x0 1x1] | begin; end"},
        {"pen pattern 2x2", "draw-invalid [] | begin; end"},
        {"pen pattern 2x2 [box 0x0]", "draw-invalid [] | begin; begin; end; end"},
        {"pen bitmap 1.2.3", "draw-invalid [1.2.3] | begin; end"},
        {"text 1x1 5", "draw-invalid [5] | begin; end"},
        {"font 5", "draw-invalid [5] | begin; end"},
        {"matrix [1 2 3]", "draw-invalid [] | begin; end"},
        {"matrix [1 2 3 4 5 6 7]", "draw-invalid [7] | begin; end"},
        {"shape [move 0x0 jump 1x1]", "draw-invalid [jump 1x1] | begin; end"},
        {"push [box 0x0 1x1 box 1]", "draw-invalid [1] | begin; push; box 0x0 1x1 -; pop; end"},
        {"circle 1x1", "draw-invalid [] | begin; end"},
        {"transform 30 2 2", "draw-invalid [] | begin; end"},
    };
    for (const draw_case& c : cases) EXPECT_EQ(drawn(c.source), c.expected) << c.source;
}

TEST_F(draw_dialect_test, a_block_inside_itself_stops) {
    cell outer = load_source("box 0x0 1x1");
    // The block becomes its own last value. Its box is drawn once before the walk meets the block
    // again and refuses it, and the molded argument shows the inner one as [...].
    cell* self = block::append_copy(&outer, &outer);
    (void)self;
    EXPECT_EQ(drawn_block(&outer), "draw-infinite [box 0x0 1x1 [...]] | begin; box 0x0 1x1 -; end");
}

TEST_F(draw_dialect_test, a_set_word_takes_the_commands_after_it) {
    cell outer = load_source("rest: box 0x0 1x1");
    EXPECT_EQ(drawn_block(&outer), "begin; box 0x0 1x1 -; end");
    // The word is set to the block from just after it, so it holds the commands that follow, and
    // those commands are still carried out in the same walk.
    EXPECT_EQ(molded(global_value("rest")), "[box 0x0 1x1]");
}

TEST_F(draw_dialect_test, a_colour_word_is_read_and_a_command_word_is_not_a_colour) {
    cell colour = load_source("1.0.0");
    // The loaded source is a block, so the colour itself is its first value.
    set_global("my-colour", *block::zs_abs_at(&colour, 0));
    // The shadow takes my-colour as its colour, with blur and spread left at 0, but must leave
    // "box" alone, since that word starts the next command.
    EXPECT_EQ(drawn("pen my-colour shadow 1x1 my-colour box 0x0 1x1"),
              "begin; pen 1; shadow 1x1 0 0 1 0; box 0x0 1x1 -; end");
}

TEST_F(draw_dialect_test, nothing_happens_for_an_empty_block_without_a_widget) {
    // Not even begin and end are called here, unlike a block whose commands merely draw nothing.
    EXPECT_EQ(drawn(""), "");
}

}  // namespace
