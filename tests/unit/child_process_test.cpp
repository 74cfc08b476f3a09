/*
 * Runs real commands through launch_process and checks its result together with what the child
 * wrote. The result is the exit code when the call waits, a process id when it does not, and -1
 * when the launch fails. A stream is held in memory (DATA) or named by a path (FILE), and passing
 * one makes the call wait even without the wait option.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "runtime/os/child_process.h"

using namespace zef::platform;

namespace {

process_stream data(std::string bytes = "") {
    process_stream s;
    s.kind = process_stream::DATA;
    s.bytes = std::move(bytes);
    return s;
}

launch_options shell() {
    launch_options o;
    o.shell = true;
    return o;
}

}  // namespace

TEST(child_process_test, exit_codes_and_process_ids) {
    launch_options waiting;
    waiting.wait = true;
    EXPECT_EQ(launch_process("true", waiting, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(launch_process("false", waiting, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(launch_process("exit 3", shell(), nullptr, nullptr, nullptr) > 0, true);  // not waited: a pid
    launch_options shell_wait = shell();
    shell_wait.wait = true;
    EXPECT_EQ(launch_process("exit 3", shell_wait, nullptr, nullptr, nullptr), 3);
    EXPECT_EQ(launch_process("no-such-program-here", waiting, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(launch_process("", waiting, nullptr, nullptr, nullptr), -1);
}

TEST(child_process_test, output_and_error_are_collected_apart) {
    process_stream out = data(), err = data();
    int code = launch_process("echo out; echo err >&2; exit 2", shell(), nullptr, &out, &err);
    EXPECT_EQ(code, 2);  // a given stream forces the wait
    EXPECT_EQ(out.bytes, "out\n");
    EXPECT_EQ(err.bytes, "err\n");
}

TEST(child_process_test, without_a_shell_arguments_reach_the_program_as_they_are) {
    process_stream out = data();
    // The quotes group and then vanish, while $HOME and the backquotes stay text because no shell
    // expands them. printf repeats its format for each argument, so four arguments give four
    // pieces, each ending in a bar.
    launch_process("printf '%s|' \"a b\" 'c;d' $HOME `x`", {}, nullptr, &out, nullptr);
    EXPECT_EQ(out.bytes, "a b|c;d|$HOME|`x`|");
}

TEST(child_process_test, a_large_exchange_does_not_deadlock) {
    // The child echoes its input while it is still being fed: both pipes
    // fill unless they are serviced together.
    std::string input(4 << 20, 'x');
    process_stream in = data(input), out = data();
    EXPECT_EQ(launch_process("cat", {}, &in, &out, nullptr), 0);
    EXPECT_EQ(out.bytes.size(), input.size());
}

TEST(child_process_test, output_files_are_appended_to) {
    char path[] = "/tmp/zef-child-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "old\n", 4), 4);
    close(fd);
    process_stream out;
    out.kind = process_stream::FILE;
    out.path = path;
    // The stream makes the call wait, so the file is complete when it is read below.
    EXPECT_EQ(launch_process("echo new", {}, nullptr, &out, nullptr), 0);
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), "old\nnew\n");
    std::remove(path);

    process_stream missing;
    missing.kind = process_stream::FILE;
    missing.path = "/no/such/file";
    EXPECT_EQ(launch_process("cat", {}, &missing, nullptr, nullptr), -1);
}

TEST(child_process_test, command_splitting) {
    using v = std::vector<std::string>;
    EXPECT_EQ(split_command("  a  b\tc "), (v{"a", "b", "c"}));
    // Quoted text joins whatever touches it, so the first argument is a b c. A double quote inside
    // single quotes is plain text, and a backslash keeps the space after it.
    EXPECT_EQ(split_command("a\" b \"c 'd \"e' f\\ g"), (v{"a b c", "d \"e", "f g"}));
    // Empty quotes make one empty argument, unlike an empty command, which makes none.
    EXPECT_EQ(split_command("\"\""), (v{""}));
    EXPECT_EQ(split_command(""), v{});
}
