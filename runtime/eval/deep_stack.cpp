#include "runtime/eval/deep_stack.h"

#include <pthread.h>

#include "runtime/fire.h"

namespace zef::deep_stack {

namespace {

struct job {
    void (*fn)(void*);
    void* arg;
};

void* trampoline(void* p) {
    job* j = static_cast<job*>(p);
    j->fn(j->arg);
    return nullptr;
}

}  // namespace

// A thread that cannot be made leaves the runtime without its stack: that
// is the out-of-memory failure of start-up.
void run(void (*fn)(void*), void* arg) {
    job j{fn, arg};
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, STACK_BYTES) != 0 ||
        pthread_create(&thread, &attr, trampoline, &j) != 0)
        runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
}

}  // namespace zef::deep_stack
