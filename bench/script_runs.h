// Timing a program written for zef and for python3 in the same run: each
// is a script run by the real executable; a run of the same script
// without the measured part is taken off, so the figure is that part
// alone. Both print a result, which must agree.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "bench/same_cpu.h"
#include "bench/zef_path.h"

namespace zef::bench {

// Runs the program on the script through the shell (the paths are quoted)
// with its standard output captured; the wall time from start to exit in
// ms, or -1 when it could not run.
inline double run_once(const std::string& program, const std::string& script,
                       std::string& output) {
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

inline std::string write_temp(const std::string& text, const char* suffix) {
    std::string path = std::string("/tmp/zef-bench-XXXXXX") + suffix;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), int(std::string(suffix).size()));
    if (fd < 0) return "";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
    return name.data();
}

// The best runs so far of a program on its script with the measured part
// and on the script without it; the part's time is their difference.
struct best_runs {
    double with = 1e300, without = 1e300;
    // One run of each; the printed result of the run with the part. False
    // when either could not run.
    bool take(const std::string& program, const std::string& with_script,
              const std::string& without_script, std::string& result) {
        std::string ignored;
        double a = run_once(program, with_script, result);
        double b = run_once(program, without_script, ignored);
        if (a < 0 || b < 0) return false;
        if (a < with) with = a;
        if (b < without) without = b;
        return true;
    }
    double part_ms() const { return with - without; }
};

// One program in both languages: its set-up, the part measured, and what
// prints the result.
struct program {
    const char* name;
    const char* zef_setup;
    const char* zef_part;
    const char* zef_result;
    const char* python_setup;
    const char* python_part;
    const char* python_result;
};

// Times the program in both languages and prints the figures and their
// ratio; false when a side could not run or the results differ.
inline bool compare(const std::string& zef, const program& p, double* ratio = nullptr) {
    std::string z_with = write_temp(std::string("Zef []\n") + p.zef_setup + "\n" + p.zef_part +
                                        "\n" + p.zef_result + "\n", ".zef");
    std::string z_without =
        write_temp(std::string("Zef []\n") + p.zef_setup + "\n" + p.zef_result + "\n", ".zef");
    std::string p_with = write_temp(std::string(p.python_setup) + "\n" + p.python_part + "\n" +
                                        p.python_result + "\n", ".py");
    std::string p_without =
        write_temp(std::string(p.python_setup) + "\n" + p.python_result + "\n", ".py");
    std::string z_out, p_out;
    best_runs zb, pb;
    // The languages in turns, so that a busy spell of the machine falls on
    // both alike.
    bool ran = true;
    for (int i = 0; i < 3 && ran; i++)
        ran = zb.take(zef, z_with, z_without, z_out) && pb.take(PYTHON, p_with, p_without, p_out);
    double z = ran ? zb.part_ms() : -1;
    double py = ran ? pb.part_ms() : -1;
    for (const std::string& f : {z_with, z_without, p_with, p_without}) unlink(f.c_str());
    if (z < 0 || py < 0 || z_out != p_out) {
        std::printf("%-24s zef printed \"%s\", python3 \"%s\": no figure\n", p.name,
                    z_out.substr(0, z_out.find('\n')).c_str(),
                    p_out.substr(0, p_out.find('\n')).c_str());
        return false;
    }
    std::printf("%-24s zef %8.1f ms  python3 %8.1f ms  ratio zef / python3 %.2f\n", p.name, z, py,
                z / py);
    if (ratio) *ratio = z / py;
    return true;
}

// The start of a benchmark made of programs alone: on one processor, each
// figure printed as it comes; the zef named on the command line or the
// build tree's.
inline std::string start_run(int argc, char** argv) {
    stay_on_this_cpu();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return argc > 1 ? argv[1] : default_zef();
}

// The whole run of such a benchmark, each program timed in turn; 1 when
// any could not be timed.
template <size_t N>
inline int compare_all(int argc, char** argv, const program (&programs)[N]) {
    std::string zef = start_run(argc, argv);
    int status = 0;
    for (const program& p : programs)
        if (!compare(zef, p)) status = 1;
    return status;
}

// A program with the ratio it should stay within.
struct figure {
    program p;
    double target;
};

// As above, saying beside each ratio whether its target was met.
template <size_t N>
inline int compare_all(int argc, char** argv, const figure (&figures)[N]) {
    std::string zef = start_run(argc, argv);
    int status = 0;
    for (const figure& f : figures) {
        double ratio;
        if (!compare(zef, f.p, &ratio)) {
            status = 1;
            continue;
        }
        std::printf("%-24s target at most %.1f: %s\n", "", f.target,
                    ratio <= f.target ? "met" : "not met");
    }
    return status;
}

}  // namespace zef::bench
