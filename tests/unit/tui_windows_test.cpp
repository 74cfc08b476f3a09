// Windows, activation and the focus protocol of the terminal backend, and
// its widget records: handles that outlive their widget answer none, and
// the values widgets hold survive collections.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/faces.h"
#include "gui/images.h"
#include "gui/widgets.h"
#include "gui/windows.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/objects/handle.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/series/image.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_state.h"
#include "tests/unit/mold_helpers.h"
#include "tests/unit/tui_support.h"

using namespace zef;
using namespace zef::gui;
using namespace zef::test_support;

namespace {

using tui_windows_test = tui_test;

// The events delivered, as (handle, type).
std::vector<std::pair<int32_t, int32_t>> events;
// Run once by the next unfocus event.
void (*on_unfocus)(widget*) = nullptr;

// The size a resize event carried, and a widget its handler frees.
float resized_x, resized_y;
widget* free_on_resize = nullptr;

// The handle is recorded before either hook runs, because a hook may free widgets, including the
// one that got the event.
int32_t record_event(widget* w, int32_t type, native_event* record) {
    events.emplace_back(w->handle, type);
    EXPECT_TRUE(record && record->target == w);
    if (type == EVENT_RESIZE) {
        resized_x = record->x;
        resized_y = record->y;
        if (free_on_resize) {
            widget* doomed = free_on_resize;
            // The hook is cleared before the widget is freed, so a further resize event cannot
            // free the same widget twice.
            free_on_resize = nullptr;
            free_widget(doomed);
        }
    }
    if (type == EVENT_UNFOCUS && on_unfocus) {
        auto f = on_unfocus;
        // Cleared before the call for the same reason: the hook may move the focus and bring about
        // another unfocus event.
        on_unfocus = nullptr;
        f(w);
    }
    return 0;
}

// Size and handler are set before the window record is made and the bounds are grown from them.
// The window is not activated here; tests do that with pick_active_window or show_window.
widget* window(float w = 4, float h = 2) {
    widget* win = make_widget(nullptr);
    win->right = w;
    win->bottom = h;
    win->event = record_event;
    make_window_record(win);
    grow_window_bounds(win);
    return win;
}

// The flags go in before count_caret and take_initial_focus, whose effect depends on them. The
// first focusable child becomes its window's saved focus, and later ones leave that choice alone.
widget* child(widget* parent, uint32_t flags = 0) {
    widget* c = make_widget(parent);
    c->flags = flags;
    c->right = 1;
    c->bottom = 1;
    c->event = record_event;
    grow_window_bounds(c);
    count_caret(c);
    take_initial_focus(c);
    return c;
}

// The event list and the unfocus hook are globals that outlive a test, so leftovers from one test
// would otherwise show up in the next.
class tui_windows_events : public tui_windows_test {
protected:
    void SetUp() override {
        tui_windows_test::SetUp();
        events.clear();
        on_unfocus = nullptr;
    }
};

TEST_F(tui_windows_events, only_a_newer_window_is_activated_by_showing) {
    widget* a = window();
    widget* b = window();
    pick_active_window();
    EXPECT_EQ(wm.active, b->window);
    // Neither an older window nor the active window itself counts as newer.
    EXPECT_FALSE(window_newer_than_active_q(a->window));
    EXPECT_FALSE(window_newer_than_active_q(b->window));
    widget* c = window();
    EXPECT_TRUE(window_newer_than_active_q(c->window));
    // Newer means later in the window list, not created later. Raising a turns a, b, c into b, c,
    // a, so c now stands before the active window and no longer counts as newer.
    activate_window(a->window);  // raised to the end of the list
    EXPECT_EQ(wm.windows.back(), a->window);
    EXPECT_FALSE(window_newer_than_active_q(c->window));
}

TEST_F(tui_windows_events, hiding_the_active_window_activates_the_newest_visible) {
    widget* a = window();
    widget* b = window();
    widget* c = window();
    pick_active_window();
    EXPECT_EQ(wm.active, c->window);
    // Setting the flag alone changes nothing; the active window is chosen again only when
    // pick_active_window runs.
    c->flags |= WIDGET_HIDDEN;
    pick_active_window();
    EXPECT_EQ(wm.active, b->window);
    a->flags |= WIDGET_HIDDEN;
    b->flags |= WIDGET_HIDDEN;
    pick_active_window();
    EXPECT_EQ(wm.active, b->window);  // all hidden: the active one stays
    // Freeing the active window picks a successor at once, without a call to pick_active_window.
    // Both remaining windows are hidden, so the newest of them, c, is taken.
    free_widget(b);
    EXPECT_EQ(wm.active, c->window);  // then the newest
    free_widget(c);
    free_widget(a);
    EXPECT_EQ(wm.active, nullptr);
    EXPECT_EQ(window_count(), 0u);
    // With the last window gone, no frame may stay due.
    EXPECT_EQ(scr.dirty, 0);
}

TEST_F(tui_windows_events, focusing_the_focused_widget_sends_focus_again) {
    widget* w = window();
    widget* f = child(w, WIDGET_FOCUSABLE);
    EXPECT_EQ(wm.focused, w);  // the first window takes the focus, with no event
    EXPECT_EQ(w->window->saved_focus, f);
    EXPECT_TRUE(events.empty());
    pick_active_window();
    using E = std::vector<std::pair<int32_t, int32_t>>;
    // Activation moves the focus from the window to its saved child, and the old holder hears of
    // it before the new one.
    EXPECT_EQ(events, (E{{w->handle, EVENT_UNFOCUS}, {f->handle, EVENT_FOCUS}}));
    EXPECT_EQ(wm.focused, f);
    EXPECT_TRUE(f->flags & WIDGET_FOCUSED);
    events.clear();
    // The focus does not leave the widget, so no unfocus event comes first, yet the focus event is
    // still sent.
    set_focus(f, nullptr);
    EXPECT_EQ(events, (E{{f->handle, EVENT_FOCUS}}));
}

TEST_F(tui_windows_events, a_handler_that_frees_the_new_focus) {
    widget* w = window();
    widget* a = child(w, WIDGET_FOCUSABLE);
    widget* b = child(w, WIDGET_FOCUSABLE);
    pick_active_window();
    ASSERT_EQ(wm.focused, a);
    // A lambda that captures cannot become the plain function pointer on_unfocus, so the widget is
    // reached through a static variable.
    static widget* doomed;
    doomed = b;
    on_unfocus = [](widget*) { free_widget(doomed); };
    // The handle is read now because b is freed inside set_focus and must not be touched
    // afterwards.
    int32_t b_handle = b->handle;
    set_focus(b, nullptr);
    EXPECT_EQ(widget_of(b_handle), nullptr);
    // The unfocus event to a frees b halfway through the change. The focus then falls to the
    // window, a has already lost its flag, and the window still remembers a as its saved focus.
    EXPECT_EQ(wm.focused, w);
    EXPECT_FALSE(a->flags & WIDGET_FOCUSED);
    EXPECT_EQ(w->window->saved_focus, a);
}

TEST_F(tui_windows_events, focus_in_an_inactive_window_is_saved) {
    widget* a = window();
    widget* fa = child(a, WIDGET_FOCUSABLE);
    widget* b = window();
    widget* fb = child(b, WIDGET_FOCUSABLE);
    pick_active_window();
    EXPECT_EQ(wm.focused, fb);
    events.clear();
    widget* ga = child(a, WIDGET_FOCUSABLE);
    // Setting the focus in a window that is not active only replaces its saved focus and sends no
    // event. The saved widget gets the focus when activate_window runs.
    set_focus(ga, nullptr);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(a->window->saved_focus, ga);
    activate_window(a->window);
    EXPECT_EQ(wm.focused, ga);
    EXPECT_FALSE(fa->flags & WIDGET_FOCUSED);
}

TEST_F(tui_windows_events, freeing_the_focused_widget_gives_the_focus_to_its_window) {
    widget* w = window();
    widget* panel = child(w);
    widget* f = child(panel, WIDGET_FOCUSABLE | WIDGET_CARET);
    // The caret is counted on the window's record even though the widget sits inside a panel.
    EXPECT_EQ(w->window->caret_count, 1);
    pick_active_window();
    EXPECT_EQ(wm.focused, f);
    EXPECT_TRUE(caret_visible_q());
    // Pointers to the widget are planted in the hover and pointer lists, so that free_widget has
    // to clear them along with the focus, the saved focus and the parent's child count.
    wm.hover = f;
    wm.pointer_widgets.push_back(f);
    free_widget(f);
    EXPECT_EQ(wm.focused, w);
    EXPECT_EQ(wm.hover, nullptr);
    EXPECT_TRUE(wm.pointer_widgets.empty());
    EXPECT_EQ(w->window->saved_focus, nullptr);
    EXPECT_EQ(panel->children, 0u);
    // A widget whose parent goes keeps no pointer to it.
    widget* g = child(panel);
    // Freeing a parent does not free its children: g lives on, detached.
    free_widget(panel);
    EXPECT_EQ(g->parent, nullptr);
}

TEST_F(tui_windows_events, the_window_bounds_hold_its_widgets) {
    widget* w = window(0, 0);
    widget* c = make_widget(w);
    // The window starts as an empty box at 0, 0 and grows to the union with the child: left min(0,
    // -2) = -2, top min(0, 1) = 0, right 7, bottom 3.
    c->left = -2, c->top = 1, c->right = 7, c->bottom = 3;
    grow_window_bounds(c);
    widget* nested = make_widget(c);
    nested->right = 50, nested->bottom = 50;
    grow_window_bounds(nested);  // only direct children count
    tui_window* r = w->window;
    EXPECT_EQ(r->left, -2);
    EXPECT_EQ(r->top, 0);
    EXPECT_EQ(r->right, 7);
    EXPECT_EQ(r->bottom, 3);
    // Positions add up through the parents and lose their fraction: 1.5 + 2 = 3.5 gives 3, and
    // 2.75 + 1 = 3.75 also gives 3, not 4.
    nested->left = 1.5f, nested->top = 2.75f;
    c->left = 2, c->top = 1;
    cell_position p = widget_position(nested);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 3);
    w->right = 5, w->bottom = 2;
    // A reset goes back to the window's own size, 5 by 2, although the child still reaches to 7
    // and 3.
    reset_window_bounds(w);
    EXPECT_EQ(scr.width, 5);
    EXPECT_EQ(scr.height, 2);
}

// Two cells are written with no check of the width, so the window must have at least two columns.
// In the 3-column window below, the third cell stays blank, hence "hi ".
void paint_hi(int32_t x, int32_t y, widget*) {
    cell_at(x, y)->code_point = 'h';
    cell_at(x + 1, y)->code_point = 'i';
}

TEST_F(tui_windows_events, a_frame_pass_writes_once_when_due) {
    widget* w = window(3, 1);
    pick_active_window();
    // A window without a caret hides the cursor when it becomes active.
    EXPECT_EQ(tui_writes, (std::vector<std::string>{"\x1b[?25l"}));
    w->render = paint_hi;
    tui_writes.clear();
    render_frame();
    EXPECT_TRUE(tui_writes.empty());  // nothing due
    invalidate(nullptr);
    render_frame();
    // Outside full screen a frame returns to the first column, erases to the end of the screen and
    // then writes its cells, all in one write call.
    EXPECT_EQ(tui_writes, (std::vector<std::string>{"\r\x1b[0Jhi "}));
    EXPECT_EQ(scr.dirty, 0);
    widget* other = window();
    invalidate(child(other));
    EXPECT_EQ(scr.dirty, 0);  // not in the active window
    widget* f = child(w, WIDGET_FOCUSABLE | WIDGET_CARET);
    set_focus(f, nullptr);
    scr.caret_x = 1;
    scr.caret_y = 0;
    invalidate(f);
    tui_writes.clear();
    render_frame();
    // After the cells the cursor goes back to the first column, moves right by caret_x, here 1,
    // and is shown. No move up is needed because the caret is on the only row.
    EXPECT_EQ(tui_writes, (std::vector<std::string>{"\r\x1b[0Jhi \r\x1b[1C\x1b[?25h"}));
    // The cursor hidden again within the frame's own write.
    f->flags &= ~WIDGET_CARET;
    invalidate(f);
    tui_writes.clear();
    render_frame();
    EXPECT_EQ(tui_writes, (std::vector<std::string>{"\x1b[?25l\r\x1b[0Jhi "}));
}

TEST_F(tui_windows_events, a_console_resize_reaches_every_window) {
    widget* a = window();
    widget* b = window();
    widget* c = window();
    pick_active_window();
    // A full-screen frame on the alternate screen begins with cursor home, \x1b[H, instead of the
    // carriage return used otherwise, and the last check relies on that.
    scr.full_screen = true;
    enter_alternate_screen();
    invalidate(nullptr);
    events.clear();
    tui_writes.clear();
    free_on_resize = b;  // a handler that closes a window not reached yet
    int32_t b_handle = b->handle;
    on_console_resize(100, 30);
    using E = std::vector<std::pair<int32_t, int32_t>>;
    // The handler of a frees b while the walk over the windows is under way. The walk must neither
    // send to b nor skip c because the list got shorter.
    EXPECT_EQ(events, (E{{a->handle, EVENT_RESIZE}, {c->handle, EVENT_RESIZE}}));
    EXPECT_EQ(widget_of(b_handle), nullptr);
    EXPECT_EQ(resized_x, 100.0f);
    EXPECT_EQ(resized_y, 30.0f);
    EXPECT_EQ(scr.console_width, 100);
    ASSERT_EQ(tui_writes.size(), 1u);  // the frame pass, at once
    EXPECT_EQ(tui_writes[0].substr(0, 3), "\x1b[H");
}

TEST_F(tui_windows_test, a_copied_handle_answers_no_widget_once_freed) {
    widget* w = make_widget(nullptr);
    int32_t copied = w->handle;
    EXPECT_GT(copied, 0);
    EXPECT_EQ(widget_of(copied), w);
    free_widget(w);
    EXPECT_EQ(widget_of(copied), nullptr);
    // The slot serves again under other handles, never the copied one.
    std::set<int32_t> seen{copied};
    // One widget is made and freed per round, so storage is reused while each handle must still be
    // new; insert reports false on a repeat. A handle that came back would let an old copy reach
    // an unrelated widget.
    for (int i = 0; i < 5000; i++) {
        widget* n = make_widget(nullptr);
        EXPECT_TRUE(seen.insert(n->handle).second) << n->handle;
        EXPECT_EQ(widget_of(copied), nullptr);
        free_widget(n);
    }
    // Numbers that belong to no live widget, among them zero, a negative and the largest int, must
    // answer null.
    const int32_t forged[] = {0, -1, 0x7FFFFFFF, 12345};
    for (int32_t h : forged) EXPECT_EQ(widget_of(h), nullptr) << h;
}

TEST_F(tui_windows_test, collections_keep_the_faces_of_widgets) {
    std::vector<widget*> made;
    for (int i = 0; i < 100; i++) {
        widget* w = make_widget(nullptr);
        std::string name = "face " + std::to_string(i);
        // Both strings are referenced only from the widget once the stacks are reset, so they
        // survive only if the collector visits the widget records. The two fields are checked
        // separately because each needs its own visit.
        w->face = *string::from_utf8(reinterpret_cast<const uint8_t*>(name.data()), uint32_t(name.size()));
        w->cached = *string::from_utf8(reinterpret_cast<const uint8_t*>("kept"), 4);
        made.push_back(w);
    }
    reset_stacks();
    for (int round = 0; round < 3; round++) {
        // The stacks are reset after this loop as well; otherwise the new strings would still be
        // held there and would not be garbage.
        for (int i = 0; i < 2000; i++) string::push_new(64);  // garbage to move the faces
        reset_stacks();
        collector::collect();
    }
    for (int i = 0; i < 100; i++) {
        EXPECT_EQ(text_of(&made[size_t(i)]->face), "face " + std::to_string(i));
        EXPECT_EQ(text_of(&made[size_t(i)]->cached), "kept");
    }
    for (widget* w : made) free_widget(w);
}

}  // namespace

namespace {

// Pixels are listed row by row and the last argument is the row length in bytes: 4 pixels make 16.
// The list must hold w times h pixels, which is not checked here.
cell image_of(std::vector<uint32_t> pixels, uint32_t w, uint32_t h) {
    return *image::make_from_buffer(pixels.data(), w, h, uint64_t(w) * 4);
}

widget* box_of(float w, float h) {
    widget* b = make_widget(nullptr);
    b->right = w;
    b->bottom = h;
    return b;
}

TEST_F(tui_windows_test, images_as_half_block_cells) {
    // Pixels have alpha in the top byte, then red, green and blue, so CLEAR is fully transparent
    // white.
    const uint32_t CLEAR = 0x00FFFFFF, RED = 0xFFFF0000, BLUE = 0xFF0000FF;
    widget* w = box_of(4, 2);
    // Each cell covers two pixel rows, so 4 by 4 pixels fill the 4 by 2 box exactly. Rows 0 and 2
    // are clear and lie in the upper halves; a clear upper pixel leaves the whole cell blank, even
    // with red or blue below it.
    cell upper_clear = image_of({CLEAR, CLEAR, CLEAR, CLEAR, RED, RED, RED, RED,
                                 CLEAR, CLEAR, CLEAR, CLEAR, BLUE, BLUE, BLUE, BLUE}, 4, 4);
    image_to_cells(w, &upper_clear);
    ASSERT_EQ(w->image_count, 8u);
    for (uint32_t i = 0; i < 8; i++) {
        const tui_cell& c = w->image_cells[i];
        EXPECT_TRUE(c.code_point == ' ' && !c.background && !c.foreground && !c.attributes) << i;
    }

    widget* v = box_of(2, 1);
    cell two = image_of({RED, BLUE, BLUE, RED}, 2, 2);
    image_to_cells(v, &two);
    ASSERT_EQ(v->image_count, 2u);
    // U+2584 is the lower half block, so the background shows the upper pixel and the foreground
    // the lower one. The first cell has red, entry 196, over blue, entry 21; the second has them
    // swapped.
    EXPECT_EQ(v->image_cells[0].code_point, 0x2584u);
    EXPECT_EQ(v->image_cells[0].background, color_word(COLOR_PALETTE, 196));
    EXPECT_EQ(v->image_cells[0].foreground, color_word(COLOR_PALETTE, 21));
    // At this setting the cells carry the exact RGB value without alpha instead of a palette
    // entry. The setting goes back to 2 afterwards because the next checks expect palette entries.
    scr.color_support = 4;
    image_to_cells(v, &two);
    EXPECT_EQ(v->image_cells[1].background, color_word(COLOR_RGB, 0x0000FF));
    EXPECT_EQ(v->image_cells[1].foreground, color_word(COLOR_RGB, 0xFF0000));
    scr.color_support = 2;

    // Scaled by the nearest pixel: one pixel fills every cell.
    widget* big = box_of(1e6f, 1e6f);
    cell one = image_of({RED}, 1, 1);
    image_to_cells(big, &one);
    EXPECT_EQ(big->image_count, uint32_t(80 * 24));  // no more than the console shows
    EXPECT_EQ(big->image_cells[80 * 24 - 1].foreground, color_word(COLOR_PALETTE, 196));

    // A value that is not an image drops the cells made before, leaving the count at zero and the
    // pointer null.
    cell none = NONE_CELL;
    image_to_cells(big, &none);
    EXPECT_EQ(big->image_count, 0u);
    EXPECT_EQ(big->image_cells, nullptr);
    // Half a cell of height gives no whole row, so no cells are made.
    widget* flat = box_of(3, 0.5f);
    image_to_cells(flat, &one);
    EXPECT_EQ(flat->image_count, 0u);
    for (widget* x : {w, v, big, flat}) free_widget(x);
    reset_stacks();
}

}  // namespace

namespace {

// A face-shaped object: the sixteen facets up to `state`, which holds the
// block given (its first value replaced by a window handle when asked).
cell face_with_state(const char* state, int32_t handle = 0) {
    std::string spec = "type: 'base offset: 0x0 size: 1x1 text: image: color: menu: data: none "
                       "enabled?: visible?: true selected: flags: options: parent: pane: none state: ";
    spec += state;
    cell s = load_source(spec.c_str());
    cell face = *object::construct(&s, nullptr, true);
    // The state is the sixteenth facet, hence index 15. The cell is a copy, but it refers to the
    // same block, so a handle written at the head is seen through the face. A non-zero handle
    // needs a block with at least one value to replace.
    cell st = object::get_values(&face)[15];
    if (handle && type_of(&st) == TYPE_BLOCK) handle::make_at(block::zs_head(&st), handle, handle::WINDOW);
    return face;
}

TEST_F(tui_windows_test, the_widget_of_a_face) {
    widget* w = make_widget(nullptr);
    struct {
        const char* state;
        bool with_handle;
        bool found;
    } cases[] = {
        {"[0 0 #(none) #(false)]", true, true},
        {"[0 0 #(none) #(false)]", false, false},  // an integer, not a handle
        {"#(none)", false, false},
        {"[]", false, false},
    };
    for (auto& c : cases) {
        cell face = face_with_state(c.state, c.with_handle ? w->handle : 0);
        EXPECT_EQ(face_handle_q(&face), c.found ? w : nullptr) << c.state;
    }
    // The copied face keeps the handle after the widget is freed. The lookup has to find that the
    // handle is no longer live instead of following a stale pointer.
    cell face = face_with_state("[0 0]", w->handle);
    cell copied = face;
    free_widget(w);
    EXPECT_EQ(face_handle_q(&copied), nullptr);
    cell not_a_face = int_of(3);
    EXPECT_EQ(face_handle_q(&not_a_face), nullptr);
    reset_stacks();
}

}  // namespace

namespace {

// A widget of the box whose face heads its state with the widget's handle.
widget* boxed_child(widget* parent, float l, float t, float r, float b, cell* face_out) {
    // The widget is made first because its handle has to go into the face. Callers put the copy
    // from face_out into the window's pane, and hit_test gets from there back to the widget
    // through the handle.
    widget* w = make_widget(parent);
    w->left = l, w->top = t, w->right = r, w->bottom = b;
    *face_out = face_with_state("[0 0]", w->handle);
    w->face = *face_out;
    return w;
}

TEST_F(tui_windows_test, the_topmost_widget_at_a_point) {
    widget* win = window(20, 10);
    cell f1, f2, f3;
    widget* under = boxed_child(win, 0, 0, 10, 5, &f1);
    widget* over = boxed_child(win, 5, 2, 15, 8, &f2);
    widget* hidden = boxed_child(win, 0, 0, 20, 10, &f3);
    hidden->flags |= WIDGET_HIDDEN;
    cell faceless = int_of(0);
    // Later faces in the pane lie on top, so over wins where it overlaps under. The hidden widget
    // comes last and covers the whole window, yet it is passed over, as is the integer that is no
    // face.
    cell pane = block_of({f1, f2, f3, faceless});
    cell wface = face_with_state("#(none)");
    *facet(&wface, FACE_PANE) = pane;
    win->face = wface;
    struct {
        float x, y;
        widget* hit;
    } cases[] = {
        {6, 3, over},  {1, 1, under}, {9.99f, 4.99f, over}, {10, 1, nullptr}, {15, 8, nullptr},
        {5, 2, over},  {-0.5f, 0, nullptr}, {std::nanf(""), 3, nullptr}, {19, 9, nullptr},
    };
    // A box includes its left and top edges but not its right and bottom ones: 5, 2 hits over,
    // while 15, 8 misses it and 10, 1 misses under. A NaN coordinate hits nothing.
    for (auto& c : cases) EXPECT_EQ(hit_test(win, c.x, c.y), c.hit) << c.x << "," << c.y;
    free_widget(over);
    EXPECT_EQ(hit_test(win, 6, 3), under);  // a face whose widget is gone is skipped
    // Widgets are found through the pane of the window's face, so without a face nothing is hit
    // although under still exists.
    win->face = NONE_CELL;
    EXPECT_EQ(hit_test(win, 1, 1), nullptr);
    reset_stacks();
}

TEST_F(tui_windows_test, showing_a_window) {
    widget* a = window();
    widget* b = window();
    show_window(b);
    EXPECT_EQ(wm.active, b->window);
    EXPECT_EQ(scr.dirty, 1);
    // Cleared by hand, since no frame runs here and the next check must see only what showing a
    // causes.
    scr.dirty = 0;
    show_window(a);  // older: stays behind, and nothing is due
    EXPECT_EQ(wm.active, b->window);
    EXPECT_EQ(scr.dirty, 0);
    // Showing b also moved the focus to it from a, the first window made. A null widget answers
    // false.
    EXPECT_TRUE(has_focus_q(b));
    EXPECT_FALSE(has_focus_q(a));
    EXPECT_FALSE(has_focus_q(nullptr));
}

}  // namespace
