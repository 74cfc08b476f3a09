#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/fire.h"
#include "runtime/platform/console.h"
#include "runtime/platform/process.h"

namespace zef {

// The one exit routine of the low-level runtime. The address is shown by
// its low 32 bits, the width the report has always had.
void runtime_error(int number, const char* message, uintptr_t address) {
    platform::run_exit_hooks();
    if (number != 0) {
        char text[256];
        int n = std::snprintf(text, sizeof text, "\n*** Runtime Error %d: %s\n*** at: %08Xh\n", number,
                              message, unsigned(address & 0xFFFFFFFFu));
        platform::write_stdout(text, size_t(n));
    }
    std::fflush(stdout);
    std::_Exit(number);
}

void stop_with_report(const char* report) {
    platform::write_stdout(report, std::strlen(report));
    runtime_error(0, "");
}

}  // namespace zef
