// Reading an event's fields against reading an object's: 1,000,000 reads
// of `e/type` and of `e/flags` against as many of `o/type` and `o/flags`,
// in one process after the whole start-up, best of seven; the ratio is
// the event's time over the object's (target at most 1.5). Then what the
// flags reads allocate, with the collector held off: the series made (the
// nodes taken) and the bytes of series frames taken beyond those of the
// same loop over an object field (target 0 and 0).
//
//   bench_event_fields
#include <chrono>
#include <cstdio>
#include <cstring>

#include "bench/booted_code.h"
#include "bench/same_cpu.h"
#include "boot/entry.h"
#include "runtime/base/memory.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/stack.h"
#include "runtime/eval/interpreter.h"
#include "runtime/lexer/lexer.h"

namespace {

using namespace zef;
using bench::best_ms;
using bench::evaluate;
using bench::lexed;

constexpr double TARGET = 1.5;

struct taken {
    int64_t nodes;
    int64_t bytes;
};

taken in_use() {
    taken t{0, 0};
    for (memory::node_frame* f = memory::mem.first_node_frame; f; f = f->next) t.nodes += f->in_use;
    for (memory::series_frame* f = memory::mem.first_series_frame; f; f = f->next)
        t.bytes += f->free - f->data_start();
    return t;
}

// What one evaluation of the code takes, the collector off meanwhile.
taken allocated_by(cell* code) {
    bool active = collector::gc.active;
    collector::gc.active = false;
    taken before = in_use();
    evaluate(code);
    taken after = in_use();
    collector::gc.active = active;
    return taken{after.nodes - before.nodes, after.bytes - before.bytes};
}

}  // namespace

int main() {
    bench::start_booted();
    evaluate(lexed("e: make event! [type: 'key key: #\"a\" flags: [shift control]]"
                   " o: make object! [type: 'key flags: [control shift]]"));
    struct pair_of_runs {
        const char* name;
        cell* event_code;
        cell* object_code;
    };
    const pair_of_runs runs[] = {
        {"type", lexed("loop 1000000 [e/type]"), lexed("loop 1000000 [o/type]")},
        {"flags", lexed("loop 1000000 [e/flags]"), lexed("loop 1000000 [o/flags]")},
    };
    double event_total = 0, object_total = 0;
    for (const pair_of_runs& r : runs) {
        double ev = best_ms(r.event_code), ob = best_ms(r.object_code);
        event_total += ev;
        object_total += ob;
        std::printf("1e6 reads of e/%-6s %8.2f ms   o/%-6s %8.2f ms   ratio %.2f\n", r.name, ev,
                    r.name, ob, ev / ob);
    }
    double ratio = event_total / object_total;
    std::printf("event / object, both fields: %.2f (target at most %.1f: %s)\n", ratio, TARGET,
                ratio <= TARGET ? "met" : "not met");

    taken flags = allocated_by(runs[1].event_code);
    taken field = allocated_by(runs[1].object_code);
    std::printf("allocations added by 1e6 flags reads: %lld series, %lld bytes (target 0: %s)\n",
                static_cast<long long>(flags.nodes - field.nodes),
                static_cast<long long>(flags.bytes - field.bytes),
                flags.nodes == field.nodes && flags.bytes == field.bytes ? "met" : "not met");
    return 0;
}
