#include "gui/timers.h"

#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "gui/windows.h"

namespace zef::gui {

loop_state loop;

namespace {

// The widget's own event callback, then View through the delivery the
// routing installs. A disabled widget hears nothing.
void fire_timer(int32_t handle) {
    widget* w = widget_of(handle);
    if (!w || (w->flags & WIDGET_DISABLED)) return;
    native_event record{};
    record.target = w;
    wm.deliver(w, EVENT_TIME, &record);
}

}  // namespace

void make_timer_list() { loop.timers.reserve(8); }

void add_timer(widget* w, int32_t interval) {
    loop.timers.push_back(tui_timer{false, false, 0, interval, w->handle});
}

void remove_timer(widget* w) {
    for (size_t i = loop.timers.size(); i-- > 0;)
        if (loop.timers[i].widget == w->handle) {
            loop.timers.erase(loop.timers.begin() + ptrdiff_t(i));
            return;
        }
}

// A callback may add or remove timers: the record is found again by its
// position after each call, never through a reference taken before it.
// The timer of a widget freed without its face's tree (a window tree freed
// by the window manager) goes at the next walk.
void advance_timers(int32_t ms) {
    for (size_t i = 0; i < loop.timers.size(); i++) {
        if (!widget_of(loop.timers[i].widget)) {
            loop.timers.erase(loop.timers.begin() + ptrdiff_t(i--));
            continue;
        }
        tui_timer& t = loop.timers[i];
        t.elapsed += ms;
        if (t.stopped || t.elapsed < t.interval) continue;
        int32_t handle = t.widget;
        fire_timer(handle);
        if (i >= loop.timers.size()) break;
        tui_timer& after = loop.timers[i];
        after.elapsed = 0;
        after.stopped = after.one_shot;
    }
}

uint32_t timer_count() { return uint32_t(loop.timers.size()); }

void set_rate(widget* w, const cell* rate) {
    switch (type_of(rate)) {
        case TYPE_NONE: remove_timer(w); return;
        case TYPE_INTEGER: {
            int32_t n = cell_ops::get_int(rate);
            if (n <= 0) break;
            add_timer(w, 1000 / n);
            return;
        }
        case TYPE_TIME: {
            double seconds = cell_ops::get_double(rate);
            // Past what an int32 of ms holds the interval is the largest
            // one: such a timer never fires in practice.
            if (!(seconds > 0)) break;
            double ms = seconds * 1000.0;
            add_timer(w, ms < 2147483647.0 ? int32_t(ms) : INT32_MAX);
            return;
        }
        default: break;
    }
    fire(err::script_invalid_facet_type, rate);
}

void post_quit_msg() { loop.depth--; }

}  // namespace zef::gui
