// The event loop: passes of one frame each, the wait for input between
// them, and the levels that nested loops stack up.
#include <poll.h>
#include <time.h>

#include <cerrno>

#include "gui/input.h"
#include "gui/terminal.h"
#include "gui/timers.h"
#include "gui/windows.h"

namespace zef::gui {

namespace {

constexpr uint32_t RECORD_ROOM = 32;

// Set when the terminal's input has ended; every running level returns.
bool input_ended = false;
int64_t last_pass_ms = -1;

int64_t monotonic_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits out the frame: on input while the terminal is ours, else a plain
// sleep, since polling a file or /dev/null answers at once and would spin.
void wait_rest(int32_t ms) {
    if (ms <= 0) return;
    if (terminal_active_q()) {
        pollfd p{0, POLLIN, 0};
        poll(&p, 1, ms);
        return;
    }
    timespec t{ms / 1000, long(ms % 1000) * 1000000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

// One pass; answers whether it found console input.
bool run_pass() {
    int32_t got = read_console_input(true);
    if (got < 0) input_ended = true;
    input_record records[RECORD_ROOM];
    while (parse_input(records, RECORD_ROOM) == RECORD_ROOM) {}
    int64_t now = monotonic_ms();
    int64_t elapsed = last_pass_ms < 0 ? EVENT_TIME : now - last_pass_ms;
    last_pass_ms = now;
    advance_timers(int32_t(elapsed > INT32_MAX ? INT32_MAX : elapsed));
    render_frame();
    return got > 0;
}

// The loop's level for its lifetime, an error's unwinding included: a
// level ended by exit-event-loop has given its count back already.
struct loop_level {
    int32_t level;
    loop_level() : level(++loop.depth) {}
    ~loop_level() {
        if (loop.depth >= level) loop.depth = level - 1;
        if (loop.depth <= 0) {
            loop.depth = 0;
            input_ended = false;
            last_pass_ms = -1;
            give_terminal_back();
            reset_input();
        }
    }
};

}  // namespace

void wait_pass() {
    if (terminal_active_q()) do_events(true);
}

int32_t frame_rest(int64_t start_ms, int64_t now_ms) {
    int64_t used = now_ms - start_ms;
    if (used < 0) used = 0;
    return used >= EVENT_TIME ? 0 : int32_t(EVENT_TIME - used);
}

bool do_events(bool no_wait) {
    if (no_wait) {
        return run_pass();
    }
    loop_level level;
    bool found = false;
    while (!input_ended && loop.depth >= level.level && window_count() > 0) {
        int64_t start = monotonic_ms();
        found = run_pass();
        if (input_ended || loop.depth < level.level) break;
        wait_rest(frame_rest(start, monotonic_ms()));
    }
    return found;
}

}  // namespace zef::gui
