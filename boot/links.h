// What the runtime reaches of the boot code's objects once they exist: the
// fixed class ids of the system object's parts, and the objects that the
// runtime's components read directly (the state for error stack traces,
// the lexer's exit states, the float printer's start mode); and what the
// runtime does itself between two scripts (the event! registration).
#pragma once

namespace zef::boot {

// Called after each boot script has run, with the script's name.
void after_script(const char* name);

}  // namespace zef::boot
