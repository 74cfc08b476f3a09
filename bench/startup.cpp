// Start-up time, from exec to exit, against `python3 -c pass` in the same
// run: zef on an empty script (target: at most 0.35 of python3) and a
// console session that only quits, "quit" piped in (target: at most 0.5).
// Each pair runs alternately 20 times, so that a busy spell of the machine
// falls on both alike; the best and the median of each are printed, with
// the instructions callgrind counts for one run of each beside them. The
// CPU time (user and system, which a busy machine inflates less than the
// wall clock) and the page faults of each run are printed too: filling
// fresh pages is about half of a start's system time.
//
//   bench_startup [path/to/zef]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "bench/zef_path.h"

extern char** environ;

namespace {

constexpr int RUNS = 20;

struct run {
    double wall;  // ms from spawn to the end of the wait
    double cpu;   // ms of user and system time
    long faults;  // minor and major page faults
};

// Runs the command with the text on its standard input and its output
// thrown away; wall < 0 when it cannot be started.
run run_once(const std::vector<std::string>& command, const char* input) {
    int in[2];
    if (pipe(in) != 0) return {-1, 0, 0};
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
        return {-1, 0, 0};
    }
    ssize_t ignored = write(in[1], input, std::strlen(input));
    (void)ignored;
    close(in[1]);
    int status;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {std::chrono::duration<double, std::milli>(end - start).count(),
            ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
}

struct timing {
    double best, median;
};

timing of(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

// Instructions of one run under callgrind, or -1 without valgrind.
double instructions(const std::vector<std::string>& command, const char* input) {
    std::string line = "printf '" + std::string(input) +
                       "' | valgrind --tool=callgrind --callgrind-out-file=/dev/null";
    for (const std::string& a : command) line += " '" + a + "'";
    line += " 2>&1 >/dev/null | sed -n 's/.*Collected : *//p'";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return -1;
    double n = -1;
    if (std::fscanf(pipe, "%lf", &n) != 1) n = -1;
    pclose(pipe);
    return n;
}

// One start against python3's, alternately; false when zef cannot run.
bool race(const char* what, const std::vector<std::string>& command, const char* input,
          double target) {
    const std::vector<std::string> python = {zef::bench::PYTHON, "-c", "pass"};
    std::vector<double> z, p, zc, pc, zf, pf;
    for (int i = 0; i < RUNS; i++) {
        run a = run_once(command, input), b = run_once(python, "");
        if (a.wall < 0 || b.wall < 0) return false;
        z.push_back(a.wall);
        p.push_back(b.wall);
        zc.push_back(a.cpu);
        pc.push_back(b.cpu);
        zf.push_back(double(a.faults));
        pf.push_back(double(b.faults));
    }
    timing zt = of(z), pt = of(p), zct = of(zc), pct = of(pc);
    double zi = instructions(command, input), pi = instructions(python, "");
    auto line = [](const char* name, timing wall, timing cpu, double faults, double ins) {
        std::printf("%-28s best %6.2f ms  median %6.2f ms  cpu %6.2f ms  %4.0f faults  %6.1f M instructions\n",
                    name, wall.best, wall.median, cpu.median, faults, ins / 1e6);
    };
    line(what, zt, zct, of(zf).median, zi);
    line("python3 -c pass", pt, pct, of(pf).median, pi);
    std::printf("%-28s best %.2f  median %.2f  cpu %.2f  instructions %.2f (target: at most %.2f)\n",
                "ratio zef / python3", zt.best / pt.best, zt.median / pt.median,
                zct.median / pct.median, zi / pi, target);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string zef = argc > 1 ? argv[1] : zef::bench::default_zef();
    char script[] = "/tmp/zef-bench-empty-XXXXXX.zef";
    int fd = mkstemps(script, 4);
    if (fd < 0 || write(fd, "Zef []\n", 7) != 7) return 1;
    close(fd);
    bool ran = race("zef on an empty script", {zef, script}, "", 0.35) &&
               race("zef console, quit piped in", {zef}, "quit\n", 0.5);
    unlink(script);
    if (!ran) {
        std::printf("cannot run %s\n", zef.c_str());
        return 1;
    }
    return 0;
}
