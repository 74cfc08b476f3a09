// Reading a 10 MB body over HTTP: zef's `read` of the url against python3's
// urllib.request reading and decoding the same body, in the same run, from
// the web server of the HTTP test cases on 127.0.0.1.
//
// Each program times the read itself, after a first small request that
// loads its libraries, and prints the body's length and the time: against
// the start of either program the read is short, so timing it inside is
// steadier than taking one whole run from another. The best of a few runs
// of each, taken in turns, counts.
//
//   bench_http [path/to/zef]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/peers.h"
#include "bench/same_cpu.h"
#include "bench/script_runs.h"
#include "bench/zef_path.h"

namespace {

constexpr const char* FIXTURE = ZEF_SOURCE_DIR "/tests/lang/http/fixture.py";
constexpr long BODY_BYTES = 10 * 1024 * 1024;
constexpr int RUNS = 7;

// The server, started before this process keeps to one processor, so the
// two clients share theirs and neither shares it with the server. Its
// first line says its ports; its output stays open until it is stopped.
struct server {
    pid_t pid = -1;
    FILE* out = nullptr;
    int port = 0;
    server() {
        int ends[2];
        if (pipe(ends) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            execl(zef::bench::PYTHON, "python3", FIXTURE, "--serve", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        out = fdopen(ends[0], "r");
        char line[64];
        if (out && std::fgets(line, sizeof line, out)) port = std::atoi(line);
    }
    ~server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out) std::fclose(out);
    }
};

// The time in ms that a script printed after the body's length; -1 when
// the run failed or read a body of another length.
double read_ms(const std::string& program, const std::string& script) {
    std::string output;
    if (zef::bench::run_once(program, script, output) < 0) return -1;
    long length = 0;
    double ms = 0;
    if (std::sscanf(output.c_str(), "%ld %lf", &length, &ms) != 2 || length != BODY_BYTES) return -1;
    return ms;
}

// The best time of each program over `RUNS` runs, taken in turns, so that
// a busy spell of the machine falls on both alike; false when a run failed.
bool best_ms(const std::string& zef, const std::string& zef_script, const std::string& python_script,
             double& z, double& py) {
    z = py = 1e300;
    for (int i = 0; i < RUNS; i++) {
        double a = read_ms(zef, zef_script);
        double b = read_ms(zef::bench::PYTHON, python_script);
        if (a < 0 || b < 0) return false;
        z = std::min(z, a);
        py = std::min(py, b);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string zef = argc > 1 ? argv[1] : zef::bench::default_zef();
    // Both clients would honour a proxy; the server is on this machine.
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    server fixture;
    if (fixture.port == 0) {
        std::printf("http read 10 MB: the fixture server did not start\n");
        return 1;
    }
    zef::bench::stay_on_this_cpu();
    std::string site = "http://127.0.0.1:" + std::to_string(fixture.port);
    std::string url = site + "/big/" + std::to_string(BODY_BYTES);
    std::string zef_script = zef::bench::write_temp(
        "Zef []\nread " + site + "/final\nu: " + url +
            "\nt: now/precise\ns: read u\nd: difference now/precise t\n"
            "print [length? s 1000 * to float! d]\n",
        ".zef");
    std::string python_script = zef::bench::write_temp(
        "import time, urllib.request\nurllib.request.urlopen(\"" + site +
            "/final\").read()\nu = \"" + url +
            "\"\nt = time.perf_counter()\ns = urllib.request.urlopen(u).read().decode()\n"
            "d = time.perf_counter() - t\nprint(len(s), d * 1000)\n",
        ".py");
    double z = 0, py = 0;
    bool ok = best_ms(zef, zef_script, python_script, z, py);
    unlink(zef_script.c_str());
    unlink(python_script.c_str());
    if (!ok) {
        std::printf("http read 10 MB: a run failed or read another length: no figure\n");
        return 1;
    }
    std::printf("%-24s zef %8.1f ms  python3 %8.1f ms  ratio zef / python3 %.2f\n",
                "http read 10 MB", z, py, z / py);
    return 0;
}
