// The interpreter against python3 on the same three programs, in the same
// run: a loop of ten million `n: n + 1`, a recursive fib(25), and a million
// calls of a function that ends with `return x` against one that yields
// `x`. Prints each time, the ratio zef / python3 (below 1 is faster), and
// the return / no-return ratio (the target is at most 1.3).
//
// The control natives (loop, either, func, return) are the real ones when
// they are built, else the tests' stand-ins.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/same_cpu.h"
#include "runtime/init.h"
#include "runtime/platform/process.h"
#include "runtime/unwind.h"
#include "tests/unit/stand_in_natives.h"

namespace {

using clock_type = std::chrono::steady_clock;
using namespace zef;
using namespace zef::test_support;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The time of one run of the code.
double run_once(const cell& code) {
    auto start = clock_type::now();
    std::string r = eval_molded(code);
    double t = seconds_since(start);
    if (r == "pending") std::printf("unexpected exit\n");
    return t;
}

// Runs the source and answers the best time of a few runs.
double time_zef(const char* setup, const char* program, int runs = 7) {
    eval_molded(load_source(setup));
    cell code = load_source(program);
    double best = 1e300;
    for (int i = 0; i < runs; i++) best = std::min(best, run_once(code));
    return best;
}

// Two programs timed in turns, so that a slow spell of the machine weighs
// on both alike: the best time of each.
void time_zef_in_turns(const char* setup, const char* first, const char* second, double& a,
                       double& b, int runs = 9) {
    eval_molded(load_source(setup));
    cell one = load_source(first), two = load_source(second);
    a = b = 1e300;
    for (int i = 0; i < runs; i++) {
        a = std::min(a, run_once(one));
        b = std::min(b, run_once(two));
    }
}

// python3 times its own program (start-up excluded), best of five.
double time_python(const std::string& setup, const std::string& program) {
    std::string script = "import time\n" + setup +
                         "\nbest = 1e300\nfor _ in range(5):\n    t = time.perf_counter()\n" +
                         program + "\n    best = min(best, time.perf_counter() - t)\nprint(best)\n";
    std::string command = "python3 -c '" + script + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    double t = -1;
    if (std::fscanf(p, "%lf", &t) != 1) t = -1;
    pclose(p);
    return t;
}

// A native of the table is used when its real entry is there; otherwise
// the stand-in of the same name stays. The arguments are the text inside
// the brackets of the native's argument block.
void prefer_real(const char* name, uint32_t index, const char* arguments, const char* probe) {
    cell saved = global_value(name);
    set_global(name, native_of(index, load_source(arguments)));
    try {
        eval_molded(load_source(probe));
    } catch (const unwind&) {
        reset_stacks();
        set_global(name, saved);
    }
}

void report(const char* what, double zef_time, double python_time) {
    std::printf("%-28s zef %8.3f s   python3 %8.3f s   ratio %.2f\n", what, zef_time, python_time,
                python_time > 0 ? zef_time / python_time : 0.0);
}

// ZEF_BENCH names one program to run alone (loop, fib, calls), for
// profiling; python3 is then not run.
bool only(const char* name, bool& python) {
    const char* which = std::getenv("ZEF_BENCH");
    python = !which;
    return !which || std::string(which) == name;
}

int run_benchmarks() {
    zef::bench::stay_on_this_cpu();
    runtime::init();
    define_stand_ins();
    prefer_real("loop", 8, "count body", "loop 1 []");
    prefer_real("either", 3, "condition true-blk false-blk", "either true [] []");
    prefer_real("func", 14, "arguments body", "func [] []");
    prefer_real("return", 80, "value", "f: func [] [return 1] f");

    bool python;
    if (only("loop", python)) {
        double z = time_zef("n: 0", "n: 0 loop 10000000 [n: n + 1]");
        double p = python ? time_python("", "    n = 0\n    for i in range(10000000): n = n + 1") : 0;
        report("loop 1e7 [n: n + 1]", z, p);
    }
    if (only("fib", python)) {
        double z = time_zef("fib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]]", "fib 25");
        double p = python ? time_python("def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)",
                                        "    fib(25)")
                          : 0;
        report("fib 25", z, p);
    }
    if (only("calls", python)) {
        double ret, plain;
        time_zef_in_turns("f: func [x] [return x] g: func [x] [x]", "loop 1000000 [f 1]",
                          "loop 1000000 [g 1]", ret, plain);
        double p = python ? time_python("def f(x):\n    return x", "    for i in range(1000000): f(1)") : 0;
        report("1e6 calls ending in return", ret, p);
        report("1e6 calls yielding x", plain, p);
        std::printf("return / no-return           %.2f\n", ret / plain);
    }
    return 0;
}

}  // namespace

int main() { return platform::run_on_large_stack(run_benchmarks); }
