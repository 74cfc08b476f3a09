// Start-up time: from exec to the end of a session that only quits (`zef`
// with "quit" piped in), against `python3 -c pass` in the same run. Each is
// started many times; the median wall time is printed.
//
//   bench_startup [path/to/zef]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "bench/zef_path.h"

extern char** environ;

namespace {

constexpr int RUNS = 50;

// Runs the command with the text on its standard input and its output
// thrown away; the time from spawn to the end of its wait, in ms.
double run_once(const std::vector<std::string>& command, const char* input) {
    int in[2];
    if (pipe(in) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    if (failed) {
        close(in[1]);
        return -1;
    }
    ssize_t ignored = write(in[1], input, std::strlen(input));
    (void)ignored;
    close(in[1]);
    int status;
    waitpid(pid, &status, 0);
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median_ms(const std::vector<std::string>& command, const char* input) {
    std::vector<double> times;
    for (int i = 0; i < RUNS; i++) {
        double t = run_once(command, input);
        if (t < 0) return -1;
        times.push_back(t);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string zef = argc > 1 ? argv[1] : zef::bench::default_zef();
    double z = median_ms({zef}, "quit\n");
    double p = median_ms({zef::bench::PYTHON, "-c", "pass"}, "");
    if (z < 0) {
        std::printf("cannot run %s\n", zef.c_str());
        return 1;
    }
    std::printf("zef start-up to quit:  %.2f ms (median of %d)\n", z, RUNS);
    if (p > 0) {
        std::printf("python3 -c pass:       %.2f ms (median of %d)\n", p, RUNS);
        std::printf("ratio zef / python3:   %.2f\n", z / p);
    }
    return 0;
}
