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

// The same text in both languages: the words in a fixed order, a comma
// after every fifth, until it passes a million characters.
#define ZEF_TEXT                                                                                \
    "words: [\"the\" \"quick\" \"brown\" \"fox\" \"jumps\" \"over\" \"a\" \"lazy\" \"dog\" "     \
    "\"while\" \"seven\" \"wizards\" \"quietly\" \"hex\" \"jolly\" \"vexing\" \"zebras\"]\n"     \
    "text: make string! 1100000 i: 0\n"                                                         \
    "while [(length? text) < 1000000] [\n"                                                      \
    "    append text pick words (i * 7 // (length? words)) + 1\n"                               \
    "    i: i + 1\n"                                                                            \
    "    append text either i // 5 = 0 [\", \"] [\" \"]\n"                                      \
    "]\n"                                                                                       \
    "letters: charset [#\"a\" - #\"z\" #\"A\" - #\"Z\"]\n"
#define PYTHON_TEXT                                                                             \
    "import re\n"                                                                               \
    "words = 'the quick brown fox jumps over a lazy dog while seven wizards quietly hex "        \
    "jolly vexing zebras'.split()\n"                                                            \
    "parts = []\nlength = 0\ni = 0\n"                                                           \
    "while length < 1000000:\n"                                                                 \
    "    w = words[i * 7 % len(words)]\n    i += 1\n"                                           \
    "    sep = ', ' if i % 5 == 0 else ' '\n"                                                   \
    "    parts.append(w)\n    parts.append(sep)\n    length += len(w) + len(sep)\n"             \
    "text = ''.join(parts)\n"                                                                   \
    "letters = re.compile('[A-Za-z]+')\n"

const figure FIGURES[] = {
    {{"words, paren counts", ZEF_TEXT "n: 0",
      "parse text [any [some letters (n: n + 1) | skip]]", "print n", PYTHON_TEXT "n = 0",
      "n = len(letters.findall(text))", "print(n)"},
     2.0},
    {{"words, charset only", ZEF_TEXT "r: none", "r: parse text [any [some letters | skip]]",
      "print r", PYTHON_TEXT "r = 0", "r = len(letters.findall(text))",
      "print('true' if r > 0 else 'false')"},
     1.0},
    {{"collect every word", ZEF_TEXT "r: []",
      "r: parse text [collect [any [keep some letters | skip]]]", "print length? r",
      PYTHON_TEXT "r = []", "r = letters.findall(text)", "print(len(r))"},
     2.0},
};

}  // namespace

int main(int argc, char** argv) { return zef::bench::compare_all(argc, argv, FIGURES); }
