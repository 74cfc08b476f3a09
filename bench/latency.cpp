// A shown window over a pseudo-terminal: how long a key takes to show in a
// frame, against the frame period (33 ms) as the peer, and the processor
// time an idle shown window uses. A key's actor writes a fresh text into
// the window; the time runs from the key's write to the first output that
// holds that text. Keys go out at uneven moments, so they meet the frame
// at every phase; the median is printed in frame periods. A pass reads,
// renders, then decodes, so a key is drawn in the pass after the one that
// decoded it: about 1.5 periods on average, at most 2.
//
//   bench_latency [path/to/zef]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/zef_path.h"

namespace {

constexpr double FRAME_MS = 33.0;
constexpr int KEYS = 60;
constexpr int IDLE_MS = 3000;

const char* SCRIPT = R"(Zef []
n: 0
view make face! [
    type: 'window size: 20x3
    pane: reduce [t: make face! [type: 'text offset: 1x1 size: 18x1 text: "ready"]]
    actors: object [on-key: func [face event] [
        either event/key = #"q" [unview] [n: n + 1 t/text: rejoin ["key-" n "-seen"]]
    ]]
]
)";

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

// Reads what the child wrote until `text` shows or the time is up; the
// terminal's cursor reports are answered so that the inline area stays put.
bool read_until(int fd, std::string& seen, const std::string& text, int timeout_ms) {
    auto start = clock_type::now();
    while (seen.find(text) == std::string::npos) {
        double left = timeout_ms - ms_since(start);
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left) + 1) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, size_t(n));
        for (size_t at; (at = seen.find("\x1b[6n")) != std::string::npos;) {
            seen.erase(at, 4);
            ssize_t ignored = write(fd, "\x1b[1;1R", 6);
            (void)ignored;
        }
    }
    return true;
}

// User and system time of the process, in clock ticks.
long cpu_ticks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; i++) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
    std::string zef = argc > 1 ? argv[1] : zef::bench::default_zef();
    char script_path[] = "/tmp/zef-latency-XXXXXX";
    int script_fd = mkstemp(script_path);
    if (script_fd < 0) return 1;
    ssize_t written = write(script_fd, SCRIPT, std::strlen(SCRIPT));
    close(script_fd);
    if (written < 0) return 1;

    winsize size{24, 80, 0, 0};
    int fd;
    pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
    if (pid < 0) return 1;
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        execl(zef.c_str(), zef.c_str(), script_path, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    if (!read_until(fd, seen, "ready", 10000)) {
        std::fprintf(stderr, "the window did not show\n");
        kill(pid, SIGKILL);
        return 1;
    }

    // Idle: the window shown, nothing typed.
    usleep(500 * 1000);
    long ticks_before = cpu_ticks(pid);
    auto idle_start = clock_type::now();
    usleep(IDLE_MS * 1000);
    double idle_wall = ms_since(idle_start);
    long ticks = cpu_ticks(pid) - ticks_before;
    double idle_cpu = 100.0 * (double(ticks) * 1000.0 / double(sysconf(_SC_CLK_TCK))) / idle_wall;

    std::mt19937 random(44);
    std::uniform_int_distribution<int> pause_ms(40, 110);
    std::vector<double> latencies;
    for (int i = 1; i <= KEYS; i++) {
        usleep(useconds_t(pause_ms(random)) * 1000);
        seen.clear();
        auto sent = clock_type::now();
        if (write(fd, "k", 1) != 1) break;
        if (!read_until(fd, seen, "key-" + std::to_string(i) + "-seen", 5000)) break;
        latencies.push_back(ms_since(sent));
    }
    ssize_t ignored = write(fd, "q", 1);
    (void)ignored;
    int status;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; i++) usleep(20 * 1000);
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    unlink(script_path);
    if (latencies.empty()) {
        std::fprintf(stderr, "no key was shown\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    double median = latencies[latencies.size() / 2];
    std::printf("key to frame: median %.1f ms over %zu keys (max %.1f ms), the frame period %.0f ms\n", median,
                latencies.size(), latencies.back(), FRAME_MS);
    std::printf("ratio (median latency / frame period): %.2f\n", median / FRAME_MS);
    std::printf("idle CPU of a shown window: %.2f%% over %.1f s\n", idle_cpu, idle_wall / 1000.0);
    return 0;
}
