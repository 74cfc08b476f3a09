// The interpreter against python3 on the same programs, in the same run:
// fib 30, a loop of ten million `n: n + 1`, the strings program (a million
// appends to a string, a million to a block, a foreach sum), and a million
// calls of a two-argument function; then a million calls that end in
// `return` against as many that just yield the value (the return / plain
// ratio, whose target is at most 1.3). Each ratio is zef's time over
// python3's, below 1 faster, beside its target.
//
//   bench_eval [path/to/zef]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/same_cpu.h"
#include "bench/script_runs.h"
#include "bench/zef_path.h"

namespace {

using zef::bench::program;

struct figure {
    program p;
    double target;
};

const figure FIGURES[] = {
    {{"fib 30", "fib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]] r: 0",
      "r: fib 30", "print r", "def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\nr = 0",
      "r = fib(30)", "print(r)"},
     0.8},
    {{"loop 1e7 [n: n + 1]", "n: 0", "loop 10000000 [n: n + 1]", "print n", "n = 0",
      "for _ in range(10000000):\n    n = n + 1", "print(n)"},
     0.5},
    {{"strings", "s: copy {} b: copy [] n: 0",
      "repeat i 1000000 [append s {ab}] repeat i 1000000 [append b i % 1000] foreach x b [n: n + x]",
      "print [length? s length? b n]",
      // In a function, so that the string is a local: python3 then appends
      // to it in place, as zef does.
      "def strings():\n    s = ''\n    b = []\n    n = 0\n    for i in range(1, 1000001):\n"
      "        s += 'ab'\n    for i in range(1, 1000001):\n        b.append(i % 1000)\n"
      "    for x in b:\n        n = n + x\n    return len(s), len(b), n\nr = (0, 0, 0)",
      "r = strings()", "print(*r)"},
     0.8},
    {{"1e6 calls of f a b", "f: func [a b] [a] n: 0", "loop 1000000 [n: f n 1]", "print n",
      "def f(a, b):\n    return a\nn = 0", "for _ in range(1000000):\n    n = f(n, 1)", "print(n)"},
     0.6},
};

}  // namespace

int main(int argc, char** argv) {
    zef::bench::stay_on_this_cpu();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
    std::string zef = argc > 1 ? argv[1] : zef::bench::default_zef();
    int status = 0;
    for (const figure& f : FIGURES) {
        double ratio;
        if (!zef::bench::compare(zef, f.p, &ratio)) {
            status = 1;
            continue;
        }
        std::printf("%-24s target at most %.1f: %s\n", "", f.target,
                    ratio <= f.target ? "met" : "not met");
    }
    // A call ending in return against one yielding its value.
    std::string script_with = zef::bench::write_temp(
        "Zef []\nf: func [x] [return x] g: func [x] [x]\n"
        "t: now/precise loop 1000000 [f 1] a: difference now/precise t\n"
        "t: now/precise loop 1000000 [g 1] b: difference now/precise t\n"
        "print (to float! a) / (to float! b)\n",
        ".zef");
    std::string out;
    double best = 1e300;
    for (int i = 0; i < 5; i++) {
        if (zef::bench::run_once(zef, script_with, out) < 0) break;
        double r = std::strtod(out.c_str(), nullptr);
        if (r > 0 && r < best) best = r;
    }
    unlink(script_with.c_str());
    std::printf("return / plain calls       %.2f  (target at most 1.3)\n", best);
    return status;
}
