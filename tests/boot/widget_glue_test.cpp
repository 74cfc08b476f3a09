// Faces and their widgets through system/view/platform: the box and flags
// a widget takes from its facets, the changes applied to it, its timer,
// and the handles a face's state keeps, which answer no widget once it is
// freed. Under the sanitizers this shows that a kept state never reaches
// a freed record.
#include <gtest/gtest.h>

#include <string>

#include "gui/faces.h"
#include "gui/timers.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/text/string.h"
#include "tests/boot/boot_support.h"

namespace zef {
namespace {

using test_support::global_value;
using test_support::run;

// A window `win` shown on the screen, and `view-of`, which shows a face
// in it as show would.
void make_window() {
    // The handle that make-view answers goes into the first slot of face/state, so win/state/1
    // serves as the parent handle for the faces made later; the second slot starts at 0, meaning
    // no change is pending. The words p, view-of and win stay global because the later scripts of
    // each test use them.
    run("p: system/view/platform "
        "view-of: func [face parent][face/state: reduce [p/make-view face parent 0 none false] face] "
        "win: view-of make face! [type: 'window size: 30x10 pane: copy []] p/make-null-handle");
}

gui::widget* widget_of_global(const char* name) { return gui::face_handle_q(global_value(name)); }

// A flag named in neither mask is not checked, so a row states only what its facets decide.
struct box_case {
    const char* facets;
    float width, height;
    uint32_t set, clear;  // widget flags expected on and off
};

TEST(widget_glue, the_box_and_flags_come_from_the_facets) {
    make_window();
    // Only the row with a size in whole cells expects the integer-size flag; the same facet given
    // as a point must leave it off. The row with visible?: 1 expects a hidden widget, so a value
    // that is merely not none or false does not count as visible.
    const box_case cases[] = {
        {"size: 10x2", 10, 2, gui::WIDGET_INTEGER_SIZE, gui::WIDGET_HIDDEN | gui::WIDGET_DISABLED},
        {"size: (10.5, 2.0)", 10.5f, 2, 0, gui::WIDGET_INTEGER_SIZE},
        {"size: 3x1 visible?: none", 3, 1, gui::WIDGET_HIDDEN, gui::WIDGET_DISABLED},
        {"size: 3x1 enabled?: none", 3, 1, gui::WIDGET_DISABLED, gui::WIDGET_HIDDEN},
        {"size: 3x1 visible?: 1", 3, 1, gui::WIDGET_HIDDEN, 0},
        {"size: 3x1 flags: [all-over password]", 3, 1, gui::WIDGET_ALL_OVER | gui::WIDGET_PASSWORD,
         gui::WIDGET_FOCUSABLE | gui::WIDGET_FULLSCREEN},
        {"size: 3x1 flags: 'focusable", 3, 1, gui::WIDGET_FOCUSABLE, gui::WIDGET_ALL_OVER},
    };
    // Each pass binds f to a new face, so the lookup by name finds the widget of the current row
    // only.
    for (const box_case& c : cases) {
        std::string code = std::string("f: view-of make face! [type: 'base offset: 2x1 ") + c.facets + "] win/state/1";
        run(code.c_str());
        gui::widget* w = widget_of_global("f");
        ASSERT_NE(w, nullptr) << c.facets;
        EXPECT_FLOAT_EQ(w->right - w->left, c.width) << c.facets;
        EXPECT_FLOAT_EQ(w->bottom - w->top, c.height) << c.facets;
        EXPECT_FLOAT_EQ(w->left, 2) << c.facets;
        EXPECT_EQ(w->flags & c.set, c.set) << c.facets;
        EXPECT_EQ(w->flags & c.clear, 0u) << c.facets;
        EXPECT_EQ(w->parent, widget_of_global("win")) << c.facets;
    }
    // The offset was given as the pair 2x1 and reads back as a point, here from the face of the
    // last row.
    EXPECT_EQ(run("f/offset"), "(2, 1)");
    run("p/destroy-view win false");
}

TEST(widget_glue, a_copied_handle_answers_no_widget_once_freed) {
    make_window();
    // The copy matters: destroying the window sets f/state to none, while the block in kept still
    // holds the old handle. The face held is never shown and has only that block as its state.
    run("f: view-of make face! [type: 'base size: 2x2] win/state/1 append win/pane f "
        "kept: copy f/state held: make face! [type: 'base state: kept]");
    gui::widget* w = widget_of_global("f");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(widget_of_global("held"), w);
    uint32_t live = gui::widget_count();
    run("p/destroy-view win false");
    // The two are win and f; held shared the widget of f and had none of its own. Comparing with
    // the count taken before keeps widgets left by other tests out of the result.
    EXPECT_EQ(gui::widget_count(), live - 2);
    EXPECT_EQ(run("reduce [f/state win/state handle? kept/1]"), "[none none true]");
    EXPECT_EQ(widget_of_global("held"), nullptr);
    // Every routine given the kept handle finds nothing to touch.
    EXPECT_EQ(run("p/update-view held p/redraw held p/show-window kept/1 p/refresh-window kept/1 "
                  "p/destroy-view held false p/on-change-facet held 'data [] 'clear none 0 0 "
                  "handle? p/make-view make face! [type: 'base size: 1x1] kept/1"),
              "true");
    // By now f/state is none, so this covers a face without a state, where held covers one whose
    // handle is stale.
    gui::widget* orphan = gui::face_handle_q(global_value("f"));
    EXPECT_EQ(orphan, nullptr);
}

// The faces are reachable only through the widgets that keep them; the
// collections move every buffer, so a face the marker missed would read
// as garbage or trip the sanitizers.
TEST(widget_glue, collections_keep_the_faces_of_widgets) {
    make_window();
    // The block collects what make-view answers, the handles, and not the faces, so it keeps no
    // face alive itself.
    run("handles: collect [repeat i 100 [keep p/make-view make face! [type: 'text size: 1x1 "
        "text: rejoin [\"face \" i]] win/state/1]]");
    // The strings made in each round are garbage at once and give the collector something to
    // clear; it then runs both from the language and directly from C++.
    for (int round = 0; round < 3; round++) {
        run("loop 2000 [make string! 64] recycle");
        collector::collect();
    }
    cell handles = *global_value("handles");
    ASSERT_EQ(block::zs_length(&handles), 100);
    for (int32_t i = 0; i < 100; i++) {
        gui::widget* w = gui::widget_of(handle_value(block::zs_head(&handles) + i));
        ASSERT_NE(w, nullptr) << i;
        const cell* text = gui::facet(&w->face, gui::FACE_TEXT);
        ASSERT_NE(text, nullptr) << i;
        // repeat counts from 1 and this loop from 0, so the handle at index 0 belongs to "face 1".
        EXPECT_EQ(test_support::text_of(text), "face " + std::to_string(i + 1));
    }
    run("handles: none");
    gui::free_widget_tree(widget_of_global("win"));
}

// An integer rate is a number of ticks per second and the interval is in milliseconds: 10 gives
// 1000 / 10 = 100, and 30 gives 33 with the fraction dropped. A time is the interval itself, so
// 0:0:0.25 gives 250. A new rate must replace the old timer, which is why the count stays at one
// above the start until the rate is none or the window is destroyed.
TEST(widget_glue, a_rate_keeps_one_timer) {
    make_window();
    uint32_t before = gui::timer_count();
    run("f: view-of make face! [type: 'base size: 1x1 rate: 10] win/state/1 append win/pane f");
    ASSERT_EQ(gui::timer_count(), before + 1);
    EXPECT_EQ(gui::loop.timers.back().interval, 100);
    run("f/rate: 5");
    ASSERT_EQ(gui::timer_count(), before + 1);
    EXPECT_EQ(gui::loop.timers.back().interval, 200);
    run("f/rate: 0:0:0.25");
    EXPECT_EQ(gui::loop.timers.back().interval, 250);
    run("f/rate: none");
    EXPECT_EQ(gui::timer_count(), before);
    run("f/rate: 30");
    EXPECT_EQ(gui::loop.timers.back().interval, 33);
    run("p/destroy-view win false");
    EXPECT_EQ(gui::timer_count(), before);
}

// The update hook is a plain function pointer and can capture nothing, so the count lives outside
// the test and is reset before use.
int updates = 0;
void count_update(gui::widget*) { updates++; }

TEST(widget_glue, an_update_with_no_change_still_updates_and_redraws) {
    make_window();
    run("f: view-of make face! [type: 'base size: 1x1] win/state/1 append win/pane f p/show-window win/state/1");
    gui::widget* w = widget_of_global("f");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(gui::wm.active, widget_of_global("win")->window);
    w->update = count_update;
    updates = 0;
    // Cleared after the window is shown, so that a 1 afterwards can come only from the update
    // below.
    gui::scr.dirty = 0;
    EXPECT_EQ(run("f/state/2"), "0");
    run("p/update-view f");
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(gui::scr.dirty, 1);
    run("p/destroy-view win false");
}

TEST(widget_glue, hiding_the_active_window_activates_another) {
    make_window();
    run("other: view-of make face! [type: 'window offset: 7x7 size: 5x5 pane: copy []] p/make-null-handle "
        "p/show-window other/state/1");
    gui::widget* win = widget_of_global("win");
    gui::widget* other = widget_of_global("other");
    ASSERT_EQ(gui::wm.active, other->window);
    // The window was made with offset 7x7, yet its face reads back the origin.
    EXPECT_EQ(run("other/offset"), "(0, 0)");
    run("other/visible?: false");
    EXPECT_TRUE(other->flags & gui::WIDGET_HIDDEN);
    // win was made but never passed to show-window, and it still takes over when the active window
    // is hidden.
    EXPECT_EQ(gui::wm.active, win->window);
    run("other/visible?: true");
    EXPECT_FALSE(other->flags & gui::WIDGET_HIDDEN);
    run("p/destroy-view other false p/destroy-view win false");
    // This count is absolute, so a window left open by an earlier test in the same process would
    // fail it.
    EXPECT_EQ(gui::window_count(), 0u);
}

}  // namespace
}  // namespace zef
