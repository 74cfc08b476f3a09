// wait and now.
#pragma once

namespace zef::natives {

// One non-blocking pass of the terminal interface's event loop (pending
// input and timers), installed by the interface when it starts; until then
// wait only sleeps.
using event_pass = void (*)();
extern event_pass gui_wait_pass;

}  // namespace zef::natives
