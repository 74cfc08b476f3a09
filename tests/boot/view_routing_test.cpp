// Routed input as View sees it: the answers that `system/view/awake` and a
// face's actors give, keys with their codes and flags, and the kinds that
// answer Space and clicks themselves. Nothing raised while an event is
// handled leaves the send, and the stacks are as they were after it.
#include <gtest/gtest.h>

#include <string>

#include "gui/routing.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "tests/boot/boot_support.h"

namespace zef {
namespace {

using test_support::global_value;
using test_support::run;

gui::widget* widget_of_global(const char* name) { return gui::face_handle_q(global_value(name)); }

// A window `win` holding the base `b` and the field `fld`, shown without a
// loop; `log` collects what the actors heard.
void show_window(const char* window_actors) {
    std::string code = std::string(
        "log: copy [] "
        "b: make face! [type: 'base offset: 1x1 size: 4x2 actors: object [on-down: func [f e] [append log 'down]]] "
        "fld: make face! [type: 'field offset: 1x4 size: 6x1 text: copy \"\" flags: [focusable]] "
        "win: make face! [type: 'window size: 20x8 pane: reduce [b fld] actors: object [") +
        window_actors + "]] view/no-wait win";
    run(code.c_str());
}

void close_window() { run("unview/all"); }

TEST(view_routing, the_answer_of_a_send_follows_what_awake_gave) {
    show_window("");
    run("saved-awake: :system/view/awake");
    struct answer_case {
        const char* body;
        int32_t answer;
    } cases[] = {
        {"'done", gui::ROUTE_DONE},
        {"'stop", gui::ROUTE_ON},
        {"none", gui::ROUTE_ON},
        {"1 / 0", gui::ROUTE_ON},
        {"throw 'away", gui::ROUTE_ON},
        {"break", gui::ROUTE_ON},
        {"do make error! \"mine\"", gui::ROUTE_ON},
        {"append log event/type append log event/offset 'done", gui::ROUTE_DONE},
        {"unview/all 'done", gui::ROUTE_STOP},  // the face lost its widget
    };
    for (const answer_case& c : cases) {
        std::string code = std::string("system/view/awake: func [event] [") + c.body + "]";
        run(code.c_str());
        gui::widget* w = widget_of_global("b");
        if (!w) {
            run("view/no-wait win");
            w = widget_of_global("b");
        }
        ASSERT_NE(w, nullptr) << c.body;
        EXPECT_EQ(gui::send_pointer_event(gui::EVENT_DOWN, w, 2.5f, 1, 0), c.answer) << c.body;
        EXPECT_EQ(run("1 + 1"), "2") << c.body;  // the evaluator goes on as before
    }
    EXPECT_EQ(run("log"), "[down 2x1]");
    run("system/view/awake: :saved-awake");
    close_window();
}

TEST(view_routing, an_actor_that_answers_done_keeps_the_event) {
    show_window("");
    gui::widget* w = widget_of_global("b");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gui::send_pointer_event(gui::EVENT_DOWN, w, 0, 0, 0), gui::ROUTE_ON);
    run("b/actors/on-down: func [f e] [append log 'kept 'done]");
    EXPECT_EQ(gui::send_pointer_event(gui::EVENT_DOWN, w, 0, 0, 0), gui::ROUTE_DONE);
    EXPECT_EQ(run("log"), "[down kept]");
    close_window();
}

TEST(view_routing, a_wheel_turn_reaches_every_enclosing_face) {
    show_window("on-wheel: func [f e] [repend log ['window e/picked e/offset]]");
    run("b/actors: object [on-wheel: func [f e] [repend log ['base e/picked e/offset] 'done]]");
    gui::widget* window = widget_of_global("win");
    ASSERT_NE(window, nullptr);
    // The base at 1x1 holds the point 3x2 of the window at its 2x1; its
    // actor keeps the event, and the window's face hears it all the same.
    EXPECT_EQ(gui::route_wheel(1, window, 3, 2, 0), gui::ROUTE_ON);
    gui::route_wheel(-1, window, 10, 6, 0);  // outside the base: the window alone
    EXPECT_EQ(run("log"), "[base 1.0 2x1 window 1.0 3x2 window -1.0 10x6]");
    close_window();
}

TEST(view_routing, keys_reach_the_actors_with_their_codes_and_flags) {
    show_window("on-key: func [f e] [repend log [e/key e/flags e/shift? e/ctrl?]]");
    struct key_case {
        int32_t character, special;
        const char* heard;
    } cases[] = {
        {'a', 0, "[#\"a\" [] false false]"},
        {0, -20, "[up [] false false]"},
        {0, -35, "[F5 [] false false]"},
        {3, 0, "[#\"^C\" [] false false]"},                        // Ctrl-C is a key, no interrupt
        {0, gui::SPECIAL_BACK_TAB, "[#\"^-\" [shift] true false]"},  // Shift+Tab is Tab with shift
        {1, 0, "[#\"^A\" [] false false]"},                        // Control gives no ctrl? flag
    };
    for (const key_case& k : cases) {
        run("clear log");
        gui::route_key(nullptr, k.character, k.special);
        EXPECT_EQ(run("log"), k.heard) << k.character << " " << k.special;
    }
    run("clear log");
    gui::route_key(nullptr, 0xE9, 0);  // é: one key of its own code point
    EXPECT_EQ(run("reduce [char? log/1 to integer! log/1]"), "[true 233]");
    close_window();
}

TEST(view_routing, a_key_down_kept_by_its_actor_never_reaches_the_field) {
    show_window("");
    run("fld/actors: object [on-key-down: func [f e] [if e/key = #\"x\" ['done]]]");
    gui::widget* field = widget_of_global("fld");
    ASSERT_NE(field, nullptr);
    for (int32_t c : {'a', 'x', 'b'}) gui::route_key(field, c, 0);
    EXPECT_EQ(run("fld/text"), "\"ab\"");
    close_window();
}

TEST(view_routing, space_and_clicks_of_buttons_checks_and_radios) {
    run("log: copy [] "
        "btn: make face! [type: 'button offset: 0x0 size: 6x1 text: \"OK\" "
        "    actors: object [on-click: func [f e] [append log 'click]]] "
        "chk: make face! [type: 'check offset: 0x1 size: 6x1 text: \"c\" data: none "
        "    actors: object [on-change: func [f e] [append log f/data]]] "
        "r1: make face! [type: 'radio offset: 0x2 size: 6x1 text: \"r\" data: false "
        "    actors: object [on-change: func [f e] [append log 'radio]]] "
        "win: make face! [type: 'window size: 20x8 pane: reduce [btn chk r1]] view/no-wait win");
    gui::widget* button = widget_of_global("btn");
    gui::widget* check = widget_of_global("chk");
    gui::widget* radio = widget_of_global("r1");
    ASSERT_TRUE(button && check && radio);
    gui::route_key(button, ' ', 0);
    gui::route_key(button, 13, 0);  // Enter too, by View's own event function
    gui::route_key(button, 'x', 0);  // any other key does not
    gui::route_key(check, ' ', 0);
    gui::route_key(check, ' ', 0);
    gui::send_pointer_event(gui::EVENT_CLICK, check, 0, 0, 0);
    gui::route_key(radio, ' ', 0);
    EXPECT_EQ(run("log"), "[click click true false true radio]");
    EXPECT_EQ(run("reduce [chk/data r1/data]"), "[true true]");
    close_window();
}

}  // namespace
}  // namespace zef
