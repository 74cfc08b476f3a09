// Racing python3 with whole processes: each program is one script a side,
// timed from start to exit (start-up, set-up and all), so the ratio is
// what a user waiting for the script sees. Beside it, the instructions
// that callgrind counts for the measured part alone, per operation: a run
// with the part less a run without it, on a smaller count of operations,
// since callgrind runs some fifty times slower.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "bench/script_runs.h"

namespace zef::bench {

// A program in both languages whose texts hold "COUNT" where the number of
// operations goes, and "KEYS" for a twentieth of it (the keys of a table
// that the operations visit twenty times each).
struct whole_program {
    const char* name;
    program text;
    double count;     // operations in the timed runs
    double profiled;  // operations in the callgrind runs
    double target;    // the ratio zef / python3 to stay within
};

inline std::string with_count(const char* text, double count) {
    std::string s = text;
    for (auto [word, n] : {std::pair{"COUNT", long(count)}, std::pair{"KEYS", long(count) / 20}})
        for (size_t at; (at = s.find(word)) != std::string::npos;)
            s.replace(at, std::string(word).size(), std::to_string(n));
    return s;
}

// The scripts of a program: with or without the measured part.
inline std::string script_of(const whole_program& w, bool zef, bool with_part, double count) {
    const program& p = w.text;
    std::string setup = with_count(zef ? p.zef_setup : p.python_setup, count);
    std::string part = with_count(zef ? p.zef_part : p.python_part, count);
    std::string result = with_count(zef ? p.zef_result : p.python_result, count);
    std::string body = setup + "\n" + (with_part ? part + "\n" : "") + result + "\n";
    return zef ? "Zef []\n" + body : body;
}

// Instructions callgrind counts for the program on the script, or -1.
// Python hashes its texts with a seed of the run, which moves its count
// by a tenth from run to run; a fixed seed makes it repeatable.
inline double instructions(const std::string& program, const std::string& script) {
    std::string command = "PYTHONHASHSEED=0 valgrind --tool=callgrind --callgrind-out-file=/dev/null '" + program +
                          "' '" + script + "' 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double total = -1;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s = line;
        size_t at = s.find("Collected : ");
        if (at == std::string::npos) continue;
        std::string digits;
        for (char c : s.substr(at + 12))
            if (c >= '0' && c <= '9') digits += c;
        total = std::atof(digits.c_str());
    }
    pclose(pipe);
    return total;
}

// The part's instructions per operation for one side, or -1.
inline double per_operation(const std::string& program, const whole_program& w, bool zef) {
    const char* suffix = zef ? ".zef" : ".py";
    std::string with = write_temp(script_of(w, zef, true, w.profiled), suffix);
    std::string without = write_temp(script_of(w, zef, false, w.profiled), suffix);
    double a = instructions(program, with), b = instructions(program, without);
    unlink(with.c_str());
    unlink(without.c_str());
    return a < 0 || b < 0 ? -1 : (a - b) / w.profiled;
}

// The part's instructions per operation on each side, -1 where unknown.
struct part_instructions {
    double zef = -1, python = -1;
};

// Times both sides in turns, best of five, and prints the two times, the
// ratio beside its target, and the instructions per operation of each
// side unless `profile` is off (kept in *counted when given); false when a
// side could not run, the two printed different results or the target was
// missed.
inline bool race(const std::string& zef, const whole_program& w, bool profile,
                 part_instructions* counted = nullptr) {
    std::string z = write_temp(script_of(w, true, true, w.count), ".zef");
    std::string p = write_temp(script_of(w, false, true, w.count), ".py");
    double zt = 1e300, pt = 1e300;
    std::string z_out, p_out;
    bool ran = true;
    for (int i = 0; i < 5 && ran; i++) {
        double a = run_once(zef, z, z_out), b = run_once(PYTHON, p, p_out);
        ran = a >= 0 && b >= 0;
        if (a < zt) zt = a;
        if (b < pt) pt = b;
    }
    unlink(z.c_str());
    unlink(p.c_str());
    if (!ran || z_out != p_out) {
        std::printf("%-28s zef printed \"%s\", python3 \"%s\": no figure\n", w.name,
                    z_out.substr(0, z_out.find('\n')).c_str(),
                    p_out.substr(0, p_out.find('\n')).c_str());
        return false;
    }
    double ratio = zt / pt;
    std::printf("%-28s zef %8.1f ms  python3 %8.1f ms  whole process zef / python3 %.2f"
                "  (target at most %.1f: %s)\n",
                w.name, zt, pt, ratio, w.target, ratio <= w.target ? "met" : "not met");
    if (profile) {
        part_instructions i{per_operation(zef, w, true), per_operation(PYTHON, w, false)};
        std::printf("%-28s instructions an operation: zef %.0f  python3 %.0f\n", "", i.zef,
                    i.python);
        if (counted) *counted = i;
    }
    return ratio <= w.target;
}

// The command line of such a benchmark, `[path/to/zef] [--no-profile]`.
struct options {
    std::string zef;
    bool profile;
};
inline options read_options(int argc, char** argv) {
    bool profile = !(argc > 1 && std::string(argv[argc - 1]) == "--no-profile");
    return {start_run(profile ? argc : argc - 1, argv), profile};
}

// The whole benchmark: each program raced in turn; 1 when any could not
// be timed or missed its target.
template <size_t N>
inline int race_all(int argc, char** argv, const whole_program (&programs)[N]) {
    options o = read_options(argc, argv);
    int status = 0;
    for (const whole_program& w : programs)
        if (!race(o.zef, w, o.profile)) status = 1;
    return status;
}

}  // namespace zef::bench
