// Maps against python3's dict, whole processes: a million put and then a
// million select on a map! of 50,000 keys, each key visited twenty times,
// with integer keys, word keys and string keys; python does the same on
// a dict, with str keys for both words and strings. An operation is one
// put and one select, with the loops around them.
//
//   bench_map_keys [path/to/zef] [--no-profile]
#include "bench/whole_runs.h"

namespace {

using zef::bench::whole_program;

// The loops over a block of keys, and python's over a list of them.
const char* const KEYED_PART =
    "repeat i COUNT [put m pick keys 1 + remainder i KEYS i]\n"
    "repeat i COUNT [n: select m pick keys 1 + remainder i KEYS]";
const char* const PYTHON_KEYS = "keys = ['k%d' % i for i in range(1, KEYS + 1)]\nm = {}\nn = 0";
const char* const PYTHON_KEYED_PART =
    "for i in range(1, COUNT + 1):\n    m[keys[i % KEYS]] = i\n"
    "for i in range(1, COUNT + 1):\n    n = m[keys[i % KEYS]]";

const whole_program MAPS[] = {
    {"map! of integer keys",
     {"", "m: make map! [] n: 0",
      "repeat i COUNT [put m remainder i KEYS i]\n"
      "repeat i COUNT [n: select m remainder i KEYS]",
      "print [length? m n]", "m = {}\nn = 0",
      "for i in range(1, COUNT + 1):\n    m[i % KEYS] = i\n"
      "for i in range(1, COUNT + 1):\n    n = m[i % KEYS]",
      "print(len(m), n)"},
     1e6, 1e5, 0.9},
    {"map! of word keys",
     {"", "keys: make block! KEYS repeat i KEYS [append keys to word! append copy \"k\" i]\n"
          "m: make map! [] n: 0",
      KEYED_PART, "print [length? m n]", PYTHON_KEYS, PYTHON_KEYED_PART, "print(len(m), n)"},
     1e6, 1e5, 1.0},
    {"map! of string keys",
     {"", "keys: make block! KEYS repeat i KEYS [append keys append copy \"k\" i]\n"
          "m: make map! [] n: 0",
      KEYED_PART, "print [length? m n]", PYTHON_KEYS, PYTHON_KEYED_PART, "print(len(m), n)"},
     1e6, 1e5, 1.0},
};

}  // namespace

int main(int argc, char** argv) { return zef::bench::race_all(argc, argv, MAPS); }
