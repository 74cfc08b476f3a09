// Face timers and the depth of the running event loops. A face's `rate`
// gives its widget one periodic timer; the loop advances every timer by
// the length of each frame, and a timer that is due sends `time` to its
// widget. The list owns its records; handlers that fire may add and remove
// timers, so the walk goes by position and reads the length at every step.
//
// Timers name their widget by its handle: a widget freed while a timer
// still names it (a handler that closed the window) is skipped, never
// followed.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/widgets.h"
#include "runtime/base/cell.h"

namespace zef::gui {

constexpr int32_t EVENT_TIME = 33;

struct tui_timer {
    bool one_shot;
    bool stopped;
    int32_t elapsed;   // ms since the timer last fired or was made
    int32_t interval;  // ms between firings
    int32_t widget;    // the handle of the widget it belongs to
};

struct loop_state {
    std::vector<tui_timer> timers;
    int32_t depth;  // blocking loops running
};

extern loop_state loop;

// The timer list (room for 8); once.
void make_timer_list();

// A periodic timer for the widget, appended to the list.
void add_timer(widget* w, int32_t interval);
// Removes the last timer of the widget in the list, if any.
void remove_timer(widget* w);
// Advances every timer by ms; each fires at most once, and what elapsed
// beyond its interval is dropped.
void advance_timers(int32_t ms);
uint32_t timer_count();

// The timer of a face's `rate`: an integer n > 0 gives 1000 / n ms, a
// time t > 0 gives t seconds in whole ms, none removes the widget's timer;
// anything else raises script/invalid-facet-type with the rate. A timer
// the widget already has is not removed first.
void set_rate(widget* w, const cell* rate);

// Ends the innermost blocking loop at the end of its current pass.
void post_quit_msg();

// The part of a pass's 33 ms still to wait once the pass has run from
// start_ms to now_ms (monotonic ms): none when the pass took the frame.
int32_t frame_rest(int64_t start_ms, int64_t now_ms);

// Runs the event loop, or one pass with no_wait; answers whether the last
// pass found console input. A pass reads what the terminal sent, waits
// for more until the frame's end (off a terminal it sleeps, as nothing is
// read), advances the timers by the frame, renders, then decodes and
// routes what it read. A no-wait pass that finds no input does nothing.
// Nothing raised in a pass leaves it: it ends the innermost level, as
// exit-event-loop does after the pass; the end of input ends every level.
// The outermost loop takes the terminal and gives it back on every way out.
bool do_events(bool no_wait);
// What a wait does at its end while a window is shown: one pass.
void wait_pass();

// Around each print while the terminal is ours: the inline window is
// erased before the text, and drawn again below it at the next frame,
// once the terminal has said where its cursor now stands.
void suspend_output();
void resume_output();
// Hooks the two into the console output; once.
void install_print_hooks();

}  // namespace zef::gui
