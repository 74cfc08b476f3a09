// remove-each over a million integers against python3's filtering list
// comprehension over the same list, in the same run: each program builds
// the list of 1 to 1,000,000, then times its filter alone, the best of five,
// on a fresh copy each time. Both print the length left (500,000), which
// must agree; the figure is the ratio of the two times.
//
//   bench_remove_each [path/to/zef]
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/peers.h"
#include "bench/same_cpu.h"
#include "bench/script_runs.h"
#include "bench/zef_path.h"

namespace {

using zef::bench::write_temp;

const char ZEF_PROGRAM[] =
    "Zef []\n"
    "c: make block! 1000000 repeat i 1000000 [append c i]\n"
    "best: none\n"
    "loop 5 [\n"
    "    d: copy c\n"
    "    t: now/precise\n"
    "    remove-each x d [odd? x]\n"
    "    ms: 1000 * to float! difference now/precise t\n"
    "    if any [none? best ms < best] [best: ms]\n"
    "]\n"
    "print [length? d best]\n";

const char PYTHON_PROGRAM[] =
    "import time\n"
    "c = list(range(1, 1000001))\n"
    "best = None\n"
    "for _ in range(5):\n"
    "    d = c[:]\n"
    "    t = time.perf_counter()\n"
    "    d = [x for x in d if x % 2 == 0]\n"
    "    ms = 1000 * (time.perf_counter() - t)\n"
    "    if best is None or ms < best:\n"
    "        best = ms\n"
    "print(len(d), best)\n";

// Runs the program on the script (the paths are quoted for the shell) and
// reads the two figures it prints: the length left and the best time in ms.
bool run(const std::string& program, const std::string& script, long& length, double& ms) {
    std::string command = "'" + program + "' '" + script + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    int read = std::fscanf(pipe, "%ld %lf", &length, &ms);
    int status = pclose(pipe);
    return read == 2 && status == 0;
}

}  // namespace

int main(int argc, char** argv) {
    zef::bench::stay_on_this_cpu();
    std::string zef = argc > 1 ? argv[1] : zef::bench::default_zef();
    std::string z_script = write_temp(ZEF_PROGRAM, ".zef");
    std::string p_script = write_temp(PYTHON_PROGRAM, ".py");
    long z_length = 0, p_length = 0;
    double z_ms = 0, p_ms = 0;
    bool ran = run(zef, z_script, z_length, z_ms) && run(zef::bench::PYTHON, p_script, p_length, p_ms);
    unlink(z_script.c_str());
    unlink(p_script.c_str());
    if (!ran || z_length != p_length || p_ms <= 0) {
        std::printf("remove-each: zef left %ld, python3 %ld: no figure\n", z_length, p_length);
        return 1;
    }
    std::printf("remove-each of the odd among 1,000,000 integers (%ld left): zef %.1f ms  python3 %.1f ms  "
                "ratio zef / python3 %.2f\n",
                z_length, z_ms, p_ms, z_ms / p_ms);
    return 0;
}
