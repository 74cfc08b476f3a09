// The process around the runtime: the command line, the fatal-signal
// handlers, the hooks that must run on every way out, and the large-stack
// thread the whole runtime runs on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zef::platform {

struct thread_record {
    int argc;
    char** argv;  // UTF-8 as the system hands it over, ending in a null pointer
};
extern thread_record record;

// Keeps the command line, ignores SIGPIPE and SIGXFSZ (a closed pipe or a
// file grown past its size limit is a write error, not a reason to die),
// keeps to one heap arena and turns SIGSEGV, SIGBUS, SIGFPE and SIGILL
// into the runtime's fatal-error report.
void startup(int argc, char** argv);

// Runs `body` on a thread with a stack large enough that the language's own
// call and argument stacks fill long before it does; the calling thread only
// waits, so the runtime still runs on one thread. Returns the status the
// body returned.
int run_on_large_stack(int (*body)());
// The stack asked for first, and the smallest of the smaller ones tried
// when the system refuses it.
constexpr size_t RUNTIME_STACK_BYTES = size_t(1) << 30;
constexpr size_t SMALLEST_RUNTIME_STACK_BYTES = size_t(16) << 20;

// Hooks that restore what the process changed outside itself (the terminal)
// run on every exit path, fatal ones included. At most a handful exist.
void on_exit(void (*hook)());
void run_exit_hooks();

// The one way out on a fatal error, signals and the runtime's own alike:
// runs the exit hooks, prints the "*** Runtime Error" report unless the
// number is 0, and ends the process with the number as its status.
[[noreturn]] void fatal_exit(int number, const char* message, uintptr_t address);

}  // namespace zef::platform
