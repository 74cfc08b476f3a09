// Running the boot scripts' top-level statements in start-up order, and
// the launch that follows them.
#pragma once

namespace zef::boot {

void run_scripts();

// Runs the script named on the command line, or prints the banner; the
// console takes this over once it exists.
void launch();

}  // namespace zef::boot
