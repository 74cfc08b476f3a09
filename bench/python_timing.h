// What the benchmarks that race python3 share: the best of a few timed
// runs, and python3 timing the same work on the same bytes, inside Python
// so that its start-up is not counted.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/peers.h"

namespace zef::bench {

// The best of `runs` timings in seconds, so that a busy machine disturbs a
// ratio less.
template <typename F>
double best_of(int runs, F f) {
    using clock_type = std::chrono::steady_clock;
    double best = 1e300;
    for (int i = 0; i < runs; i++) {
        auto start = clock_type::now();
        f();
        best = std::min(best, std::chrono::duration<double>(clock_type::now() - start).count());
    }
    return best;
}

// Writes each buffer to a file of its own, runs the Python program with
// their paths as sys.argv[1..], and reads `count` numbers from what it
// prints; empty when python3 cannot be run or prints fewer.
inline std::vector<double> python_timings(const std::string& program,
                                          const std::vector<const std::vector<uint8_t>*>& inputs,
                                          size_t count) {
    std::vector<std::string> paths;
    std::string command = std::string(PYTHON) + " -c \"" + program + "\"";
    for (const std::vector<uint8_t>* bytes : inputs) {
        char path[] = "/tmp/zef-bench-python-XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) break;
        FILE* f = fdopen(fd, "wb");
        std::fwrite(bytes->data(), 1, bytes->size(), f);
        std::fclose(f);
        paths.push_back(path);
        command += std::string(" ") + path;
    }
    std::vector<double> seconds;
    FILE* p = paths.size() == inputs.size() ? popen(command.c_str(), "r") : nullptr;
    if (p) {
        double v;
        while (seconds.size() < count && std::fscanf(p, "%lf", &v) == 1) seconds.push_back(v);
        pclose(p);
    }
    for (const std::string& path : paths) std::remove(path.c_str());
    if (seconds.size() < count) seconds.clear();
    return seconds;
}

// The Python side's own best-of helper, for the programs above.
constexpr const char* PYTHON_BEST =
    "import sys, time\n"
    "def best(f):\n"
    "    b = 1e300\n"
    "    for run in range(3):\n"
    "        start = time.perf_counter()\n"
    "        f()\n"
    "        b = min(b, time.perf_counter() - start)\n"
    "    return b\n";

}  // namespace zef::bench
