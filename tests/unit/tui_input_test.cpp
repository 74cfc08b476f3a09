// The terminal backend's input: bytes as a terminal sends them decoded into
// key and mouse records, and the terminal itself (a pseudo-terminal of the
// test's own) switched to raw input and given back on every way out.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "gui/input.h"
#include "gui/terminal.h"
#include "runtime/base/fire.h"
#include "runtime/datatypes/objects/event.h"
#include "runtime/platform/terminal.h"
#include "tests/unit/tui_support.h"

namespace zef {
namespace {

using gui::input_record;
using namespace test_support;
namespace io = terminal_io;

// A record as one line of text, so that a case reads as what it routes.
std::string shown(const input_record& r) {
    switch (r.kind) {
        case gui::INPUT_KEY:
            return r.special ? "special " + std::to_string(r.special) : "key " + std::to_string(r.character);
        case gui::INPUT_BUTTON:
            return "button " + std::to_string(r.type) + " " + std::to_string(int(r.x)) + "," +
                   std::to_string(int(r.y)) + " flags " + std::to_string(r.flags);
        case gui::INPUT_POINTER:
            return "over " + std::to_string(int(r.x)) + "," + std::to_string(int(r.y)) + " flags " +
                   std::to_string(r.flags);
        case gui::INPUT_WHEEL:
            return "wheel " + std::to_string(int(r.wheel)) + " " + std::to_string(int(r.x)) + "," +
                   std::to_string(int(r.y));
    }
    return "?";
}

// Each read is added and decoded in turn, as passes of the event loop do.
std::vector<std::string> decoded(std::initializer_list<std::string> reads) {
    std::vector<std::string> out;
    for (const std::string& bytes : reads) {
        gui::add_input(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        input_record records[64];
        uint32_t n = gui::parse_input(records, 64);
        for (uint32_t i = 0; i < n; i++) out.push_back(shown(records[i]));
    }
    return out;
}

std::string special(int32_t code) { return "special " + std::to_string(code); }
std::string key(int32_t c) { return "key " + std::to_string(c); }
using keys = std::vector<std::string>;

class tui_input_test : public tui_test {
protected:
    void SetUp() override {
        tui_test::SetUp();
        gui::reset_input();
    }
    void TearDown() override {
        gui::reset_input();
        gui::wm.active = nullptr;
        tui_test::TearDown();
    }
};

struct decode_case {
    const char* what;
    std::initializer_list<std::string> reads;
    keys routed;
};

TEST_F(tui_input_test, bytes_become_keys) {
    const std::string osc_unended = "\x1b]" + std::string(5000, 'x');
    const decode_case cases[] = {
        {"a lone ESC is the Esc key", {"\x1b"}, {key(27)}},
        {"ESC [A is up and nothing else", {"\x1b[A"}, {special(io::KEY_UP)}},
        {"parameters after the first byte are ignored", {"\x1b[3;5~"}, {special(io::KEY_DELETE)}},
        {"a modified arrow starts with 1: no key", {"\x1b[1;5A"}, {}},
        {"an OSC string ended by BEL", {"\x1b]0;t\x07" "a"}, {key('a')}},
        {"an OSC string ended by ESC \\", {"\x1b]0;t\x1b\\a"}, {key('a')}},
        {"a DCS string ended by BEL", {"\x1bP1$r\x07" "b"}, {key('b')}},
        {"a sequence split over two reads", {"\x1b[1", "5~"}, {special(io::KEY_F1 - 4)}},
        {"a character split over two reads", {"\xe2\x82", "\xac"}, {key(0x20AC)}},
        {"two UTF-8 bytes are one key", {"\xc3\xa9"}, {key(0xE9)}},
        {"outside the BMP", {"\xf0\x9f\x98\x80"}, {key(0x1F600)}},
        {"backspace, line feed, return, tab, Ctrl-C", {"\x08\n\r\t\x03"}, {key(127), key(13), key(13), key(9), key(3)}},
        {"Alt+x takes the y after it", {"\x1bxy"}, {}},
        {"Shift+Tab", {"\x1b[Z"}, {special(gui::SPECIAL_BACK_TAB)}},
        {"F1 to F4 are short sequences", {"\x1bOP\x1bOS"}, {special(io::KEY_F1), special(io::KEY_F1 - 3)}},
        {"F5 shifted", {"\x1b[15;2~"}, {special(io::KEY_F1 - 4)}},
        {"F9 and F12", {"\x1b[20~\x1b[24~"}, {special(io::KEY_F1 - 8), special(io::KEY_F12)}},
        {"home, end, page keys", {"\x1b[H\x1b[F\x1b[5~\x1b[6~"},
         {special(io::KEY_HOME), special(io::KEY_END), special(io::KEY_PAGE_UP), special(io::KEY_PAGE_DOWN)}},
        {"insert and the tilde forms of home and end give nothing", {"\x1b[2~\x1b[1~\x1b[4~"}, {}},
        {"a device attributes reply", {"\x1b[?1;2c"}, {}},
        {"an ESC inside a sequence ends it and is consumed", {"\x1b[1\x1b[A"}, {key('['), key('A')}},
        {"an unasked cursor report (Shift+F3)", {"\x1b[1;2R"}, {}},
        {"many parameters: four kept, the final still read", {"\x1b[3;1;2;3;4;5;6;7~"}, {special(io::KEY_DELETE)}},
        {"a parameter past int32 saturates", {"\x1b[99999999999999999999999~x"}, {key('x')}},
        {"bytes that start no character are skipped", {"\xff\x80" "a\xc0\xaf" "b"}, {key('a'), key('b')}},
        {"an encoded surrogate is skipped", {"\xed\xa0\x80" "c"}, {key('c')}},
        {"an overlong form is skipped", {"\xe0\x80\xaf" "d"}, {key('d')}},
        {"past U+10FFFF is skipped", {"\xf4\x90\x80\x80" "e"}, {key('e')}},
        {"an endless OSC string is dropped", {osc_unended, "f"}, {key('f')}},
        {"mouse reports need an active window", {"\x1b[<0;3;5M\x1b[<0;3;5m"}, {}},
    };
    for (const decode_case& c : cases) {
        EXPECT_EQ(decoded(c.reads), c.routed) << c.what;
        EXPECT_EQ(gui::pending_input(), 0u) << c.what;
        gui::reset_input();
    }
}

// ESC as the last byte of a longer read waits for what follows: the next
// pass sees it alone and takes it as the Esc key.
TEST_F(tui_input_test, an_escape_at_the_end_waits_one_pass) {
    EXPECT_EQ(decoded({"a\x1b"}), keys{key('a')});
    EXPECT_EQ(gui::pending_input(), 1u);
    EXPECT_EQ(decoded({""}), keys{key(27)});
}

// A pass ends at the call that answers less than the room: the ESC cut
// off at the end is still waiting then, and the next pass takes it alone.
TEST_F(tui_input_test, a_full_record_array_leaves_the_rest_for_the_next_call) {
    gui::add_input(reinterpret_cast<const uint8_t*>("ab\x1b[Ac\x1b"), 7);
    input_record r[1];
    std::vector<std::string> seen;
    while (gui::parse_input(r, 1) == 1) seen.push_back(shown(r[0]));
    EXPECT_EQ(seen, (keys{key('a'), key('b'), special(io::KEY_UP), key('c')}));
    EXPECT_EQ(gui::pending_input(), 1u);
    EXPECT_EQ(gui::parse_input(r, 1), 1u);
    EXPECT_EQ(shown(r[0]), key(27));
}

// A report is a cursor position only while a request waits for it; each
// request takes one report.
TEST_F(tui_input_test, cursor_reports_answer_requests) {
    gui::request_cursor_position();
    ASSERT_EQ(tui_writes, std::vector<std::string>{"\x1b[6n"});
    EXPECT_EQ(decoded({"\x1b[12;40R"}), keys{});
    EXPECT_EQ(gui::scr.origin_row, 11);
    EXPECT_EQ(gui::scr.origin_column, 39);
    EXPECT_EQ(decoded({"\x1b[1;2R"}), keys{});
    EXPECT_EQ(gui::scr.origin_row, 11);
    EXPECT_EQ(gui::scr.origin_column, 39);

    gui::note_cursor_request();
    gui::note_cursor_request();
    EXPECT_EQ(decoded({"\x1b[3;4R\x1b[5;6", "R"}), keys{});
    EXPECT_EQ(gui::scr.origin_row, 4);
    EXPECT_EQ(gui::scr.origin_column, 5);
    EXPECT_EQ(gui::unanswered_cursor_requests(), 0u);
}

TEST_F(tui_input_test, mouse_reports_become_buttons_drags_and_wheel_turns) {
    gui::tui_window window{};
    gui::wm.active = &window;
    const std::string down = std::to_string(event::DOWN);
    const decode_case cases[] = {
        {"press, drag, release", {"\x1b[<0;10;5M\x1b[<0;11;5M\x1b[<0;11;5m"},
         {"button 1 9,4 flags 0", "over 10,4 flags " + down, "button 2 10,4 flags 0"}},
        {"wheel turns", {"\x1b[<64;3;4M\x1b[<65;3;4M"}, {"wheel 1 2,3", "wheel -1 2,3"}},
        {"control and shift on a press", {"\x1b[<20;1;1M\x1b[<0;1;1m"},
         {"button 1 0,0 flags " + std::to_string(event::CONTROL | event::SHIFT), "button 2 0,0 flags 0"}},
        {"middle and right, alt", {"\x1b[<1;2;2M\x1b[<1;2;2m\x1b[<10;2;2M\x1b[<2;2;2m"},
         {"button 3 1,1 flags 0", "button 4 1,1 flags 0",
          "button 5 1,1 flags " + std::to_string(event::ALT), "button 6 1,1 flags 0"}},
        {"a right drag holds alt-down", {"\x1b[<2;1;1M\x1b[<34;2;1M\x1b[<2;2;1m"},
         {"button 5 0,0 flags 0", "over 1,0 flags " + std::to_string(event::ALT_DOWN), "button 6 1,0 flags 0"}},
        {"motion without a button", {"\x1b[<35;7;8M"}, {"over 6,7 flags 0"}},
        {"buttons 6 and 7 and reports of other lengths", {"\x1b[<66;1;1M\x1b[<67;1;1M\x1b[<0;1M\x1b[<0;1;1;1M"}, {}},
        {"without the '<'", {"\x1b[0;4;4M\x1b[0;4;4m"}, {"button 1 3,3 flags 0", "button 2 3,3 flags 0"}},
    };
    for (const decode_case& c : cases) EXPECT_EQ(decoded(c.reads), c.routed) << c.what;

    // Rows count from the inline area's first row.
    gui::scr.origin_row = 10;
    EXPECT_EQ(decoded({"\x1b[<64;1;13M"}), keys{"wheel 1 0,2"});
}

// Each sequence goes out in one write, and a cursor already in the state
// asked for costs nothing.
TEST_F(tui_input_test, control_sequences_one_write_each) {
    gui::mouse_reporting(true);
    bool on = gui::mouse_reporting_q();
    gui::mouse_reporting(false);
    gui::hide_cursor();
    gui::hide_cursor();
    gui::show_cursor();
    gui::show_cursor();
    gui::cursor_down(0);
    gui::cursor_down(3);
    gui::set_private_mode(2004);
    gui::reset_private_mode(2004);
    EXPECT_TRUE(on);
    EXPECT_FALSE(gui::mouse_reporting_q());
    EXPECT_EQ(tui_writes, (std::vector<std::string>{
                              "\x1b[?1000h\x1b[?1003h\x1b[?1015h\x1b[?1006h",
                              "\x1b[?1000l\x1b[?1003l\x1b[?1015l\x1b[?1006l",
                              "\x1b[?25l",
                              "\x1b[?25h",
                              "\x1b[3B",
                              "\x1b[?2004h",
                              "\x1b[?2004l",
                          }));
}

// ---- the terminal: a pseudo-terminal stands in for it ----

struct pty {
    int master = -1, slave = -1;
    pty() {
        winsize ws{};
        ws.ws_col = 100;
        ws.ws_row = 30;
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) master = slave = -1;
    }
    ~pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    void send(const std::string& bytes) const {
        ssize_t n = ::write(master, bytes.data(), bytes.size());
        (void)n;
    }
    // What the program wrote to the terminal so far.
    std::string received() const {
        std::string out;
        char buffer[512];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return out;
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) return out;
            out.append(buffer, size_t(n));
        }
    }
};

// Standard input and output on the pseudo-terminal for the time of a
// test's body. Nothing may report a failure meanwhile: it would go into the
// terminal, so each body keeps what it saw and checks it afterwards.
struct on_terminal {
    int saved_in, saved_out;
    explicit on_terminal(const pty& t) : saved_in(dup(0)), saved_out(dup(1)) {
        dup2(t.slave, 0);
        dup2(t.slave, 1);
    }
    ~on_terminal() {
        dup2(saved_in, 0);
        dup2(saved_out, 1);
        close(saved_in);
        close(saved_out);
    }
};

// The terminal passes written bytes on to its reader a moment later: the
// test waits for them to be there, not for a time.
void arrived() {
    pollfd p{0, POLLIN, 0};
    poll(&p, 1, 10000);
}

struct modes {
    tcflag_t iflag, oflag, lflag;
    cc_t vmin;
};
modes modes_of(int fd) {
    termios t{};
    tcgetattr(fd, &t);
    return {t.c_iflag, t.c_oflag, t.c_lflag, t.c_cc[VMIN]};
}

TEST_F(tui_input_test, terminal_mode_is_raw_input_and_leaves_output_alone) {
    pty t;
    ASSERT_GE(t.master, 0);
    gui::scr.terminal_mode = false;
    modes before = modes_of(t.slave);
    modes in_mode{}, twice{}, after{};
    bool active = false, still_active = true;
    int32_t columns = 0, rows = 0;
    {
        on_terminal redirected(t);
        gui::enter_terminal_mode();
        in_mode = modes_of(0);
        active = gui::terminal_active_q();
        columns = gui::scr.console_width;
        rows = gui::scr.console_height;
        gui::scr.full_screen = true;
        gui::enter_terminal_mode();
        twice = modes_of(0);
        gui::leave_terminal_mode();
        still_active = gui::terminal_active_q();
        after = modes_of(0);
    }
    EXPECT_TRUE(active);
    EXPECT_FALSE(still_active);
    EXPECT_EQ(columns, 100);
    EXPECT_EQ(rows, 30);
    EXPECT_EQ(in_mode.lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(in_mode.iflag & (IXON | ICRNL | INLCR | IGNCR), 0u);
    EXPECT_EQ(in_mode.vmin, 1);
    EXPECT_EQ(in_mode.oflag, before.oflag);
    EXPECT_EQ(twice.lflag, in_mode.lflag);
    EXPECT_EQ(after.lflag, before.lflag);
    EXPECT_EQ(after.iflag, before.iflag);
    // Inline, the first entry asks where the cursor is; full-screen, the
    // second does not.
    EXPECT_EQ(tui_writes, std::vector<std::string>{"\x1b[6n"});
}

TEST_F(tui_input_test, standard_input_that_is_no_terminal_leaves_terminal_mode_off) {
    int null_in = open("/dev/null", O_RDONLY);
    ASSERT_GE(null_in, 0);
    int saved = dup(0);
    dup2(null_in, 0);
    close(null_in);
    gui::scr.terminal_mode = false;
    gui::enter_terminal_mode();
    bool active = gui::terminal_active_q();
    int32_t read = gui::read_console_input(true);
    dup2(saved, 0);
    close(saved);
    EXPECT_FALSE(active);
    EXPECT_EQ(read, 0);
}

TEST_F(tui_input_test, pending_input_is_read_without_waiting) {
    pty t;
    ASSERT_GE(t.master, 0);
    gui::scr.terminal_mode = false;
    int32_t nothing = -2, first = -2, second = -2, resized = -2;
    std::vector<std::string> after_first, after_second;
    int32_t columns = 0;
    {
        on_terminal redirected(t);
        gui::enter_terminal_mode();
        nothing = gui::read_console_input(true);
        t.send("\x1b[");
        arrived();
        first = gui::read_console_input(true);
        after_first = decoded({""});
        t.send("A");
        arrived();
        second = gui::read_console_input(true);
        after_second = decoded({""});
        winsize ws{};
        ws.ws_col = 120;
        ws.ws_row = 40;
        ioctl(t.master, TIOCSWINSZ, &ws);
        raise(SIGWINCH);
        resized = gui::read_console_input(true);
        columns = gui::scr.console_width;
        gui::leave_terminal_mode();
    }
    EXPECT_EQ(nothing, 0);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(after_first, keys{});
    EXPECT_EQ(second, 1);
    EXPECT_EQ(after_second, keys{special(io::KEY_UP)});
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(columns, 120);
}

// Every way out gives the terminal back: the child process shows a
// full-screen window with the mouse on and the cursor hidden, then ends
// the way the case says; the terminal must be as it was before.
TEST_F(tui_input_test, every_way_out_gives_the_terminal_back) {
    struct way_out {
        const char* what;
        void (*end)();
    };
    const way_out ways[] = {
        {"SIGTERM", [] { raise(SIGTERM); }},
        {"SIGHUP", [] { raise(SIGHUP); }},
        {"SIGINT", [] { raise(SIGINT); }},
        {"SIGQUIT", [] { raise(SIGQUIT); }},
        {"quit with a status", [] { runtime_error(3, ""); }},
        {"a fatal runtime error", [] { runtime_error(RUNTIME_ACCESS_VIOLATION, "access violation"); }},
        {"the event loop's end", [] {
             gui::give_terminal_back();
             _exit(0);
         }},
    };
    const std::string given_back = "\x1b[?1000l\x1b[?1003l\x1b[?1015l\x1b[?1006l\x1b[?1049l\x1b[?25h";
    for (const way_out& way : ways) {
        pty t;
        ASSERT_GE(t.master, 0);
        modes before = modes_of(t.slave);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(t.slave, 0);
            dup2(t.slave, 1);
            dup2(t.slave, 2);
            gui::set_write(nullptr);
            gui::scr.terminal_mode = false;
            gui::scr.full_screen = true;
            gui::enter_terminal_mode();
            gui::mouse_reporting(true);
            gui::enter_alternate_screen();
            gui::hide_cursor();
            way.end();
            _exit(99);
        }
        int status = 0;
        waitpid(child, &status, 0);
        std::string out = t.received();
        modes after = modes_of(t.master);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 99) << way.what;
        EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos) << way.what;
        // One write, after everything the window had switched on.
        size_t at = out.rfind(given_back);
        EXPECT_NE(at, std::string::npos) << way.what << ": " << out;
        if (at != std::string::npos) {
            EXPECT_EQ(out.find("\x1b[?1049l"), at + 32) << way.what;
        }
        EXPECT_EQ(after.lflag, before.lflag) << way.what;
        EXPECT_EQ(after.iflag, before.iflag) << way.what;
    }
}

}  // namespace
}  // namespace zef
