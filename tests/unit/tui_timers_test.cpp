// Face timers: how often each rate fires in 33 ms frames, the remainder
// dropped at each firing, disabled widgets that hear nothing, and handlers
// that take timers away while the walk goes on.
#include <gtest/gtest.h>

#include <vector>

#include "gui/timers.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "runtime/base/value.h"
#include "tests/unit/tui_support.h"

using namespace zef;
using namespace zef::gui;
using namespace zef::test_support;

namespace {

class tui_timers_test : public tui_test {
protected:
    void SetUp() override {
        tui_test::SetUp();
        loop.timers.clear();
        saved = wm.deliver;
        wm.deliver = count_time;
        fired.clear();
    }
    void TearDown() override {
        loop.timers.clear();
        wm.deliver = saved;
        tui_test::TearDown();
    }
    deliver_fn saved = nullptr;

public:
    static inline std::vector<int32_t> fired;  // handles, in firing order
    static inline widget* remove_on_fire = nullptr;
    static int32_t count_time(widget* w, int32_t type, native_event* record) {
        EXPECT_EQ(type, EVENT_TIME);
        EXPECT_EQ(record->target, w);
        fired.push_back(w->handle);
        if (remove_on_fire) {
            widget* doomed = remove_on_fire;
            remove_on_fire = nullptr;
            remove_timer(doomed);
        }
        return 0;
    }
};

// The frames (1-based) among the first `frames` in which the timer fired.
std::vector<int32_t> firing_frames(widget* w, int32_t frames) {
    std::vector<int32_t> at;
    for (int32_t f = 1; f <= frames; f++) {
        size_t before = tui_timers_test::fired.size();
        advance_timers(33);
        if (tui_timers_test::fired.size() > before && tui_timers_test::fired.back() == w->handle) at.push_back(f);
    }
    return at;
}

TEST_F(tui_timers_test, each_rate_fires_in_whole_frames) {
    struct rate_case {
        int32_t rate;
        std::vector<int32_t> frames;  // within the first 24
    };
    const rate_case cases[] = {
        {30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {29, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}},
        {3, {11, 22}},
        {2000, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
    };
    for (const rate_case& c : cases) {
        widget* w = make_widget(nullptr);
        cell rate = cell{TYPE_INTEGER, 0, uint32_t(c.rate), 0};
        set_rate(w, &rate);
        EXPECT_EQ(firing_frames(w, 24), c.frames) << c.rate;
        cell none = NONE_CELL;
        set_rate(w, &none);
        EXPECT_EQ(timer_count(), 0u) << c.rate;
        free_widget(w);
    }
}

TEST_F(tui_timers_test, a_disabled_or_freed_widget_hears_nothing) {
    widget* off = make_widget(nullptr);
    off->flags |= WIDGET_DISABLED;
    widget* gone = make_widget(nullptr);
    add_timer(off, 0);
    add_timer(gone, 0);
    free_widget(gone);
    advance_timers(33);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(timer_count(), 1u);  // the freed widget's timer is gone
    off->flags &= ~WIDGET_DISABLED;
    advance_timers(33);
    EXPECT_EQ(fired, std::vector<int32_t>{off->handle});
    free_widget(off);
}

// A handler that removes a later timer: the walk reads the list's length
// at every step and never runs past it.
TEST_F(tui_timers_test, a_handler_may_remove_timers) {
    widget* a = make_widget(nullptr);
    widget* b = make_widget(nullptr);
    add_timer(a, 0);
    add_timer(b, 0);
    remove_on_fire = b;
    advance_timers(33);
    EXPECT_EQ(fired, std::vector<int32_t>{a->handle});
    EXPECT_EQ(timer_count(), 1u);
    remove_on_fire = a;  // its own
    advance_timers(33);
    EXPECT_EQ(timer_count(), 0u);
    free_widget(a);
    free_widget(b);
}

}  // namespace
