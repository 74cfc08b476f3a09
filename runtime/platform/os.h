// The platform's view of the system as values: the command line, the
// description of the system, and the start of the platform services. (The
// clock, pauses, environment and current directory, virtual memory and
// files are the OS layer's, in runtime/os/.)
#pragma once

#include <string>

#include "runtime/base/cell.h"

namespace zef::platform {

// Starts the platform services, once, before the memory manager: console
// output, and the HTTP service that url! reads and writes go through.
// Graphics, COM and a cryptographic provider have no start-up here
// (getrandom and libcrypto need none).
void init();

// Pushes a new string! holding the command line: the arguments joined with
// spaces, an argument that holds white space or a double quote written in
// double quotes.
void command_line();
// The text command_line pushes, for the given arguments.
std::string join_command_line(int argc, const char* const* argv);

// Fills the cell with the description of the system from uname(2): an
// object! of `name` ("Linux" and the kernel release), `arch` (x86-32, ARM,
// IA-64, x86-64, ARM64 or Unknown), `version` (a tuple of the release's
// first three numbers) and `build` (the release's fourth number, or 0).
void os_info(cell* result);

}  // namespace zef::platform
