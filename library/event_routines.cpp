// The routines of event!: `event?`, which the event functions test their
// argument with, and `send-event-os`, through which `send-event` hands
// its events to the backend. Both take their checked arguments in their
// frame and answer a logic!.
#include "library/routines.h"

#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/event.h"

namespace zef::library {

namespace {

using routine::machine_value;

machine_value logic_answer(bool b) {
    machine_value r;
    r.i = b ? 1 : 0;
    return r;
}

machine_value event_q(const machine_value*) { return logic_answer(type_of(stack::arg(0)) == TYPE_EVENT); }

machine_value send_event_os(const machine_value*) {
    return logic_answer(event::send_os(stack::arg(0), truthy(stack::arg(1))));
}

const routine_def EVENT_ROUTINES[] = {
    {"event?", event_q},
    {"send-event-os", send_event_os},
};

}  // namespace

routine_table event_routines() {
    return {EVENT_ROUTINES, uint32_t(sizeof EVENT_ROUTINES / sizeof EVENT_ROUTINES[0]), false};
}

}  // namespace zef::library
