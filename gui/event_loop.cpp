// The event loop: passes of one frame each, the wait for input between
// them, and the levels that nested loops stack up.
//
// Timers advance by the frame's length, not by the clock: a pass that
// waited advances them 33 ms, and only a pass whose work overran the frame
// advances them by what it took. So the rates of faces keep their ratio
// however busy the machine is, and the clock only tells a long pass.
#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdio>

#include "gui/guard.h"
#include "gui/input.h"
#include "gui/routing.h"
#include "gui/screen.h"
#include "gui/terminal.h"
#include "gui/timers.h"
#include "gui/windows.h"
#include "runtime/base/value.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/os/console.h"

namespace zef::gui {

namespace {

constexpr uint32_t RECORD_ROOM = 32;
// How long a window that closes waits for the terminal's replies to its
// cursor position requests; a terminal that never answers costs this once.
constexpr int32_t REPLY_WAIT_MS = 250;

struct loop_words {
    bool made;
    cell name;  // names the region of a pass
    uint32_t system, view, platform, mouse_event;
};
loop_words lw;

void make_words() {
    if (lw.made) return;
    lw.name = UNSET_CELL;
    cell_ops::set_type(&lw.name, TYPE_WORD);
    set_word_symbol(&lw.name, symbol::make("do-events"));
    lw.system = symbol::make("system");
    lw.view = symbol::make("view");
    lw.platform = symbol::make("platform");
    lw.mouse_event = symbol::make("mouse-event?");
    lw.made = true;
}

cell* field_of(const cell* object, uint32_t symbol) {
    if (!object || !type_in_q(object, OBJECT_TYPES)) return nullptr;
    int32_t i = object::find_symbol(object_context(object), symbol);
    return i < 0 ? nullptr : object::get_values(object) + i;
}

// system/view/platform/mouse-event? as a logic: anything but true is off.
bool mouse_wanted() {
    cell* view = field_of(_context::global_value_cell(lw.system), lw.view);
    cell* wanted = field_of(field_of(view, lw.platform), lw.mouse_event);
    return wanted && type_of(wanted) == TYPE_LOGIC && truthy(wanted);
}

int64_t monotonic_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits out the frame: on input while the terminal is ours, else a plain
// sleep, since polling a file or /dev/null answers at once and would spin.
// A failing wait is let be: the pass goes on.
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

// Decodes what the passes read and routes it; a handler may run a nested
// loop, which empties the buffer, so each batch is decoded afresh.
void decode_and_route() {
    input_record records[RECORD_ROOM];
    uint32_t n;
    do {
        n = parse_input(records, RECORD_ROOM);
        for (uint32_t i = 0; i < n; i++) route_input(records[i]);
    } while (n == RECORD_ROOM);
}

struct pass_result {
    bool input;  // console input was found
    bool idle;   // a no-wait pass found none and did nothing
};

// One pass. `work` is the previous pass's work time in ms, and becomes
// this one's.
pass_result run_pass(bool no_wait, int32_t& work) {
    int32_t got = read_console_input(true);
    if (got < 0) loop.depth = 0;  // the terminal is gone: every level ends
    if (no_wait && got <= 0) return {false, true};
    int32_t step = EVENT_TIME;
    if (work > EVENT_TIME) {
        step = work;
    } else if (got >= 0) {
        wait_rest(frame_rest(0, work));
    }
    int64_t start = monotonic_ms();
    advance_timers(step);
    render_frame();
    decode_and_route();
    count_click_frame();
    int64_t took = monotonic_ms() - start;
    work = took < 0 ? 0 : took > INT32_MAX ? INT32_MAX : int32_t(took);
    return {got > 0, false};
}

// The outermost loop's entry and exit; the exit runs on every way out.
void enter_outermost() {
    enter_terminal_mode();
    if (!terminal_active_q()) return;
    enter_alternate_screen();
    invalidate(nullptr);
    bool mouse = mouse_wanted();
    if (mouse != mouse_reporting_q()) mouse_reporting(mouse);
}

void leave_outermost() {
    if (terminal_active_q()) {
        leave_inline_area();
        await_cursor_replies(REPLY_WAIT_MS);
        read_console_input(false);
    }
    give_terminal_back();
    reset_input();
    if (window_count() == 0) {
        reset_screen();
        reset_routing();
    }
}

struct outermost_level {
    bool active;
    ~outermost_level() {
        if (active) leave_outermost();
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

// A loop with no window to show could never be ended by input, so it
// ends as soon as no window is left.
bool do_events(bool no_wait) {
    make_words();
    bool nested = no_wait || terminal_active_q() || loop.depth > 0;
    int32_t entry = loop.depth;
    if (!no_wait) loop.depth++;
    outermost_level outermost{!nested};
    if (outermost.active)
        enter_outermost();
    else if (!no_wait)
        empty_input();
    bool found = false;
    int32_t work = 0;
    for (;;) {
        if (!no_wait && window_count() == 0) {
            if (loop.depth > entry) loop.depth = entry;
            break;
        }
        pass_result r{false, false};
        if (!guarded(&lw.name, [&] { r = run_pass(no_wait, work); })) post_quit_msg();
        if (r.idle) break;
        found = r.input;
        if (no_wait || loop.depth <= entry) break;
    }
    if (loop.depth < 0) loop.depth = 0;
    if (nested && !no_wait) {
        read_console_input(false);
        empty_input();
    }
    return found;
}

void suspend_output() {
    if (!terminal_active_q()) return;
    erase_inline_area();
    std::fflush(nullptr);
}

void resume_output() {
    if (!terminal_active_q()) return;
    scr.dirty = 1;
    if (!scr.full_screen) request_cursor_position();
}

void install_print_hooks() {
    console::out.before_write = suspend_output;
    console::out.after_write = resume_output;
}

}  // namespace zef::gui
