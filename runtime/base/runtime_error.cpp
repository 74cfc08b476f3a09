#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/os/console.h"
#include "runtime/os/process.h"

namespace zef {

// The one exit routine of the low-level runtime, the OS layer's, which the
// fatal signals take too.
void runtime_error(int number, const char* message, uintptr_t address) {
    platform::fatal_exit(number, message, address);
}

void stop_with_report(const char* report) {
    platform::write_stdout(report, std::strlen(report));
    runtime_error(0, "");
}

}  // namespace zef
