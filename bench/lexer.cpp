// The lexer over 10 MB of generated source (words, integers, floats,
// strings, nested blocks on short lines) against python3's tokenize on the
// same text, which Python reads as a sequence of tokens too: prints the
// throughput of each and the ratio (ours / python's).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench/peers.h"

#include "runtime/base/init.h"
#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/lexer/lexer.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr size_t SOURCE_BYTES = 10u << 20;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

const char* const NAMES[] = {"append", "print", "value", "either", "foreach", "count_of", "total",
                             "item",   "next",  "length", "result", "make",   "parse",    "block_x",
                             "data",   "first", "insert", "keys",   "select", "index_2"};

// Short lines of tokens; blocks open and close across lines, at most four
// deep, and all are closed at the end.
std::string generate_source() {
    std::mt19937 rng(2024);
    std::string text;
    text.reserve(SOURCE_BYTES + 256);
    int depth = 0;
    int on_line = 0;
    char buffer[64];
    while (text.size() < SOURCE_BYTES) {
        uint32_t r = rng() % 100;
        if (r < 40) {
            text += NAMES[rng() % 20];
        } else if (r < 60) {
            text += std::to_string(int32_t(rng() % 100000));
        } else if (r < 68) {
            std::snprintf(buffer, sizeof buffer, "%u.%u", unsigned(rng() % 1000), unsigned(rng() % 100));
            text += buffer;
        } else if (r < 80) {
            text += '"';
            text += NAMES[rng() % 20];
            text += " and ";
            text += std::to_string(rng() % 1000);
            text += '"';
        } else if (r < 90 && depth < 4) {
            text += '[';
            depth++;
        } else if (depth > 0) {
            text += ']';
            depth--;
        } else {
            text += NAMES[rng() % 20];
        }
        if (++on_line == 8) {
            text += '\n';
            on_line = 0;
        } else {
            text += ' ';
        }
    }
    while (depth-- > 0) text += ']';
    text += '\n';
    return text;
}

// The lexer's best time of a few loads of the whole text, and its token
// count (the values of the outermost level and below).
double time_lexer(const std::string& text) {
    double best = 1e300;
    for (int run = 0; run < 5; run++) {
        zef::cell out = zef::UNSET_CELL;
        auto start = clock_type::now();
        zef::lexer::scan(&out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        best = std::min(best, seconds_since(start));
        zef::collector::collect();
    }
    return best;
}

// Python's tokenize over the same text, timed inside Python so that its
// start-up is not counted; negative when python3 cannot be run.
double time_python(const std::string& text) {
    char path[] = "/tmp/zef-bench-lexer-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return -1;
    FILE* f = fdopen(fd, "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::string command =
        std::string(zef::bench::PYTHON) + " -c \"import io, sys, time, tokenize\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "best = 1e300\n"
        "for run in range(2):\n"
        "    start = time.perf_counter()\n"
        "    n = sum(1 for _ in tokenize.tokenize(io.BytesIO(data).readline))\n"
        "    best = min(best, time.perf_counter() - start)\n"
        "print(best, n)\" ";
    command += path;
    FILE* p = popen(command.c_str(), "r");
    double seconds = -1;
    long tokens = 0;
    if (p) {
        if (std::fscanf(p, "%lf %ld", &seconds, &tokens) != 2) seconds = -1;
        pclose(p);
    }
    std::remove(path);
    return seconds;
}

}  // namespace

int main() {
    zef::runtime::init();
    std::string text = generate_source();
    double mb = double(text.size()) / (1 << 20);
    double ours = time_lexer(text);
    double python = time_python(text);
    std::printf("lexer: %.1f MB loaded in %.1f ms: %.1f MB/s\n", mb, ours * 1000, mb / ours);
    if (python > 0) {
        std::printf("python3 tokenize: %.1f MB in %.1f ms: %.1f MB/s\n", mb, python * 1000, mb / python);
        std::printf("ratio (lexer / python3 tokenize): %.1fx\n", python / ours);
    } else {
        std::printf("python3 tokenize: not run\n");
    }
    return 0;
}
