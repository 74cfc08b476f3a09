// Sorting a block of short texts against python3 sorting a list of the
// same texts, whole processes: a million texts of three to eight letters
// made by one generator on both sides, sorted, and a few of them printed.
// Python's plain sort is case-sensitive; the letters are all lower case,
// so that both orders agree while ours still folds every letter. Beside
// the instructions a text, those a comparison: ours counted as callgrind
// sees the sort's comparator called, python's by sorting the same texts
// through a counting __lt__, which timsort calls just as often.
//
//   bench_text_sort [path/to/zef] [--no-profile]
#include <fstream>
#include <vector>

#include "bench/whole_runs.h"

namespace {

using zef::bench::whole_program;

const whole_program SORT = {
    "sort of 1e6 short texts",
    {"", "x: 1 b: make block! COUNT\n"
         "loop COUNT [\n"
         "    x: remainder x * 113 16777213\n"
         "    s: make string! 8\n"
         "    loop 3 + remainder x 6 [\n"
         "        x: remainder x * 113 16777213 append s to char! 97 + remainder x 26\n"
         "    ]\n"
         "    append b s\n"
         "]",
     "sort b", "print [first b pick b to integer! COUNT / 2 + 1 last b length? b]",
     "x = 1\nb = []\n"
     "for i in range(COUNT):\n"
     "    x = x * 113 % 16777213\n"
     "    s = ''\n"
     "    for k in range(3 + x % 6):\n"
     "        x = x * 113 % 16777213\n"
     "        s += chr(97 + x % 26)\n"
     "    b.append(s)",
     "b.sort()", "print(b[0], b[COUNT // 2], b[-1], len(b))"},
    1e6, 1e5, 1.2};

// Calls of functions whose name holds `name` in a callgrind profile.
double calls_in_profile(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::string line;
    bool counting = false;
    double calls = 0;
    std::vector<std::string> names;  // callgrind names a function once, then by number
    while (std::getline(in, line)) {
        bool callee = line.rfind("cfn=(", 0) == 0;
        if (callee || line.rfind("fn=(", 0) == 0) {
            size_t open = line.find('('), close = line.find(')');
            size_t id = std::stoul(line.substr(open + 1, close - open - 1));
            if (names.size() <= id) names.resize(id + 1);
            if (close + 1 < line.size()) names[id] = line.substr(close + 2);
            counting = callee && names[id].find(name) != std::string::npos;
        } else if (counting && line.rfind("calls=", 0) == 0) {
            calls += std::atof(line.c_str() + 6);
            counting = false;
        }
    }
    return calls;
}

double zef_comparisons(const std::string& zef) {
    std::string script = zef::bench::write_temp(zef::bench::script_of(SORT, true, true, SORT.profiled), ".zef");
    std::string profile = script + ".callgrind";
    std::string command = "valgrind --tool=callgrind --callgrind-out-file='" + profile + "' '" + zef +
                          "' '" + script + "' >/dev/null 2>&1";
    double calls = std::system(command.c_str()) == 0 ? calls_in_profile(profile, "key_compare") : -1;
    unlink(script.c_str());
    unlink(profile.c_str());
    return calls;
}

double python_comparisons() {
    std::string text = zef::bench::with_count(SORT.text.python_setup, SORT.profiled) +
                       "\nclass counted(str):\n"
                       "    def __lt__(a, b):\n"
                       "        global calls\n"
                       "        calls += 1\n"
                       "        return str.__lt__(a, b)\n"
                       "calls = 0\nb = [counted(s) for s in b]\nb.sort()\nprint(calls)\n";
    std::string script = zef::bench::write_temp(text, ".py");
    std::string out;
    double ms = zef::bench::run_once(zef::bench::PYTHON, script, out);
    unlink(script.c_str());
    return ms < 0 ? -1 : std::atof(out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    zef::bench::options o = zef::bench::read_options(argc, argv);
    zef::bench::part_instructions i;
    int status = zef::bench::race(o.zef, SORT, o.profile, &i) ? 0 : 1;
    if (!o.profile) return status;
    double zc = zef_comparisons(o.zef), pc = python_comparisons();
    std::printf("%-28s instructions a comparison: zef %.0f (%.0f comparisons)  python3 %.0f (%.0f)\n",
                "", i.zef * SORT.profiled / zc, zc, i.python * SORT.profiled / pc, pc);
    return status;
}
