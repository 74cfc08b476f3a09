// event!: what the GUI hands to `system/view/awake`, the global event
// functions and a face's actors: which kind of event, on which face, where,
// with which key and which modifier keys and buttons were down.
//
// The cell: header type 54, bit 12 set for a made event (one built by
// `make`); word 1 the event type id (1 to 39, 0 when a made event names no
// type); word 3 the flags word (in a made event bits 0-15 also hold the key
// character). Word 2 differs by kind:
//   - made: the node of the four-cell extra block (face, window, offset,
//     picked), or 0 when the spec gave none of them;
//   - native: the handle of a record of the backend's event table, a slot
//     number and a generation. A record belongs to the dispatch that took it
//     and is freed when the dispatch ends; a native event kept past that
//     reads the made event's defaults and never reaches freed memory, and a
//     slot reused since is told apart by its generation.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/value.h"

namespace zef::event {

// Header bit 12; the collector marks word 2 as a block when it is set.
constexpr uint32_t FLAG_MADE = 1u << 12;

// The flags word (event-flag-bits).
constexpr uint32_t KEY_IS_CODE = 0x00000001;  // the key is a console key code, not a character
constexpr uint32_t KEY_CHAR_MASK = 0x0000FFFF;  // a made event's key character
constexpr uint32_t AUX_DOWN = 0x00400000;
constexpr uint32_t ALT_DOWN = 0x00800000;
constexpr uint32_t MID_DOWN = 0x01000000;
constexpr uint32_t DOWN = 0x02000000;
constexpr uint32_t AWAY = 0x04000000;
constexpr uint32_t CONTROL = 0x10000000;
constexpr uint32_t SHIFT = 0x20000000;
constexpr uint32_t ALT = 0x40000000;
constexpr uint32_t COMMAND = 0x80000000;

// The event type ids that the C++ side names (event-type-id).
constexpr uint32_t TYPE_ID_WHEEL = 11;
constexpr uint32_t TYPE_ID_KEY = 13;
constexpr uint32_t TYPE_ID_COUNT = 39;

// ---- the cell ----

inline bool made_q(const cell* e) { return (e->header & FLAG_MADE) != 0; }
inline uint32_t type_id(const cell* e) {
    ZEF_VALUE_CHECK(e, type_bit(TYPE_EVENT));
    return e->data1;
}
inline void set_type_id(cell* e, uint32_t id) {
    ZEF_VALUE_CHECK(e, type_bit(TYPE_EVENT));
    e->data1 = id;
}
inline uint32_t flags_word(const cell* e) {
    ZEF_VALUE_CHECK(e, type_bit(TYPE_EVENT));
    return e->data3;
}
// A made event's extra block, 0 when it has none.
inline node extra_block(const cell* e) {
    ZEF_VALUE_CHECK(e, type_bit(TYPE_EVENT));
    return made_q(e) ? e->data2 : 0;
}
// A native event's record handle, 0 for a made event.
inline uint32_t record_handle(const cell* e) {
    ZEF_VALUE_CHECK(e, type_bit(TYPE_EVENT));
    return made_q(e) ? 0 : e->data2;
}

// ---- the backend's event table ----

// The terminal backend's widget record; the event code only hands it back
// to the backend, which finds the face the widget holds.
struct tui_widget;

// A native event record (`tui-event`): every field zero when it is taken.
struct tui_event {
    tui_widget* target;  // the widget the event is delivered to
    float x;             // pointer column relative to the target's top-left corner
    float y;             // pointer row
    int32_t key;         // key events: a code point, or a console key code with KEY_IS_CODE;
                         // select and change: the widget's value; read as `picked`
    float wheel;         // wheel events: +1.0 up, -1.0 down
};

// Takes a free record, zeroed, and answers its handle; 0 when every
// record is in use (the caller then drops the input it was routing).
uint32_t take_record();
// The live record of the handle, null once it is freed. The address holds
// until the record is freed: the table never moves.
tui_event* record(uint32_t handle);
// Ends the record's life; every event naming it reads defaults from then on.
void free_record(uint32_t handle);

// A record for the time of one dispatch: taken when made, freed on every
// way out of the dispatch, an error's unwinding included.
class dispatch_record {
public:
    dispatch_record() : handle_(take_record()) {}
    ~dispatch_record() { free_record(handle_); }
    dispatch_record(const dispatch_record&) = delete;
    dispatch_record& operator=(const dispatch_record&) = delete;
    // 0 and a null record when the table was full.
    uint32_t handle() const { return handle_; }
    tui_event* get() const { return record(handle_); }

private:
    uint32_t handle_;
};

// What the backend installs: the face cell a widget holds (null for none),
// and the operating system's send, which answers whether the event went.
struct backend_hooks {
    const cell* (*widget_face)(const tui_widget* widget) = nullptr;
    bool (*send)(const cell* event, bool queued) = nullptr;
};
extern backend_hooks hooks;

// A native event for the record, without the made flag.
cell* make_native_at(cell* c, uint32_t type_id, uint32_t handle, uint32_t flags);
// Pushes a copy of the event as an argument.
cell* push(const cell* e);

// `send-event-os`: hands the event to the backend; false when there is no
// backend to take it.
bool send_os(const cell* e, bool queued);

// `event/init-type`: registers the datatype with its actions, makes the
// words it answers and the shared flags block (a collector root). Runs with
// the start-up flag set, so that its words stay in the root block.
void init_type();

}  // namespace zef::event
