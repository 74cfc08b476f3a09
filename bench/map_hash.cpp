// Keyed lookups against python3's dict, in the same run: put and select of
// a million integer keys in a map!, and find of a million integers in a
// hash!, each against a dict doing the same; each should take no longer
// than the dict.
//
//   bench_map_hash [path/to/zef]
#include "bench/script_runs.h"

namespace {

using zef::bench::figure;

const figure FIGURES[] = {
    {{"map! put", "m: make map! []", "repeat i 1000000 [put m i i]", "print length? m", "m = {}",
     "for i in range(1, 1000001):\n    m[i] = i", "print(len(m))"}, 1.0},
    {{"map! select", "m: make map! [] repeat i 1000000 [put m i i] n: 0",
     "repeat i 1000000 [n: select m i]", "print n",
     "m = {}\nfor i in range(1, 1000001):\n    m[i] = i\nn = 0",
     "for i in range(1, 1000001):\n    n = m[i]", "print(n)"}, 1.0},
    {{"hash! find", "h: make hash! [] repeat i 1000000 [append h i] n: 0",
     "repeat i 1000000 [if find h i [n: n + 1]]", "print n",
     "h = {}\nfor i in range(1, 1000001):\n    h[i] = i - 1\nn = 0",
     "for i in range(1, 1000001):\n    if i in h:\n        n += 1", "print(n)"}, 1.0},
};

}  // namespace

int main(int argc, char** argv) { return zef::bench::compare_all(argc, argv, FIGURES); }
