// Tab completion of "p" over the whole global context against python3's
// rlcompleter completing "p" over its builtins, in the same run (target:
// ratio at most 1.0), and `help "pri"`, which molds every function's spec
// while it searches them (target: under 50 ms).
//
//   bench_help_completion [path/to/zef]
#include "bench/script_runs.h"

namespace {

constexpr int COMPLETIONS = 200;

#define STR(x) #x
#define XSTR(x) STR(x)

const zef::bench::figure FIGURES[] = {
    {{"complete \"p\" x" XSTR(200), "n: 0",
      "loop " XSTR(200) " [n: n + length? zef-complete-ctx/complete-input tail \"p\" true]",
      "print n > 0", "import rlcompleter\nn = 0\nc = rlcompleter.Completer({})",
      "for i in range(" XSTR(200) "):\n    n += len(c.global_matches('p'))",
      "print('true' if n >= 0 else 'false')"},
     1.0},
};

}  // namespace

int main(int argc, char** argv) {
    static_assert(COMPLETIONS == 200, "the figures' texts hold the count");
    int status = zef::bench::compare_all(argc, argv, FIGURES);
    std::string zef = zef::bench::start_run(argc, argv);
    std::string with = zef::bench::write_temp("Zef []\nhelp-string \"pri\"\nprint 1\n", ".zef");
    std::string without = zef::bench::write_temp("Zef []\nprint 1\n", ".zef");
    zef::bench::best_runs runs;
    std::string out;
    bool ran = true;
    for (int i = 0; i < 5 && ran; i++) ran = runs.take(zef, with, without, out);
    unlink(with.c_str());
    unlink(without.c_str());
    if (!ran) return 1;
    double ms = runs.part_ms();
    std::printf("%-24s zef %8.1f ms  target under 50 ms: %s\n", "help \"pri\"", ms,
                ms < 50 ? "met" : "not met");
    return status;
}
