// The start-up sequence: runs on the runtime thread and never returns; the
// process ends through the runtime's exit routine.
#pragma once

namespace zef::boot {

[[noreturn]] int entry();

}  // namespace zef::boot
