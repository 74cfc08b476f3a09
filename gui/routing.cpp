/*
 * Carries terminal input to widgets and, where a widget holds a face, on to the function at
 * system/view/awake. Mouse input descends through hit_test to the deepest widget, with coordinates
 * made relative to each child on the way, and is then offered to the parents as the recursion
 * returns. Handlers may destroy widgets, so the routes save a widget's handle before a call, check
 * it afterwards and unwind with ROUTE_STOP when it is gone. Hover, press and the pressed path are
 * kept in wm; click timing and the last pointer position are kept in routing. Events sent by
 * program code join the same delivery functions through send_os.
 */
#include "gui/routing.h"

#include <cstdint>

#include "gui/guard.h"
#include "gui/timers.h"
#include "gui/utilities.h"
#include "gui/windows.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/context.h"
#include "runtime/datatypes/objects/event.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/base/memory.h"
#include "runtime/eval/callbacks.h"
#include "runtime/eval/trace.h"
#include "runtime/core/names/symbol.h"
#include "runtime/base/value.h"
#include "runtime/core/names/word.h"

namespace zef::gui {

routing_state routing;

namespace {

// As the mask of route_captured this skips the flag test, so a release reaches a pressed widget
// the pointer has left even without WIDGET_ALL_OVER.
constexpr uint32_t ANY_FLAG = 0xFFFFFFFFu;

struct view_words {
    bool made;
    uint32_t system, view, awake;  // as made: the lookups resolve them
    uint32_t done;                 // canonical
    cell awake_word;               // names the region and the call
};
view_words vw;

// Must run before awake_function, which looks up the symbols stored here. Later calls return at
// once.
void make_words() {
    if (vw.made) return;
    vw.system = symbol::make("system");
    vw.view = symbol::make("view");
    vw.awake = symbol::make("awake");
    vw.done = canonical_symbol("done");
    vw.awake_word = UNSET_CELL;
    cell_ops::set_type(&vw.awake_word, TYPE_WORD);
    set_word_symbol(&vw.awake_word, vw.awake);
    vw.made = true;
}

// Answers null for a null object, a value that is no object and a missing field alike, so lookups
// can be chained with one check at the end.
cell* field_of(const cell* object, uint32_t symbol) {
    if (!object || !type_in_q(object, OBJECT_TYPES)) return nullptr;
    int32_t i = object::find_symbol(object_context(object), symbol);
    return i < 0 ? nullptr : object::get_values(object) + i;
}

// system/view/awake, or null while the path does not lead to a function.
const cell* awake_function() {
    cell* view = field_of(_context::global_value_cell(vw.system), vw.view);
    cell* awake = field_of(view, vw.awake);
    return awake && type_of(awake) == TYPE_FUNCTION ? awake : nullptr;
}

// Compares the pointer without reading through it, so w may already be freed. The handle has to be
// saved before the handler runs.
bool alive(const widget* w, int32_t handle) { return widget_of(handle) == w; }

bool has_face(const widget* w) { return type_in_q(&w->face, OBJECT_TYPES); }

// Whether a is a strict ancestor of b.
bool ancestor_q(const widget* a, const widget* b) {
    // Starts at the parent, so a widget is not its own ancestor; a null b gives false.
    for (const widget* p = b ? b->parent : nullptr; p; p = p->parent)
        if (p == a) return true;
    return false;
}

bool pressed_q(const widget* w) {
    // The list is filled by route_mouse_button on a press and emptied by route_button on the
    // release.
    for (const widget* p : wm.pointer_widgets)
        if (p == w) return true;
    return false;
}

// Event records name their widget by its handle: an event kept past the
// widget's life finds no face rather than freed memory.
event::tui_widget* record_target(int32_t handle) {
    // The pointer type only carries the number and must not be dereferenced. Going through
    // uint32_t avoids sign extension, and record_face undoes the cast.
    return reinterpret_cast<event::tui_widget*>(uintptr_t(uint32_t(handle)));
}

const cell* record_face(const event::tui_widget* target) {
    widget* w = widget_of(int32_t(uint32_t(reinterpret_cast<uintptr_t>(target))));
    return w && has_face(w) ? &w->face : nullptr;
}

// Tracing stays off while View handles an event, whatever way the
// handling ends.
class tracing_off {
public:
    // Saving the old value, rather than setting true at the end, lets a nested delivery leave
    // tracing off for the outer one.
    tracing_off() : saved_(trace::tr.tracing) { trace::tr.tracing = false; }
    ~tracing_off() { trace::tr.tracing = saved_; }
    tracing_off(const tracing_off&) = delete;
    tracing_off& operator=(const tracing_off&) = delete;

private:
    bool saved_;
};

// The full delivery of timers, focus and resize: the kind's callback, then
// View while the widget lives and holds a face.
int32_t deliver_with(widget* w, int32_t type, native_event* record, uint32_t flags) {
    if (w->flags & WIDGET_DISABLED) return ROUTE_ON;
    int32_t handle = w->handle;
    record->target = w;
    // The callback's answer is dropped: unlike in send_pointer_event, a ROUTE_STOP from it does
    // not keep the event from View.
    w->event(w, type, record);
    // The liveness test comes first because has_face reads the widget.
    if (!alive(w, handle) || !has_face(w)) return ROUTE_ON;
    return send_event(type, record, flags);
}

int32_t deliver(widget* w, int32_t type, native_event* record) { return deliver_with(w, type, record, 0); }

// Type in the bits from 16 up, click answer in bits 8 to 15, button answer in the low byte:
// pack(5, 1, 2) is 0x050102. Both answers must fit in a byte.
int32_t pack(int32_t t, int32_t k, int32_t b) { return t << 16 | k << 8 | b; }

}  // namespace

namespace {

// The event to system/view/awake, with tracing off and whatever it raises
// kept inside; false when there is no awake to call.
bool call_awake(cell* e, cell* result) {
    const cell* awake = awake_function();
    if (!awake) return false;
    // A rooted copy keeps the running function alive even if the handler assigns a new one to
    // system/view/awake.
    cell fn = *awake;
    collector::root_guard keep_fn(&fn);
    collector::root_guard keep_event(e);
    tracing_off off;
    guarded(&vw.awake_word, [&] { callbacks::call(&fn, &vw.awake_word, e, 1, result, {}); }, result);
    return true;
}

}  // namespace

// ROUTE_ON also covers the cases where nobody could be called; ROUTE_STOP means the face is no
// longer shown by the same widget.
int32_t send_event(int32_t type, native_event* record, uint32_t flags) {
    widget* target = record->target;
    if (!target || !has_face(target)) return ROUTE_ON;
    make_words();
    int32_t handle = target->handle;
    // The face is copied out and rooted because the handler may destroy the widget that holds it,
    // and the lookup after the call still needs it.
    cell face = target->face;
    collector::root_guard keep_face(&face);
    if (!awake_function()) return ROUTE_ON;
    event::dispatch_record d;
    event::tui_event* r = d.get();
    if (!r) return ROUTE_ON;  // every record in use: the input is dropped
    *r = event::tui_event{record_target(handle), record->x, record->y, record->key, record->wheel};
    cell e;
    event::make_native_at(&e, uint32_t(type), d.handle(), flags);
    cell result = NONE_CELL;
    collector::root_guard keep_result(&result);
    call_awake(&e, &result);
    // A face closed, or closed and shown again under a new handle, stops the route. This is tested
    // before the result, so it outranks `done`.
    widget* now = face_handle_q(&face);
    if (!now || now->handle != handle) return ROUTE_STOP;
    if (type_of(&result) == TYPE_WORD && symbol::resolve(word_symbol(&result)) == vw.done) return ROUTE_DONE;
    return ROUTE_ON;
}

int32_t send_widget_event(int32_t type, widget* w, uint32_t flags) {
    native_event record{};
    return deliver_with(w, type, &record, flags);
}

// Goes to View alone, without the widget's own callback. The picked value travels in the record's
// key field.
int32_t send_face_event(int32_t type, widget* w, int32_t picked) {
    if ((w->flags & WIDGET_DISABLED) || !has_face(w)) return ROUTE_ON;
    native_event record{};
    record.target = w;
    record.key = picked;
    return send_event(type, &record, 0);
}

int32_t send_pointer_event(int32_t type, widget* w, float x, float y, uint32_t flags) {
    // While a button is down, over events reach only the pressed widget; the others answer
    // ROUTE_ON so that the walk continues.
    if (type == EVENT_OVER && (flags & event::DOWN) && wm.pressed && wm.pressed != w) return ROUTE_ON;
    if (w->flags & WIDGET_DISABLED) return ROUTE_ON;
    int32_t handle = w->handle;
    native_event record{};
    record.target = w;
    record.x = x;
    record.y = y;
    // The widget reacts before View and can end the delivery. Both get the same record, so a
    // change made by the callback is seen by View.
    if (w->event(w, type, &record) == ROUTE_STOP || !alive(w, handle)) return ROUTE_STOP;
    if (!has_face(w)) return ROUTE_ON;
    return send_event(type, &record, flags);
}

// A null widget means the focused one.
void route_key(widget* w, int32_t character, int32_t special) {
    if (!w) w = wm.focused;
    if (!w || (w->flags & WIDGET_DISABLED)) return;
    int32_t key = character;
    uint32_t flags = 0;
    // Back-tab becomes a tab with SHIFT. Any other special key replaces the character and is
    // marked as a code, so that it can't be read as a character.
    if (special == SPECIAL_BACK_TAB) {
        key = '\t';
        flags = event::SHIFT;
    } else if (special) {
        key = special;
        flags = event::KEY_IS_CODE;
    }
    if (key == 0) return;
    int32_t handle = w->handle;
    native_event record{};
    record.target = w;
    record.key = key;
    // View hears the key first and the widget's callback last, the reverse of pointer events: a
    // handler that answers `done` to either event keeps the widget from acting on the key. Without
    // a face send_event answers ROUTE_ON, and the key goes straight to the callback.
    if (send_event(EVENT_KEY_DOWN, &record, flags) != ROUTE_ON || !alive(w, handle)) return;
    if (send_event(EVENT_KEY, &record, flags) != ROUTE_ON || !alive(w, handle)) return;
    w->event(w, EVENT_KEY, &record);
}

// Only the outermost call passes capture as true, so the pressed widget is served once per move
// and from window coordinates.
int32_t route_mouse_over(int32_t type, widget* w, float x, float y, uint32_t flags, bool capture) {
    int32_t handle = w->handle;
    if (!wm.hover) {
        // The first move: every widget on the path hears it.
        if (send_pointer_event(type, w, x, y, flags) == ROUTE_STOP || !alive(w, handle)) return ROUTE_STOP;
    }
    int32_t r = ROUTE_ON;
    if (widget* c = hit_test(w, x, y)) {
        r = route_mouse_over(type, c, x - c->left, y - c->top, flags, false);
        if (!alive(w, handle)) return ROUTE_STOP;
    } else {
        widget* h = wm.hover;
        if (h != w) {
            // Moving from a panel into its button enters the button without leaving the panel;
            // moving back leaves the button without entering the panel; between siblings both
            // happen. With no earlier hover both are false, as the descent has already told the
            // path.
            bool leaving = h && !ancestor_q(h, w);
            bool entering = h && !ancestor_q(w, h);
            if (leaving) {
                if (h == wm.pressed) h->flags |= WIDGET_AWAY;
                // The last position was stored relative to the old hover widget, so it suits this
                // event where x and y would not.
                if (send_pointer_event(EVENT_OVER, h, routing.last_x, routing.last_y, flags | event::AWAY) ==
                        ROUTE_STOP ||
                    !alive(w, handle))
                    return ROUTE_STOP;
            }
            if (entering) {
                w->flags &= ~WIDGET_AWAY;
                if (send_pointer_event(type, w, x, y, flags) == ROUTE_STOP || !alive(w, handle)) return ROUTE_STOP;
            }
            wm.hover = w;
        }
        // Stored even when the hover is unchanged, so the next away event reports where the
        // pointer last was.
        routing.last_x = x;
        routing.last_y = y;
    }
    if (r == ROUTE_ON && (w->flags & WIDGET_ALL_OVER)) {
        r = send_pointer_event(type, w, x, y, flags);
        if (!alive(w, handle)) return ROUTE_STOP;
    }
    // Runs after the hover is settled, because route_captured decides by wm.hover whether the
    // pointer is away.
    if (capture) route_captured(type, x, y, flags, WIDGET_ALL_OVER);
    return r;
}

void route_captured(int32_t type, float x, float y, uint32_t flags, uint32_t mask) {
    widget* c = wm.pressed;
    if (!c) return;
    // Turns window coordinates into the pressed widget's own: x 20 over a button at left 4 in a
    // panel at left 10 gives 6. The window's own offset is not subtracted.
    for (const widget* p = c; p && !window_widget_q(p); p = p->parent) {
        x -= p->left;
        y -= p->top;
    }
    int32_t handle = c->handle;
    if (type == EVENT_OVER) {
        // Over the pressed widget or something inside it, the normal route has done the work.
        if (wm.hover == c || ancestor_q(c, wm.hover)) {
            c->flags &= ~WIDGET_AWAY;
            return;
        }
        // The flag makes the away event go out once; route_mouse_over may already have set it and
        // sent the event.
        if (!(c->flags & WIDGET_AWAY)) {
            c->flags |= WIDGET_AWAY;
            if (send_pointer_event(EVENT_OVER, c, x, y, flags | event::AWAY) == ROUTE_STOP || !alive(c, handle))
                return;
        }
    }
    if ((c->flags & WIDGET_AWAY) && (mask == ANY_FLAG || (c->flags & mask))) send_pointer_event(type, c, x, y, flags);
}

// A child's answer goes on up: a press or a click that a deeper widget's
// handler kept (`done`) is not sent again, and a double click found below
// is one here too.
int32_t route_mouse_button(int32_t type, widget* w, float x, float y, uint32_t flags) {
    int32_t handle = w->handle;
    // b answers the press or release itself, k the click made from it, and t is the type that
    // click took.
    int32_t b = ROUTE_ON, k = ROUTE_ON, t = type;
    widget* c = hit_test(w, x, y);
    if (c) {
        int32_t r = route_mouse_button(type, c, x - c->left, y - c->top, flags);
        b = r & 0xFF;
        k = (r >> 8) & 0xFF;
        t = r >> 16 ? r >> 16 : type;
        if (b == ROUTE_STOP) return r;
        if (!alive(w, handle)) return pack(t, k, ROUTE_STOP);
    } else if (type == EVENT_DOWN) {
        w->flags &= ~WIDGET_AWAY;
        // Set before the over event below, which send_pointer_event could drop while another
        // widget counted as pressed.
        wm.pressed = w;
        // A press may arrive without a move before it; the hover is brought up to date so that
        // over precedes down.
        if (wm.hover != w &&
            (route_mouse_over(EVENT_OVER, w, x, y, flags, false) == ROUTE_STOP || !alive(w, handle)))
            return ROUTE_STOP;
    }
    if (b == ROUTE_ON) {
        b = send_pointer_event(type, w, x, y, flags);
        if (b == ROUTE_STOP || !alive(w, handle)) return pack(t, k, ROUTE_STOP);
    }
    // Recorded even when the press was answered with `done`, so a click can still follow. The
    // deepest widget comes first.
    if (type == EVENT_DOWN) wm.pointer_widgets.push_back(w);
    // A click needs the widget on the path of both press and release, and no deeper handler that
    // kept it.
    if (type == EVENT_UP && k == ROUTE_ON && pressed_q(w)) {
        // The first widget to find a double click changes click_state, so its parents can learn of
        // it only through the type in t.
        bool twice = t == EVENT_DBL_CLICK ||
                     (routing.click_state == CLICK_ONE && routing.click_timer < DOUBLE_CLICK_MS);
        t = EVENT_CLICK;
        if (twice) {
            // A double click is preceded by an ordinary click, whose `done` does not hold back the
            // second event.
            if (send_pointer_event(EVENT_CLICK, w, x, y, flags) == ROUTE_STOP || !alive(w, handle))
                return pack(t, k, ROUTE_STOP);
            routing.click_state = CLICK_DOUBLE;
            t = EVENT_DBL_CLICK;
        }
        k = send_pointer_event(t, w, x, y, flags);
        if (k == ROUTE_STOP || !alive(w, handle)) return pack(t, ROUTE_STOP, ROUTE_STOP);
        // Only the deepest widget may take the focus, after its click handlers have run.
        if (!c && (w->flags & WIDGET_FOCUSABLE) && !(w->flags & WIDGET_FOCUSED)) set_focus(w, nullptr);
    }
    return pack(t, k, b);
}

void route_button(int32_t type, widget* window, float x, float y, uint32_t flags) {
    // A release away from the pressed widget skips the tree, so the widget under the pointer gets
    // neither up nor click; route_captured brings the up to the pressed one.
    if (!(type == EVENT_UP && wm.pressed && (wm.pressed->flags & WIDGET_AWAY)))
        route_mouse_button(type, window, x, y, flags);
    if (type != EVENT_UP) return;
    // Does nothing unless the pressed widget is away, so a release is not delivered to it twice.
    route_captured(type, x, y, flags, ANY_FLAG);
    widget* c = wm.pressed;
    widget* h = wm.hover;
    // A widget reached during a drag was refused its over event, so it is told now.
    if (c && h && c != h && !ancestor_q(h, c)) send_pointer_event(EVENT_OVER, h, routing.last_x, routing.last_y, flags);
    wm.pressed = nullptr;
    wm.pointer_widgets.clear();
    // A double click ends the series: four quick clicks from CLICK_NONE give click, double, click,
    // double.
    routing.click_state = routing.click_state == CLICK_DOUBLE ? CLICK_NONE : CLICK_ONE;
    routing.click_timer = 0;
}

int32_t route_wheel(int32_t delta, widget* w, float x, float y, uint32_t flags) {
    int32_t handle = w->handle;
    int32_t r = ROUTE_ON;
    if (widget* c = hit_test(w, x, y)) {
        r = route_wheel(delta, c, x - c->left, y - c->top, flags);
        if (!alive(w, handle)) return ROUTE_STOP;
    }
    // The wheel goes to View without the widget's own callback. A `done` leaves r at ROUTE_ON, so
    // the parents hear the wheel too.
    if (r == ROUTE_ON && has_face(w) && !(w->flags & WIDGET_DISABLED)) {
        native_event record{};
        record.target = w;
        record.x = x;
        record.y = y;
        record.wheel = float(delta);
        if (send_event(EVENT_WHEEL, &record, flags) == ROUTE_STOP) r = ROUTE_STOP;
    }
    return r;
}

void route_input(const input_record& r) {
    // Keys follow the focus and need no active window, unlike the pointer kinds below.
    if (r.kind == INPUT_KEY) {
        route_key(nullptr, r.character, r.special);
        return;
    }
    widget* window = wm.active ? wm.active->window : nullptr;
    if (!window) return;
    switch (r.kind) {
        case INPUT_BUTTON: route_button(r.type, window, r.x, r.y, r.flags); break;
        case INPUT_POINTER: route_mouse_over(EVENT_OVER, window, r.x, r.y, r.flags, true); break;
        // Only the direction is kept: 3 becomes 1 and -3 becomes -1.
        case INPUT_WHEEL: route_wheel(r.wheel > 0 ? 1 : -1, window, r.x, r.y, r.flags); break;
        default: break;
    }
}

void count_click_frame() {
    // Time counts only while a second click could make a double one, and the limit keeps the timer
    // from growing during a long pause.
    if (routing.click_state == CLICK_ONE && routing.click_timer < CLICK_TIMER_MAX) routing.click_timer += EVENT_TIME;
}

// Clears click timing, last position and sent press; hover and press in wm stay as they are.
void reset_routing() { routing = routing_state{}; }

namespace {

// What `send-event` hands over: the event's face, where it points and its
// key, read from a made event's extra block (face, window, offset, picked)
// and flags word, or from a native event's live record.
struct sent_event {
    cell face;
    float x, y;
    int32_t key;
    uint32_t flags;
};

bool read_sent(const cell* e, sent_event& out) {
    out = sent_event{NONE_CELL, 0, 0, 0, event::flags_word(e)};
    if (event::made_q(e)) {
        // A made event keeps its key character in the low part of the flags word, so the two are
        // separated here.
        out.key = int32_t(out.flags & event::KEY_CHAR_MASK);
        out.flags &= ~event::KEY_CHAR_MASK;
        node extra = event::extra_block(e);
        if (!extra) return false;
        const cell* held = memory::buffer(extra)->cells();
        out.face = held[0];
        const cell* offset = held + 2;
        // Any other type of offset leaves the point at 0, 0.
        if (type_of(offset) == TYPE_PAIR) {
            out.x = float(pair_x(offset));
            out.y = float(pair_y(offset));
        } else if (type_of(offset) == TYPE_POINT2D) {
            out.x = float(point_coord(offset, 0));
            out.y = float(point_coord(offset, 1));
        }
    } else {
        const event::tui_event* r = event::record(event::record_handle(e));
        const cell* face = r ? record_face(r->target) : nullptr;
        if (!face) return false;
        out.face = *face;
        out.x = r->x;
        out.y = r->y;
        out.key = r->key;
    }
    return type_in_q(&out.face, OBJECT_TYPES);
}

// Relies on the event types from EVENT_DOWN to EVENT_DBL_CLICK being consecutive and all pointer
// events.
bool pointer_type_q(uint32_t type) { return (type >= EVENT_DOWN && type <= EVENT_DBL_CLICK) || type == EVENT_OVER; }

// `send-event` (through `send-event-os`): the event goes to its face as
// input of its kind would. A face shown in a window gets pointer events
// and keys through its widget, so its kind reacts (a check turns, a field
// takes the key) before the face's actors hear them; every other event,
// and every event to a face not shown, goes to system/view/awake as it
// stands. The event is delivered at once, with or without /no-wait:
// nothing waits on it, as the event loop hands every event over in turn.
// True when the event named a face to go to.
bool send_os(const cell* given, bool) {
    make_words();
    // Works on a copy, as the type may be changed to a click below.
    cell e = *given;
    collector::root_guard keep_event(&e);
    sent_event sent;
    if (!read_sent(&e, sent)) return false;
    collector::root_guard keep_face(&sent.face);
    uint32_t type = event::type_id(&e);
    node pressed = routing.sent_press;
    // Any event but a press clears the memory, so down then up on one face makes a click, while
    // down, over, up does not.
    routing.sent_press = type == EVENT_DOWN ? object_context(&sent.face) : 0;
    bool click = type == EVENT_UP && pressed && pressed == object_context(&sent.face);
    if (widget* w = face_handle_q(&sent.face); w && (pointer_type_q(type) || type == EVENT_KEY)) {
        int32_t handle = w->handle;
        if (type == EVENT_KEY) {
            native_event record{};
            record.target = w;
            record.key = sent.key;
            // The same order as in route_key, but without a key-down event before it.
            if (send_event(EVENT_KEY, &record, sent.flags) == ROUTE_ON && alive(w, handle))
                w->event(w, EVENT_KEY, &record);
            return true;
        }
        if (send_pointer_event(int32_t(type), w, sent.x, sent.y, sent.flags) != ROUTE_STOP && click &&
            alive(w, handle))
            send_pointer_event(EVENT_CLICK, w, sent.x, sent.y, sent.flags);
        return true;
    }
    cell result = NONE_CELL;
    collector::root_guard keep_result(&result);
    call_awake(&e, &result);
    // With no widget to make the click, the same event is sent again under the click type.
    if (click) {
        event::set_type_id(&e, EVENT_CLICK);
        result = NONE_CELL;
        call_awake(&e, &result);
    }
    return true;
}

}  // namespace

// Connects the window code and the event datatype to this routing; deliver is the form without
// flags.
void install_routing() {
    make_words();
    wm.deliver = deliver;
    event::hooks.widget_face = record_face;
    event::hooks.send = send_os;
}

}  // namespace zef::gui
