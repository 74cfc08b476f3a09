#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>

#include "gui/terminal.h"
#include "gui/timers.h"
#include "gui/windows.h"
#include "tests/unit/tui_support.h"

namespace {

// The rest of a frame is what the pass left of its 33 ms; a pass that took
// the frame or more leaves nothing, and a clock reading before the start
// (never on a monotonic clock, but cheap to hold) counts as no time used.
TEST(EventLoop, FrameRest) {
    struct { int64_t start, now; int32_t rest; } cases[] = {
        {1000, 1000, 33}, {1000, 1010, 23}, {1000, 1032, 1}, {1000, 1033, 0},
        {1000, 5000, 0}, {1000, 990, 33}, {0, 0, 33},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zef::gui::frame_rest(c.start, c.now), c.rest) << c.start << " " << c.now;
}

}  // namespace

namespace {

using namespace zef;

int master = -1;
int32_t deepest = 0;

// The window's timer nests a second loop at the first frame and, inside
// it, hangs the terminal up.
int32_t on_time(gui::widget*, int32_t type, gui::native_event*) {
    if (type != gui::EVENT_TIME) return 0;
    deepest = std::max(deepest, gui::loop.depth);
    if (gui::loop.depth == 1) {
        gui::do_events(false);
    } else if (master >= 0) {
        close(master);
        master = -1;
    }
    return 0;
}

using event_loop_test = test_support::tui_test;

// A terminal that hangs up ends every running level at once, and the
// outermost gives the terminal back. Standard input is the test's own
// pseudo-terminal for the time of the loop.
TEST_F(event_loop_test, the_end_of_input_ends_every_level) {
    int slave = -1;
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 24;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    gui::widget* window = gui::make_widget(nullptr);
    window->right = 4;
    window->bottom = 2;
    window->event = on_time;
    gui::make_window_record(window);
    gui::pick_active_window();
    gui::add_timer(window, 33);
    gui::scr.terminal_mode = false;
    int saved_in = dup(0);
    dup2(slave, 0);
    gui::do_events(false);
    bool active_after = gui::terminal_active_q();
    dup2(saved_in, 0);
    close(saved_in);
    close(slave);
    if (master >= 0) close(master);
    master = -1;
    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(gui::loop.depth, 0);
    EXPECT_FALSE(active_after);
    gui::remove_timer(window);
}

}  // namespace
