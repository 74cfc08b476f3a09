// Ports whose actor is a handle!: the generic action lookup takes the
// actions from append on from the native table the handle names, and the
// others from port!'s own row. No scheme of the system registers a native
// actor, so only C++ can reach this.
#include <gtest/gtest.h>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/handle.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/objects/port.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/stack.h"
#include "tests/unit/eval_driver.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/mold_helpers.h"

using namespace zef;

namespace {

const cell NAME{TYPE_WORD, 0, 1, 0};

int32_t answer_seven(cell*) { return 7; }

// A table that serves length? and leaves every other action null.
int32_t native_actor_index() {
    static port::native_actor table{};
    static const int32_t index = [] {
        table[ACT_LENGTH_Q - port::FIRST_NATIVE_ACTION] =
            reinterpret_cast<datatype::entry_fn>(&answer_seven);
        return port::register_native_actor(table);
    }();
    return index;
}

class port_native_test : public test_support::eval_test {
protected:
    // A frame holding a port whose actor is the given value, then the
    // action's other arguments.
    cell* frame_with_port(const cell& actor) {
        stack::mark_native(&NAME);
        cell spec = test_support::load_source("spec: none scheme: 'native actor: none");
        cell* p = object::construct(&spec, nullptr, false);  // pushed: the frame's first cell
        cell_ops::set_type(p, TYPE_PORT);
        set_object_class(p, port::CLASS_ID);
        object::sync_context_copy(p);
        object::get_values(p)[2] = actor;
        return p;
    }
    static cell native_handle(int32_t index) {
        cell h;
        handle::make_at(&h, index, handle::NULL_KIND);
        return h;
    }
};

err raised_by(void (*entry)(const int32_t*)) {
    const int32_t refs[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    try {
        entry(refs);
    } catch (const unwind&) {
        return last_error.id;
    }
    return err(0);
}

TEST_F(port_native_test, an_entry_of_the_table_serves_its_action) {
    cell* p = frame_with_port(native_handle(native_actor_index()));
    const int32_t refs[1] = {-1};
    actions::length_q(refs);
    ASSERT_EQ(type_of(p), uint32_t(TYPE_INTEGER));
    EXPECT_EQ(cell_ops::get_int(p), 7);
}

TEST_F(port_native_test, a_null_entry_raises_no_port_action) {
    frame_with_port(native_handle(native_actor_index()));
    EXPECT_EQ(raised_by(actions::clear), err::access_no_port_action);
}

TEST_F(port_native_test, actions_below_append_keep_the_row_of_port) {
    cell* p = frame_with_port(native_handle(native_actor_index()));
    stack::push(none_value);
    // port! has no to: the table is not asked, so this is not no-port-action.
    EXPECT_EQ(raised_by(actions::to), err::script_expect_arg);
    EXPECT_EQ(actions::lookup<action_sig::mold>(TYPE_PORT, p, ACT_MOLD),
              datatype::implementation<action_sig::mold>(TYPE_PORT, ACT_MOLD));
    EXPECT_EQ(actions::lookup<action_sig::reflect>(TYPE_PORT, p, ACT_REFLECT),
              datatype::implementation<action_sig::reflect>(TYPE_OBJECT, ACT_REFLECT));
}

TEST_F(port_native_test, an_object_actor_takes_the_row_of_port) {
    cell actor;
    object::make_empty_at(&actor, 1);
    cell* p = frame_with_port(actor);
    EXPECT_EQ(actions::lookup<action_sig::one>(TYPE_PORT, p, ACT_CLEAR),
              datatype::implementation<action_sig::one>(TYPE_PORT, ACT_CLEAR));
}

TEST_F(port_native_test, a_handle_that_names_no_table_is_an_invalid_port) {
    for (int32_t index : {0, -1, 1000}) {
        frame_with_port(native_handle(index));
        EXPECT_EQ(raised_by(actions::clear), err::access_invalid_port) << index;
        test_support::reset_stacks();
    }
}

}  // namespace
