// Keyed lookups against python3's dict, in the same run: put and select of
// a million integer keys in a map!, and find of a million integers in a
// hash!, each against a dict doing the same; each should take no longer
// than the dict.
//
// Then the same loops on one key, which the caches always hold: what is
// left there is the cost of the loop and of the call itself, the floor
// under the figures above.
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

const zef::bench::program ONE_KEY[] = {
    {"map! put, one key", "m: make map! [1 0]", "repeat i 1000000 [put m 1 i]", "print select m 1",
     "m = {1: 0}", "for i in range(1, 1000001):\n    m[1] = i", "print(m[1])"},
    {"map! select, one key", "m: make map! [1 2] n: 0", "repeat i 1000000 [n: select m 1]", "print n",
     "m = {1: 2}\nn = 0", "for i in range(1, 1000001):\n    n = m[1]", "print(n)"},
    {"hash! find, one value", "h: make hash! [1] n: 0", "repeat i 1000000 [if find h 1 [n: n + 1]]",
     "print n", "h = {1: 0}\nn = 0", "for i in range(1, 1000001):\n    if 1 in h:\n        n += 1",
     "print(n)"},
};

}  // namespace

int main(int argc, char** argv) {
    int status = zef::bench::compare_all(argc, argv, FIGURES);
    std::string zef = argc > 1 ? argv[1] : zef::bench::default_zef();
    for (const zef::bench::program& p : ONE_KEY)
        if (!zef::bench::compare(zef, p)) status = 1;
    return status;
}
