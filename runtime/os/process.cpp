#include "runtime/os/process.h"

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>

#include <cfenv>
#include <initializer_list>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/os/console.h"

namespace zef::platform {

thread_record record{0, nullptr};

namespace {

constexpr int MAX_EXIT_HOOKS = 8;
void (*exit_hooks[MAX_EXIT_HOOKS])();
int exit_hook_count = 0;

// The fatal-error numbers of the faults the handlers report.
constexpr int RUNTIME_ACCESS_VIOLATION = 1;
constexpr int RUNTIME_DIVIDE_BY_ZERO = 13;
constexpr int RUNTIME_ILLEGAL_INSTRUCTION = 1;

void fatal_signal(int signal, siginfo_t* info, void*) {
    int number = RUNTIME_ACCESS_VIOLATION;
    const char* message = "access violation";
    if (signal == SIGFPE) {
        number = RUNTIME_DIVIDE_BY_ZERO;
        message = "integer divide by zero";
    } else if (signal == SIGILL) {
        number = RUNTIME_ILLEGAL_INSTRUCTION;
        message = "illegal instruction";
    }
    fatal_exit(number, message, reinterpret_cast<uintptr_t>(info->si_addr));
}

void install_fatal_handlers() {
    // The handlers run on a stack of their own: a fault from an exhausted
    // stack must still be reported. A thread that has one already (a
    // sanitizer's) keeps it.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        constexpr size_t size = 64 * 1024;
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            stack_t ss{};
            ss.ss_sp = memory;
            ss.ss_size = size;
            sigaltstack(&ss, nullptr);
        }
    }

    struct sigaction sa{};
    sa.sa_sigaction = fatal_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(s, &sa, nullptr);

    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

struct thread_job {
    int (*body)();
    int status;
};

void* thread_main(void* p) {
    auto* job = static_cast<thread_job*>(p);
    install_fatal_handlers();  // the alternate stack is per thread
    job->status = job->body();
    return nullptr;
}

}  // namespace

void startup(int argc, char** argv) {
    record.argc = argc;
    record.argv = argv;
    // Every float operation of the runtime assumes rounding to nearest with
    // all exceptions masked.
    std::fesetround(FE_TONEAREST);
    std::fenv_t env;
    std::feholdexcept(&env);
    // One thread allocates: a heap arena of its own for the runtime thread
    // would only take address space (64 MB of it) that a capped process
    // needs for its values.
    mallopt(M_ARENA_MAX, 1);
    install_fatal_handlers();
}

namespace {

// A stack of `bytes` for the thread, false when the system refuses one
// that large (a cap on address space).
bool start_thread(pthread_t& thread, thread_job& job, size_t bytes) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    bool started = pthread_attr_setstacksize(&attr, bytes) == 0 &&
                   pthread_create(&thread, &attr, thread_main, &job) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

}  // namespace

int run_on_large_stack(int (*body)()) {
    thread_job job{body, 0};
    pthread_t thread;
    // Under a cap on address space a smaller stack still holds far more
    // than the language's stacks let C++ code nest.
    size_t bytes = RUNTIME_STACK_BYTES;
    while (!start_thread(thread, job, bytes)) {
        bytes /= 4;
        // Without the big thread the runtime still works; only very deep
        // recursion of C++ code reaches the guard page sooner.
        if (bytes < SMALLEST_RUNTIME_STACK_BYTES) return body();
    }
    // The signals that the runtime handles (Ctrl-C, a resize, the ending
    // ones) go to its thread: there they interrupt the wait it is in, and
    // the flags they set are the runtime thread's own.
    sigset_t handled;
    sigemptyset(&handled);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH}) sigaddset(&handled, s);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    pthread_join(thread, nullptr);
    return job.status;
}

void on_exit(void (*hook)()) {
    if (exit_hook_count < MAX_EXIT_HOOKS) exit_hooks[exit_hook_count++] = hook;
}

void run_exit_hooks() {
    // Each hook runs once, even when a hook itself faults on the way out.
    while (exit_hook_count > 0) exit_hooks[--exit_hook_count]();
}

// The address is shown by its low 32 bits, the width the report has
// always had.
void fatal_exit(int number, const char* message, uintptr_t address) {
    run_exit_hooks();
    if (number != 0) {
        char text[256];
        int n = std::snprintf(text, sizeof text, "\n*** Runtime Error %d: %s\n*** at: %08Xh\n", number,
                              message, unsigned(address & 0xFFFFFFFFu));
        write_stdout(text, size_t(n));
    }
    std::fflush(stdout);
    std::_Exit(number);
}

}  // namespace zef::platform
