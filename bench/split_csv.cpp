// Two whole programs against python3 doing the same, each timed from
// start to exit (best of five, the languages in turns) with callgrind's
// instruction count of one run beside the time: `split` of a 1.2 MB text
// on " " ten times (target: at most 1.0 of python3), and load-csv then
// to-csv of 227,273 six-field rows (target: at most 1.2).
//
//   bench_split_csv [path/to/zef]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/script_runs.h"

namespace {

using namespace zef::bench;

struct whole_program {
    const char* name;
    const char* zef;
    const char* python;
    double target;
};

const whole_program PROGRAMS[] = {
    {"split 1.2 MB x10",
     "line: {lorem ipsum dolor sit amet, consectetur adipiscing elit sed do eiusmod tempor }\n"
     "text: append/dup make string! 1300000 line to integer! 1200000 / length? line\n"
     "n: 0\n"
     "loop 10 [n: n + length? split text \" \"]\n"
     "print n\n",
     "line = 'lorem ipsum dolor sit amet, consectetur adipiscing elit sed do eiusmod tempor '\n"
     "text = line * (1200000 // len(line))\n"
     "n = 0\n"
     "for i in range(10): n += len(text.split(' '))\n"
     "print(n)\n",
     1.0},
    // python's writer leaves a value with blanks bare where to-csv quotes
    // it: the one such value of a row makes each of zef's lines two longer.
    {"load-csv + to-csv 227,273",
     "line: {12345,\"Ada, L\"\"e\"\"\",plain text here,-1.5,,x^/}\n"
     "text: append/dup make string! 10100000 line to integer! 10000000 / (length? line) + 1\n"
     "print length? to-csv load-csv text\n",
     "import csv, io\n"
     "line = '12345,\"Ada, L\"\"e\"\"\",plain text here,-1.5,,x\\n'\n"
     "text = line * (10000000 // len(line) + 1)\n"
     "rows = list(csv.reader(io.StringIO(text)))\n"
     "out = io.StringIO()\n"
     "csv.writer(out, lineterminator='\\n').writerows(rows)\n"
     "print(len(out.getvalue()) + 2 * len(rows))\n",
     1.2},
};

// Instructions of one run under callgrind, or -1 without valgrind.
double instructions(const std::string& program, const std::string& script) {
    std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null '" + program +
                          "' '" + script + "' 2>&1 >/dev/null | sed -n 's/.*Collected : //p'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[64] = "";
    bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return got ? std::atof(line) : -1;
}

bool measure(const std::string& zef, const whole_program& p) {
    std::string z = write_temp(std::string("Zef []\n") + p.zef, ".zef");
    std::string py = write_temp(p.python, ".py");
    double zbest = 1e300, pbest = 1e300;
    std::string zout, pout;
    bool ran = true;
    for (int i = 0; i < 5 && ran; i++) {
        double a = run_once(zef, z, zout);
        double b = run_once(PYTHON, py, pout);
        ran = a >= 0 && b >= 0;
        if (a < zbest) zbest = a;
        if (b < pbest) pbest = b;
    }
    bool ok = ran && zout == pout;
    if (ok) {
        double zi = instructions(zef, z), pi = instructions(PYTHON, py);
        double ratio = zbest / pbest;
        std::printf("%-26s zef %7.1f ms %6.0f M instr  python3 %7.1f ms %6.0f M instr  "
                    "ratio %.2f  target at most %.1f: %s\n",
                    p.name, zbest, zi / 1e6, pbest, pi / 1e6, ratio, p.target,
                    ratio <= p.target ? "met" : "not met");
    } else {
        std::printf("%-26s zef printed \"%s\", python3 \"%s\": no figure\n", p.name,
                    zout.substr(0, zout.find('\n')).c_str(), pout.substr(0, pout.find('\n')).c_str());
    }
    unlink(z.c_str());
    unlink(py.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string zef = start_run(argc, argv);
    int status = 0;
    for (const whole_program& p : PROGRAMS)
        if (!measure(zef, p)) status = 1;
    return status;
}
