// The loop natives against python3's equivalent loops, in the same run:
// loop, repeat, while and foreach, each with a one-addition body. Each
// program runs as a script of the real executable (and as a python3
// program); a run of the same script without the loop is taken off, so the
// figure is the loop alone. Both print the final sum, which must agree.
//
//   bench_loops [path/to/zef]
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/same_cpu.h"
#include "bench/temp_script.h"
#include "bench/zef_path.h"

namespace {

using zef::bench::write_temp;

struct program {
    const char* name;
    const char* zef_setup;
    const char* zef_loop;
    const char* python_setup;
    const char* python_loop;
};

// 10 million iterations each; foreach walks a block of a million ten times.
const program PROGRAMS[] = {
    {"loop", "n: 0", "loop 10000000 [n: n + 1]", "n = 0",
     "for _ in range(10000000):\n    n += 1"},
    {"repeat", "n: 0", "repeat i 10000000 [n: n + 1]", "n = 0",
     "for i in range(1, 10000001):\n    n += 1"},
    {"while", "n: 0", "while [n < 10000000] [n: n + 1]", "n = 0",
     "while n < 10000000:\n    n += 1"},
    {"foreach", "n: 0 b: copy [] repeat i 1000000 [append b i]",
     "loop 10 [foreach x b [n: n + 1]]", "n = 0\nb = list(range(1, 1000001))",
     "for _ in range(10):\n    for x in b:\n        n += 1"},
};

// Runs the program on the script through the shell (the paths are quoted)
// with its standard output captured; the wall time from start to exit in
// ms, or -1 when it could not run.
double run_once(const std::string& program, const std::string& script, std::string& output) {
    std::string command = "'" + program + "' '" + script + "' 2>/dev/null";
    auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    output.clear();
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    auto end = std::chrono::steady_clock::now();
    if (status == -1) return -1;
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// The best of three runs of the program with the loop, less the best of
// three without it; the printed sum of the run with the loop.
double loop_ms(const std::string& program, const std::string& with, const std::string& without,
               std::string& sum) {
    double best_with = 1e300, best_without = 1e300;
    std::string ignored;
    for (int i = 0; i < 3; i++) {
        double a = run_once(program, with, sum);
        double b = run_once(program, without, ignored);
        if (a < 0 || b < 0) return -1;
        if (a < best_with) best_with = a;
        if (b < best_without) best_without = b;
    }
    return best_with - best_without;
}

}  // namespace

int main(int argc, char** argv) {
    zef::bench::stay_on_this_cpu();
    std::string zef = argc > 1 ? argv[1] : zef::bench::default_zef();
    int status = 0;
    for (const program& p : PROGRAMS) {
        std::string z_with = write_temp(std::string("Zef []\n") + p.zef_setup + "\n" + p.zef_loop +
                                            "\nprint n\n",
                                        ".zef");
        std::string z_without =
            write_temp(std::string("Zef []\n") + p.zef_setup + "\nprint n\n", ".zef");
        std::string p_with = write_temp(std::string(p.python_setup) + "\n" + p.python_loop +
                                            "\nprint(n)\n",
                                        ".py");
        std::string p_without = write_temp(std::string(p.python_setup) + "\nprint(n)\n", ".py");
        std::string z_sum, p_sum;
        double z = loop_ms(zef, z_with, z_without, z_sum);
        double py = loop_ms("python3", p_with, p_without, p_sum);
        for (const std::string& f : {z_with, z_without, p_with, p_without}) unlink(f.c_str());
        if (z < 0 || py < 0 || z_sum != p_sum) {
            std::printf("%-8s zef printed \"%s\", python3 \"%s\": no figure\n", p.name,
                        z_sum.substr(0, z_sum.find('\n')).c_str(),
                        p_sum.substr(0, p_sum.find('\n')).c_str());
            status = 1;
            continue;
        }
        std::printf("%-8s zef %8.1f ms  python3 %8.1f ms  ratio zef / python3 %.2f\n", p.name, z,
                    py, z / py);
    }
    return status;
}
