/*
 * Hands the arguments to the platform layer, then runs boot on a large stack.
 */
#include "boot/entry.h"
#include "runtime/os/process.h"

int main(int argc, char** argv) {
    zef::platform::startup(argc, argv);
    return zef::platform::run_on_large_stack(zef::boot::entry);
}
