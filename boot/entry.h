// The start-up sequence: runs on the runtime thread and never returns; the
// process ends through the runtime's exit routine.
#pragma once

namespace zef::boot {

[[noreturn]] int entry();

// The start-up up to the boot scripts run, for a process that uses the
// runtime without launching a script (the boot tests, the fuzz targets).
void start_runtime();

}  // namespace zef::boot
