// stats and recycle: the memory manager's figures and the collector.
#pragma once

#include "runtime/base/cell.h"

namespace zef::natives {

// Prints the block of figures that stats/info gives: the library function
// show-memory-stats, installed by the start-up code that holds it.
using stats_printer = void (*)(cell* figures);
extern stats_printer show_memory_stats;

}  // namespace zef::natives
