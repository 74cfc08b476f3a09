// Keeps a benchmark and the programs it starts on the processor it began
// on: the machines this runs on have processors of unequal speed, and a
// ratio is only fair when both sides of it ran on the same one.
#pragma once

#include <sched.h>

namespace zef::bench {

inline void stay_on_this_cpu() {
    int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);  // children inherit it
}

}  // namespace zef::bench
