/*
 * Recurses deeply on the stack run_on_large_stack provides, and raises fatal signals in child
 * processes to check the exit code, 1 for SIGSEGV and 13 for SIGFPE, and that exit hooks still
 * run.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include "runtime/os/process.h"

using namespace zef;

namespace {

// Deep enough to overrun an ordinary 8 MiB thread stack many times over.
int depth(int n) {
    // At 512 bytes or more a level, 200000 levels need about 100 MB. The bottom level yields 0 and
    // each level above adds 1, so depth(n) returns n.
    volatile char frame[512];
    frame[0] = char(n);
    return n == 0 ? frame[0] : depth(n - 1) + 1;
}

int deep_body() { return depth(200000) == 200000 ? 7 : 0; }

}  // namespace

TEST(process_test, the_runtime_thread_has_room_for_deep_native_recursion) {
    EXPECT_EQ(platform::run_on_large_stack(deep_body), 7);
}

TEST(process_death_test, fatal_signals_end_with_the_runtime_error_number) {
    char* argv[] = {nullptr};
    EXPECT_EXIT(
        {
            platform::startup(0, argv);
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            platform::startup(0, argv);
            raise(SIGFPE);
        },
        ::testing::ExitedWithCode(13), "");
}

TEST(process_death_test, exit_hooks_run_on_a_fatal_exit) {
    EXPECT_EXIT(
        {
            char* argv[] = {nullptr};
            platform::startup(0, argv);
            platform::on_exit([] { fprintf(stderr, "restored\n"); });
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "restored");
}
