// Routines held by the system object: the collector's figures of
// system/state/GC, and the runtime switches that the bodies of
// system/state/interpreted?, system/options/float/on-change* and trace
// reach.
#include "library/routines.h"

#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/core/stack.h"
#include "runtime/base/value.h"
#include "runtime/eval/trace.h"

namespace zef::library {

namespace {

using routine::machine_value;

machine_value value_of(int32_t n) {
    machine_value r;
    r.i = n;
    return r;
}

machine_value gc_active_q(const machine_value*) { return value_of(collector::gc.active ? 1 : 0); }
machine_value series_cycles(const machine_value*) { return value_of(int32_t(collector::gc.cycles)); }
machine_value nodes_cycles(const machine_value*) {
    return value_of(int32_t(collector::gc.nodes_cycles));
}

// Called from the body of interpreted?: the frames of this routine and of
// that function are on top, and only the calls below them count.
machine_value interpreted_q(const machine_value*) {
    if (stack::frame_depth() < 2) return value_of(0);
    return value_of(stack::eval_q(stack::top_frame() - 1, false) ? 1 : 0);
}

machine_value float_pretty(const machine_value*) {
    float_::text.pretty_print_q = type_of(stack::arg(0)) == TYPE_LOGIC && logic_value(stack::arg(0)) != 0;
    machine_value r;
    r.c = stack::arguments();
    return r;
}

// Called from the body of trace with a logic!: pauses or resumes the
// delivery of events; it resumes only while a callback is installed.
machine_value trace_switch(const machine_value*) {
    bool on = type_of(stack::arg(0)) == TYPE_LOGIC && logic_value(stack::arg(0)) != 0;
    trace::tr.tracing = on && trace::tr.installed;
    machine_value r;
    r.c = stack::arguments();
    return r;
}

const routine_def SYSTEM_ROUTINES[] = {
    {"active?", gc_active_q},
    {"series-cycles", series_cycles},
    {"nodes-cycles", nodes_cycles},
    {"interpreted?", interpreted_q},
    {"float-pretty", float_pretty},
    {"trace-switch", trace_switch},
};

}  // namespace

routine_table system_routines() {
    return {SYSTEM_ROUTINES, uint32_t(sizeof SYSTEM_ROUTINES / sizeof SYSTEM_ROUTINES[0]), false};
}

}  // namespace zef::library
