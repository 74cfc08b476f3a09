#include "boot/entry.h"

#include <cstdint>
#include <cstdlib>

#include "boot/loader.h"
#include "boot/run.h"
#include "runtime/base/fire.h"
#include "runtime/base/init.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/objects/native.h"

namespace zef::boot {

namespace {

// The test suite provokes a fault inside the running runtime through this
// variable, to see the fatal-error report that ends the process; the
// address, in the never-mapped first page, is read through a volatile so
// that the fault is a real one.
void test_hooks() {
    const char* fault = std::getenv("ZEF_TEST_FAULT");
    if (!fault || !*fault) return;
    volatile uintptr_t address = 8;
    *reinterpret_cast<volatile int*>(address) = 1;
}

}  // namespace

// The start-up sequence, one step after the other. The low-level start-up
// (signals, the floating-point mode, the command line, the large stack)
// ran in main before this thread began; the start values of the runtime's
// globals are the components' own static data.
void start_runtime() {
    runtime::init();

    // The boot image: the datatype words, then every word and literal of
    // the boot scripts, made while the start-up flag keeps them in the
    // root block.
    load_scripts();

    collector::gc.active = true;
    runtime::rt.start_up = false;

    run_scripts();
}

int entry() {
    start_runtime();
    native::settle_startup_values();
    test_hooks();
    collector::boot_done();
    launch();
    runtime_error(0, "");
}

}  // namespace zef::boot
