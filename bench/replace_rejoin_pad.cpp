// Three library functions that ordinary scripts call in their loops,
// against python3 doing the same, whole processes, with callgrind's
// instructions an operation beside the times:
// - replace/all over a text of 1.2 MB, three times a round: a space into
//   one character, a space into two (each change moves the rest of the
//   text when done one at a time) and a word into a shorter one; python's
//   str.replace on the same text;
// - rejoin of a block of five values (texts and integers) into a text;
//   python joins the same values formed by str;
// - pad of an integer on the right and of a text on the left to eight
//   characters; python's ljust and rjust.
//
//   bench_replace_rejoin_pad [path/to/zef] [--no-profile]
#include "bench/whole_runs.h"

namespace {

using zef::bench::whole_program;

const whole_program PROGRAMS[] = {
    {"replace/all 1.2 MB x3",
     {"", "line: {lorem ipsum dolor sit amet, consectetur adipiscing elit sed do eiusmod tempor }\n"
      "text: append/dup make string! 1300000 line to integer! 1200000 / length? line\n"
      "n: 0",
      "loop COUNT [\n"
      "    n: n + length? replace/all copy text \" \" \"_\"\n"
      "    n: n + length? replace/all copy text \" \" \", \"\n"
      "    n: n + length? replace/all copy text \"dolor\" \"X\"\n"
      "]",
      "print n",
      "line = 'lorem ipsum dolor sit amet, consectetur adipiscing elit sed do eiusmod tempor '\n"
      "text = line * (1200000 // len(line))\n"
      "n = 0",
      "for i in range(COUNT):\n"
      "    n += len(text.replace(' ', '_'))\n"
      "    n += len(text.replace(' ', ', '))\n"
      "    n += len(text.replace('dolor', 'X'))",
      "print(n)"},
     5, 1, 1.0},
    {"rejoin of 5 values",
     {"", "n: 0", "repeat i COUNT [n: n + length? rejoin [\"a\" i \"-\" 12 \"x\"]]", "print n",
      "n = 0", "for i in range(1, COUNT + 1): n += len(''.join(['a', str(i), '-', str(12), 'x']))",
      "print(n)"},
     2e5, 2e4, 1.0},
    {"pad and pad/left to 8",
     {"", "n: 0", "repeat i COUNT [n: n + (length? pad i 8) + length? pad/left \"ab\" 8]", "print n",
      "n = 0", "for i in range(1, COUNT + 1): n += len(str(i).ljust(8)) + len('ab'.rjust(8))",
      "print(n)"},
     2e5, 2e4, 1.0},
};

}  // namespace

int main(int argc, char** argv) { return zef::bench::race_all(argc, argv, PROGRAMS); }
