// A resize of the terminal reaches the language as the size of the first
// screen face; with no terminal to ask, the size is 80 x 24.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "gui/screen.h"
#include "gui/terminal.h"
#include "tests/boot/boot_support.h"

namespace zef {
namespace {

using test_support::run;

// Standard input and output on /dev/null for the time of the call: no
// terminal answers the size query.
template <typename F>
void without_terminal(F f) {
    int null_fd = open("/dev/null", O_RDWR);
    int saved_in = dup(0), saved_out = dup(1);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    close(null_fd);
    f();
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
}

TEST(terminal_resize, the_first_screen_face_takes_the_console_size) {
    run("system/view/screens: reduce [make face! [type: 'screen size: 1x1] make face! [type: 'screen size: 2x2]]");
    int32_t measured = 0;
    without_terminal([&] {
        measured = gui::measure_console();
        gui::on_resize();
    });
    EXPECT_EQ(measured, -1);
    EXPECT_EQ(gui::scr.console_width, 80);
    EXPECT_EQ(gui::scr.console_height, 24);
    EXPECT_EQ(run("system/view/screens/1/size"), "80x24");
    EXPECT_EQ(run("system/view/screens/2/size"), "2x2");

    // Without a block of screens there is nothing to set, and nothing fails.
    for (const char* screens : {"none", "[]", "[1]"}) {
        run((std::string("system/view/screens: ") + screens).c_str());
        without_terminal([] { gui::on_resize(); });
    }
    EXPECT_EQ(run("system/view/screens"), "[1]");
    run("system/view/screens: none");
}

}  // namespace
}  // namespace zef
