// Filling a 1000x1000 image pixel by pixel with poke in a loop, against
// python3 storing the same 32-bit pixel words into an array('I') in a
// loop, in the same run; the image ratio's target is at most 1.0. The
// binary! and vector! poke loops follow for reference.
//
//   bench_image [path/to/zef]
#include "bench/script_runs.h"

namespace {

using zef::bench::program;

// The image's sides print the last pixel as the tuple the language shows.
const program PROGRAMS[] = {
    {"image poke", "img: make image! 1000x1000", "repeat i 1000000 [poke img i 10.20.30.64]",
     "print pick img 1000000", "from array import array\na = array('I', [0xFFFFFFFF]) * 1000000",
     "for i in range(1000000):\n    a[i] = 0xBF0A141E",
     "v = a[999999]\nprint(f'{v >> 16 & 255}.{v >> 8 & 255}.{v & 255}.{255 - (v >> 24)}')"},
    {"binary poke", "b: append/dup make binary! 1000000 0 1000000",
     "repeat i 1000000 [poke b i 30]", "print last b", "b = bytearray(1000000)",
     "for i in range(1000000):\n    b[i] = 30", "print(b[-1])"},
    {"vector poke", "v: make vector! 1000000", "repeat i 1000000 [poke v i 30]", "print last v",
     "from array import array\nv = array('i', [0]) * 1000000",
     "for i in range(1000000):\n    v[i] = 30", "print(v[-1])"},
};

}  // namespace

int main(int argc, char** argv) { return zef::bench::compare_all(argc, argv, PROGRAMS); }
