// PARSE against python3's `re` on the same 1 MB text of words, in the same
// run: counting the words with a paren in the rule (`any [some letters
// (n: n + 1) | skip]`, target at most 2.0), the same walk with a
// charset-only rule (at most 1.0; python3 counts with findall), and
// collecting every word into a block against findall (at most 2.0).
// Each ratio is zef's time over python3's, below 1 faster.
//
//   bench_parse [path/to/zef]
#include "bench/script_runs.h"

namespace {

using zef::bench::figure;

// The same text in both languages: 85 words in a fixed order, a comma
// after every fifth, the run repeated until it passes a million
// characters. Built from one run, so that setting it up takes little
// time beside the part measured.
#define ZEF_TEXT                                                                                \
    "words: [\"the\" \"quick\" \"brown\" \"fox\" \"jumps\" \"over\" \"a\" \"lazy\" \"dog\" "     \
    "\"while\" \"seven\" \"wizards\" \"quietly\" \"hex\" \"jolly\" \"vexing\" \"zebras\"]\n"     \
    "run: copy \"\"\n"                                                                         \
    "repeat i 85 [\n"                                                                          \
    "    append run pick words (i - 1 * 7 // 17) + 1\n"                                        \
    "    append run either i // 5 = 0 [\", \"] [\" \"]\n"                                      \
    "]\n"                                                                                       \
    "text: append/dup make string! 1100000 run to integer! 1000000 / (length? run) + 1\n"       \
    "letters: charset [#\"a\" - #\"z\" #\"A\" - #\"Z\"]\n"
#define PYTHON_TEXT                                                                             \
    "import re\n"                                                                               \
    "words = 'the quick brown fox jumps over a lazy dog while seven wizards quietly hex "        \
    "jolly vexing zebras'.split()\n"                                                            \
    "run = ''.join(words[i * 7 % 17] + (', ' if (i + 1) % 5 == 0 else ' ') for i in range(85))\n" \
    "text = run * (1000000 // len(run) + 1)\n"                                                 \
    "letters = re.compile('[A-Za-z]+')\n"

// Each part runs five times over, so that it outweighs the spread of the
// two processes' start-up, which the figure takes off.
const figure FIGURES[] = {
    {{"words, paren counts", ZEF_TEXT "n: 0",
      "loop 5 [n: 0 parse text [any [some letters (n: n + 1) | skip]]]", "print n",
      PYTHON_TEXT "n = 0", "for _ in range(5):\n    n = len(letters.findall(text))", "print(n)"},
     2.0},
    {{"words, charset only", ZEF_TEXT "r: none", "loop 5 [r: parse text [any [some letters | skip]]]",
      "print r", PYTHON_TEXT "r = 0", "for _ in range(5):\n    r = len(letters.findall(text))",
      "print('true' if r > 0 else 'false')"},
     1.0},
    {{"collect every word", ZEF_TEXT "r: []",
      "loop 5 [r: parse text [collect [any [keep some letters | skip]]]]", "print length? r",
      PYTHON_TEXT "r = []", "for _ in range(5):\n    r = letters.findall(text)", "print(len(r))"},
     2.0},
};

}  // namespace

int main(int argc, char** argv) { return zef::bench::compare_all(argc, argv, FIGURES); }
