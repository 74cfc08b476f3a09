// Pointer and key routing of the terminal backend without View: the
// widgets' own callbacks record what reaches them, so hover and away,
// capture, clicks counted in frames and the wheel's travel show as lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/faces.h"
#include "gui/routing.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/objects/event.h"
#include "runtime/datatypes/objects/handle.h"
#include "runtime/datatypes/objects/object.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_state.h"
#include "tests/unit/tui_support.h"

using namespace zef;
using namespace zef::gui;
using namespace zef::test_support;

namespace {

// What reached the callbacks, one line each: "name type" and, for pointer
// events, the position; "away" when the widget's away flag is set.
std::vector<std::string> heard;
// The widget whose callback frees it on the next event of this type.
widget* doomed = nullptr;
int32_t doomed_on = 0;

struct named {
    widget* w;
    const char* name;
};
std::vector<named> names;

const char* name_of(const widget* w) {
    for (const named& n : names)
        if (n.w == w) return n.name;
    return "?";
}

const char* type_name(int32_t type) {
    switch (type) {
        case EVENT_DOWN: return "down";
        case EVENT_UP: return "up";
        case EVENT_CLICK: return "click";
        case EVENT_DBL_CLICK: return "dbl-click";
        case EVENT_OVER: return "over";
        case EVENT_KEY: return "key";
        case 3: return "mid-down";
        case 4: return "mid-up";
        default: return "other";
    }
}

int32_t hear(widget* w, int32_t type, native_event* record) {
    std::string line = std::string(name_of(w)) + " " + type_name(type) + " ";
    if (type == EVENT_KEY) {
        line += std::to_string(record->key);
    } else {
        line += std::to_string(int(record->x));
        line += ',';
        line += std::to_string(int(record->y));
    }
    if (w->flags & WIDGET_AWAY) line += " away";
    heard.push_back(line);
    if (w == doomed && type == doomed_on) {
        doomed = nullptr;
        free_widget(w);
        return ROUTE_STOP;
    }
    return ROUTE_ON;
}

// A face of the sixteen facets up to `state`, whose state is headed by the
// widget's handle, with the pane given.
cell face_for(widget* w, const cell& pane) {
    cell s = load_source(
        "type: 'base offset: 0x0 size: 1x1 text: image: color: menu: data: none enabled?: "
        "visible?: true selected: flags: options: parent: pane: none state: [0 0]");
    cell face = *object::construct(&s, nullptr, true);
    *facet(&face, FACE_PANE) = pane;
    cell st = *facet(&face, FACE_STATE);
    handle::make_at(block::zs_head(&st), w->handle, handle::WINDOW);
    return face;
}

class tui_routing_test : public tui_test {
protected:
    void SetUp() override {
        tui_test::SetUp();
        heard.clear();
        names.clear();
        doomed = nullptr;
        reset_routing();
        // The window 20x10 holds a panel at 2x2 (10x6) with A at 1x1 and B
        // at 5x1 (3x2 each) inside it, and C at 14x2 beside the panel.
        window = make("window", nullptr, 0, 0, 20, 10);
        make_window_record(window);
        panel = make("panel", window, 2, 2, 12, 8);
        a = make("A", panel, 1, 1, 4, 3);
        b = make("B", panel, 5, 1, 8, 3);
        c = make("C", window, 14, 2, 17, 4);
        panel->face = face_for(panel, block_of({a->face, b->face}));
        window->face = face_for(window, block_of({panel->face, c->face}));
        pick_active_window();
        heard.clear();
    }
    void TearDown() override {
        tui_test::TearDown();
        reset_routing();
        reset_stacks();
    }
    widget* make(const char* name, widget* parent, float l, float t, float r, float b_) {
        widget* w = make_widget(parent);
        w->left = l, w->top = t, w->right = r, w->bottom = b_;
        w->event = hear;
        w->face = face_for(w, NONE_CELL);
        names.push_back({w, name});
        return w;
    }
    std::vector<std::string> take() {
        std::vector<std::string> out = heard;
        heard.clear();
        return out;
    }
    void move(float x, float y, uint32_t flags = 0) { route_mouse_over(EVENT_OVER, window, x, y, flags, true); }
    void press(float x, float y) { route_button(EVENT_DOWN, window, x, y, 0); }
    void release(float x, float y) { route_button(EVENT_UP, window, x, y, 0); }
    widget *window, *panel, *a, *b, *c;
};

using lines = std::vector<std::string>;

TEST_F(tui_routing_test, the_first_move_reaches_every_widget_on_the_path) {
    move(4, 4);  // A at 1,1 of itself
    EXPECT_EQ(take(), (lines{"window over 4,4", "panel over 2,2", "A over 1,1"}));
    EXPECT_EQ(wm.hover, a);
}

TEST_F(tui_routing_test, hover_and_away_between_siblings_and_into_a_child) {
    struct step {
        float x, y;
        lines heard;
    } steps[] = {
        {4, 4, {"window over 4,4", "panel over 2,2", "A over 1,1"}},
        {5, 4, {}},                                     // still inside A: nothing new
        {8, 4, {"A over 2,1", "B over 1,1"}},           // A is left at its last position
        {2.5f, 7, {"B over 1,1"}},                      // out to the panel, B's ancestor: it hears nothing
        {4, 3, {"A over 1,0"}},                         // into A from its ancestor
        {15, 3, {"A over 1,0", "C over 1,1"}},
    };
    for (const step& s : steps) {
        move(s.x, s.y);
        EXPECT_EQ(take(), s.heard) << s.x << "," << s.y;
    }
}

TEST_F(tui_routing_test, capture_holds_the_pressed_widget_until_the_release) {
    move(4, 4);
    take();
    press(4, 4);
    EXPECT_EQ(take(), (lines{"A down 1,1", "panel down 2,2", "window down 4,4"}));
    EXPECT_EQ(wm.pressed, a);
    // A drag: B hears no over while the button is held on A; A hears that
    // it was left once, then the release although the pointer is elsewhere.
    move(8, 4, event::DOWN);
    EXPECT_EQ(take(), (lines{"A over 1,1 away"}));
    move(9, 4, event::DOWN);
    EXPECT_EQ(take(), (lines{}));
    release(9, 4);
    EXPECT_EQ(take(), (lines{"A up 6,1 away", "B over 2,1"}));
    EXPECT_EQ(wm.pressed, nullptr);
    EXPECT_TRUE(wm.pointer_widgets.empty());
}

TEST_F(tui_routing_test, a_click_travels_up_and_clicks_count_in_frames) {
    move(4, 4);
    take();
    auto click = [&] {
        press(4, 4);
        release(4, 4);
        lines got = take();
        // Only the clicks and double clicks, as they reached A.
        lines out;
        for (const std::string& l : got)
            if (l.rfind("A ", 0) == 0 && l.find("click") != std::string::npos) out.push_back(l);
        return out;
    };
    press(4, 4);
    release(4, 4);
    EXPECT_EQ(take(), (lines{"A down 1,1", "panel down 2,2", "window down 4,4", "A up 1,1", "A click 1,1",
                             "panel up 2,2", "panel click 2,2", "window up 4,4", "window click 4,4"}));
    EXPECT_EQ(routing.click_state, CLICK_ONE);
    EXPECT_EQ(click(), (lines{"A click 1,1", "A dbl-click 1,1"}));
    EXPECT_EQ(click(), (lines{"A click 1,1"}));  // a third quick release: a plain click
    // 15 frames of 33 ms make 495 ms: still a double click; 16 do not.
    for (int frames : {15, 16}) {
        reset_routing();
        click();
        for (int i = 0; i < frames; i++) count_click_frame();
        lines expected = frames == 15 ? lines{"A click 1,1", "A dbl-click 1,1"} : lines{"A click 1,1"};
        EXPECT_EQ(click(), expected) << frames;
    }
    // The timer stops counting at 800.
    for (int i = 0; i < 100; i++) count_click_frame();
    EXPECT_EQ(routing.click_timer, 825);
}

TEST_F(tui_routing_test, a_release_elsewhere_is_no_click) {
    move(4, 4);
    press(4, 4);
    move(15, 3, event::DOWN);
    release(15, 3);
    for (const std::string& l : take()) EXPECT_EQ(l.find("click"), std::string::npos) << l;
}

TEST_F(tui_routing_test, a_click_moves_the_focus_to_a_focusable_widget) {
    b->flags |= WIDGET_FOCUSABLE;
    move(7, 4);
    press(7, 4);
    release(7, 4);
    EXPECT_EQ(wm.focused, b);
    EXPECT_TRUE(b->flags & WIDGET_FOCUSED);
}

TEST_F(tui_routing_test, middle_buttons_travel_without_capture_or_clicks) {
    move(4, 4);
    take();
    route_button(3, window, 4, 4, 0);
    route_button(4, window, 4, 4, 0);
    EXPECT_EQ(take(), (lines{"A mid-down 1,1", "panel mid-down 2,2", "window mid-down 4,4", "A mid-up 1,1",
                             "panel mid-up 2,2", "window mid-up 4,4"}));
    EXPECT_EQ(wm.pressed, nullptr);
}

TEST_F(tui_routing_test, an_all_over_widget_hears_every_move_and_moves_outside_while_captured) {
    a->flags |= WIDGET_ALL_OVER;
    move(4, 4);
    take();
    move(5, 4);
    EXPECT_EQ(take(), (lines{"A over 2,1"}));
    press(5, 4);
    take();
    move(15, 3, event::DOWN);
    EXPECT_EQ(take(), (lines{"A over 2,1 away", "A over 12,0 away"}));
}

TEST_F(tui_routing_test, a_widget_freed_by_its_handler_stops_the_routing) {
    move(4, 4);
    take();
    doomed = a;
    doomed_on = EVENT_DOWN;
    int32_t handle = a->handle;
    press(4, 4);
    EXPECT_EQ(widget_of(handle), nullptr);
    EXPECT_EQ(take(), (lines{"A down 1,1"}));  // no parent sees the press
    release(4, 4);
    EXPECT_EQ(take(), (lines{"panel up 2,2", "window up 4,4"}));
}

TEST_F(tui_routing_test, keys_reach_the_focused_widget_as_its_kind_sees_them) {
    struct key_case {
        int32_t character, special;
        lines heard;
    } cases[] = {
        {'a', 0, {"window key 97"}},
        {0, -20, {"window key -20"}},             // a special key carries its code
        {0, SPECIAL_BACK_TAB, {"window key 9"}},  // Shift+Tab is Tab
        {3, 0, {"window key 3"}},                 // Ctrl-C is a key like any
        {0, 0, {}},                               // a key value of 0 is dropped
    };
    for (const key_case& k : cases) {
        route_key(nullptr, k.character, k.special);
        EXPECT_EQ(take(), k.heard) << k.character << " " << k.special;
    }
    window->flags |= WIDGET_DISABLED;
    route_key(nullptr, 'a', 0);
    EXPECT_EQ(take(), (lines{}));
    wm.focused = nullptr;
    route_key(nullptr, 'a', 0);
    EXPECT_EQ(take(), (lines{}));
}

TEST_F(tui_routing_test, decoded_input_is_routed_to_the_active_window) {
    input_record key{};
    key.kind = INPUT_KEY;
    key.character = 'x';
    route_input(key);
    input_record over{};
    over.kind = INPUT_POINTER;
    over.x = 4, over.y = 4;
    route_input(over);
    input_record down = over;
    down.kind = INPUT_BUTTON;
    down.type = EVENT_DOWN;
    route_input(down);
    EXPECT_EQ(take(), (lines{"window key 120", "window over 4,4", "panel over 2,2", "A over 1,1", "A down 1,1",
                             "panel down 2,2", "window down 4,4"}));
    wm.active = nullptr;
    route_input(over);
    EXPECT_EQ(take(), (lines{}));
}

}  // namespace
