// The loop natives against python3's equivalent loops, in the same run:
// loop, repeat, while and foreach, each with a one-addition body, and a
// while whose body also calls a native.
//
//   bench_loops [path/to/zef]
#include "bench/script_runs.h"

namespace {

using zef::bench::program;

// 10 million iterations each; foreach walks a block of a million ten times.
const program PROGRAMS[] = {
    {"loop", "n: 0", "loop 10000000 [n: n + 1]", "print n", "n = 0",
     "for _ in range(10000000):\n    n += 1", "print(n)"},
    {"repeat", "n: 0", "repeat i 10000000 [n: n + 1]", "print n", "n = 0",
     "for i in range(1, 10000001):\n    n += 1", "print(n)"},
    {"while", "n: 0", "while [n < 10000000] [n: n + 1]", "print n", "n = 0",
     "while n < 10000000:\n    n += 1", "print(n)"},
    {"while, a call", "n: 0 m: 0", "while [n < 1000000] [n: n + 1 m: max n 0]", "print m",
     "n = 0\nm = 0", "while n < 1000000:\n    n += 1\n    m = max(n, 0)", "print(m)"},
    {"foreach", "n: 0 b: copy [] repeat i 1000000 [append b i]",
     "loop 10 [foreach x b [n: n + 1]]", "print n", "n = 0\nb = list(range(1, 1000001))",
     "for _ in range(10):\n    for x in b:\n        n += 1", "print(n)"},
};

}  // namespace

int main(int argc, char** argv) { return zef::bench::compare_all(argc, argv, PROGRAMS); }
