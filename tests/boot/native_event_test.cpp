// Native events, which only the backend makes: read through paths and pick
// while their record lives, and after it is freed (and its slot taken
// again), when they read the defaults of a made event. Run under the
// sanitizers, this shows that a kept event never reads a record that is
// gone.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "runtime/datatypes/objects/event.h"
#include "tests/boot/boot_support.h"

namespace zef {
namespace {

using test_support::run;

// Sets `e` to a native event of the type, the flags and a fresh record,
// and answers the record's handle.
uint32_t native_event(uint32_t type_id, uint32_t flags) {
    uint32_t h = event::take_record();
    EXPECT_NE(h, 0u);
    cell e;
    event::make_native_at(&e, type_id, h, flags);
    *test_support::global_value("e") = e;
    return h;
}

const cell* the_face = nullptr;
const cell* face_of(const event::tui_widget*) { return the_face; }

// Any address will do: the event code hands the widget back to the hook.
event::tui_widget* const WIDGET = reinterpret_cast<event::tui_widget*>(&the_face);

struct field_case {
    const char* code;
    const char* live;   // while the record lives
    const char* freed;  // once it is freed
};

TEST(native_event, reads_its_record_and_then_the_defaults) {
    run("face: make object! [name: \"f\"]");
    the_face = test_support::global_value("face");
    event::hooks.widget_face = face_of;

    uint32_t h = native_event(event::TYPE_ID_KEY, event::KEY_IS_CODE | event::SHIFT);
    event::tui_event* r = event::record(h);
    ASSERT_NE(r, nullptr);
    *r = event::tui_event{WIDGET, 3.75f, -2.5f, -28, 0.0f};
    const field_case cases[] = {
        {"e/type", "key", "key"},
        {"e/face/name", "\"f\"", "error script/bad-path-type"},
        {"e/face", "make object! [\n    name: \"f\"\n]", "none"},
        {"e/window", "none", "none"},
        {"e/offset", "3x-2", "0x0"},
        {"e/key", "page-up", "none"},
        {"e/picked", "-28", "0"},
        {"e/flags", "[shift]", "[shift]"},
        {"e/shift?", "true", "true"},
        {"pick e 6", "-28", "0"},
        {"pick e 'key", "page-up", "none"},
        {"e/orientation", "none", "none"},
    };
    for (const field_case& c : cases) EXPECT_EQ(run(c.code), c.live) << c.code;

    run("kept: e");
    event::free_record(h);
    EXPECT_EQ(event::record(h), nullptr);
    for (const field_case& c : cases) EXPECT_EQ(run(c.code), c.freed) << c.code;
    EXPECT_EQ(run("kept/picked"), "0");
    event::free_record(h);  // a second free changes nothing
    event::hooks.widget_face = nullptr;
}

// The other codes and the key and picked fields by event kind.
TEST(native_event, keys_wheel_and_type_ids) {
    struct key_case {
        uint32_t type_id;
        uint32_t flags;
        int32_t key;
        float wheel;
        const char* code;
        const char* expected;
    };
    const key_case cases[] = {
        {event::TYPE_ID_KEY, event::SHIFT, 9, 0, "reduce [e/key e/shift?]", "[#\"^-\" true]"},
        {event::TYPE_ID_KEY, 0, 0xE9, 0, "reduce [type? e/key to integer! e/key]", "[char! 233]"},
        {event::TYPE_ID_KEY, event::KEY_IS_CODE, -20, 0, "e/key", "up"},
        {event::TYPE_ID_KEY, event::KEY_IS_CODE, -42, 0, "e/key", "F12"},
        {event::TYPE_ID_KEY, event::KEY_IS_CODE, -30, 0, "e/key", "none"},
        {event::TYPE_ID_KEY, event::KEY_IS_CODE, -43, 0, "e/key", "none"},
        {event::TYPE_ID_KEY, event::KEY_IS_CODE, 65, 0, "e/key", "none"},
        {event::TYPE_ID_KEY, 0, -5, 0, "e/key", "none"},
        {event::TYPE_ID_KEY, 0, 0x110000, 0, "e/key", "none"},
        {event::TYPE_ID_WHEEL, 0, 5, -1.0f, "e/picked", "-1.0"},
        {event::TYPE_ID_WHEEL, 0, 5, 1.0f, "pick e 'picked", "1.0"},
        {25, 0, 3, 0, "reduce [e/type e/picked]", "[select 3]"},
        {0, 0, 0, 0, "e/type", "none"},
        {200, 0, 0, 0, "pick e 1", "none"},
        {9, 0, 0, 0, "e/face", "none"},  // no backend hook
    };
    for (const key_case& c : cases) {
        uint32_t h = native_event(c.type_id, c.flags);
        event::record(h)->key = c.key;
        event::record(h)->wheel = c.wheel;
        EXPECT_EQ(run(c.code), c.expected) << c.code;
        event::free_record(h);
    }
}

// A dispatch's record ends with its scope, however the scope is left.
TEST(native_event, a_dispatch_record_ends_with_its_scope) {
    uint32_t kept = 0;
    {
        event::dispatch_record d;
        ASSERT_NE(d.get(), nullptr);
        kept = d.handle();
    }
    EXPECT_EQ(event::record(kept), nullptr);
    try {
        event::dispatch_record d;
        kept = d.handle();
        d.get()->key = 'q';
        cell e;
        *test_support::global_value("e") = *event::make_native_at(&e, event::TYPE_ID_KEY, kept, 0);
        EXPECT_EQ(run("kept: e e/key"), "#\"q\"");
        throw 1;  // left as an error unwinds it
    } catch (int) {
    }
    EXPECT_EQ(event::record(kept), nullptr);
    EXPECT_EQ(run("kept/key"), "none");
}

// Coordinates go toward zero; one that no pair holds reads 0.
TEST(native_event, offsets) {
    struct offset_case {
        float x, y;
        const char* expected;
    };
    const offset_case cases[] = {
        {-7.99f, 12.5f, "-7x12"},
        {-0.9f, 0.9f, "0x0"},
        {1e10f, std::numeric_limits<float>::quiet_NaN(), "0x0"},
        {-std::numeric_limits<float>::infinity(), 2147483520.0f, "0x2147483520"},
    };
    for (const offset_case& c : cases) {
        uint32_t h = native_event(event::TYPE_ID_KEY, 0);
        event::record(h)->x = c.x;
        event::record(h)->y = c.y;
        EXPECT_EQ(run("e/offset"), c.expected) << c.x << " " << c.y;
        event::free_record(h);
    }
}

// A slot taken again holds a new generation: an event kept from its first
// use reads defaults, not the new record.
TEST(native_event, a_reused_slot_is_not_the_old_record) {
    uint32_t old = native_event(event::TYPE_ID_KEY, 0);
    event::record(old)->key = 'a';
    run("kept: e");
    event::free_record(old);
    std::vector<uint32_t> taken;
    for (uint32_t h; (h = event::take_record()) != 0;) {
        event::record(h)->key = 'z';
        taken.push_back(h);
    }
    EXPECT_EQ(taken.size(), 256u);  // every slot, the old one's too
    EXPECT_EQ(run("kept/key"), "none");
    EXPECT_EQ(event::record(old), nullptr);
    for (uint32_t h : taken) event::free_record(h);
    EXPECT_NE(event::take_record(), 0u);
}

// Event values are not series, so the collector never takes a native
// event's record handle for a node: a collection with such events kept
// leaves them as they were.
TEST(native_event, survives_a_collection) {
    uint32_t h = native_event(event::TYPE_ID_KEY, event::KEY_IS_CODE);
    event::record(h)->key = -25;
    run("kept: reduce [e make event! [type: 'up offset: 1x2]]");
    run("recycle");
    EXPECT_EQ(run("reduce [kept/1/key kept/2/offset kept/2/type]"), "[home 1x2 up]");
    event::free_record(h);
}

}  // namespace
}  // namespace zef
