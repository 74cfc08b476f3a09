// Zstandard over a 50 MiB corpus (text, records, structured binary, short
// periods, a small alphabet, noise), each side against the zstd command in
// the same run:
// - decoding the command's level-3 frame (with its checksum): ours into a
//   destination of the known size (as `decompress/size` does) and through
//   the size query first, against `zstd -d -c` with its output discarded;
//   target: at least half the command's throughput;
// - decoding the frame the command writes from a pipe, which holds no
//   content size, in one pass into a destination that grows from the
//   block headers' bound (as `decompress` without /size does), against
//   `zstd -d -c` of that frame; target: at least 0.9 of its throughput;
// - compressing at level 3: ours (libzstd, one call) against `zstd -3 -c`;
//   target: within 20%.
// Each figure is the best of a few runs; the command's include its start.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/same_cpu.h"
#include "runtime/codecs/zstd.h"
#include "runtime/os/huge_pages.h"
#include "tests/unit/zstd_corpus.h"

namespace {

using clock_type = std::chrono::steady_clock;
using zef::zstd_corpus::bytes;

constexpr int RUNS = 5;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

bytes corpus() {
    namespace c = zef::zstd_corpus;
    constexpr size_t MIB = 1u << 20;
    bytes all;
    for (const bytes& part : {c::text(20 * MIB, 1), c::records(12 * MIB, 2), c::structured(8 * MIB, 3),
                              c::periods(5 * MIB, 4), c::nibbles(3 * MIB, 5), c::noise(2 * MIB, 6)})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The best wall time of the shell command, or -1 when it fails.
double time_command(const std::string& command) {
    double best = 1e300;
    for (int run = 0; run < RUNS; run++) {
        auto start = clock_type::now();
        if (std::system(command.c_str()) != 0) return -1;
        best = std::min(best, seconds_since(start));
    }
    return best;
}

template <class F>
double time_best(F f) {
    double best = 1e300;
    for (int run = 0; run < RUNS; run++) {
        auto start = clock_type::now();
        if (!f()) return -1;
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// The growth of a malloc'd destination, the bytes so far kept; its pages
// are touched by the decoder alone, and are huge ones, as a binary's are.
uint8_t* grow_malloc(zef::zstd::growing_output& g, uint64_t needed) {
    void* grown = std::realloc(g.data, needed);
    if (!grown) return nullptr;
    zef::platform::advise_huge_pages(grown, needed);
    g.capacity = needed;
    return static_cast<uint8_t*>(grown);
}

void line(const char* what, double mib, double seconds) {
    std::printf("%-44s %7.1f ms  %7.1f MiB/s\n", what, seconds * 1000, mib / seconds);
}

}  // namespace

int main() {
    zef::bench::stay_on_this_cpu();
    bytes data = corpus();
    double mib = double(data.size()) / (1 << 20);
    char dir[] = "/tmp/zef-bench-zstd-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    std::string source = std::string(dir) + "/corpus", frame_path = source + ".zst";
    if (!zef::zstd_corpus::write_file(source, data)) return 1;
    if (std::system(("zstd -q -3 -f '" + source + "' -o '" + frame_path + "'").c_str()) != 0) {
        std::printf("zstd command: not run\n");
        return 1;
    }
    bytes frame = zef::zstd_corpus::read_file(frame_path);
    std::printf("corpus %.1f MiB, level-3 frame %.1f MiB (ratio %.2f)\n", mib,
                double(frame.size()) / (1 << 20), double(data.size()) / double(frame.size()));

    bytes out(data.size());
    double known = time_best([&] {
        size_t size = 0;
        return zef::zstd::decompress(out.data(), out.size(), frame.data(), frame.size(), &size) == 0 &&
               size == data.size();
    });
    if (known < 0 || out != data) {
        std::printf("decoder: wrong result\n");
        return 1;
    }
    double queried = time_best([&] {
        size_t size = 0;
        if (zef::zstd::decompress(nullptr, 0, frame.data(), frame.size(), &size) != 1) return false;
        return zef::zstd::decompress(out.data(), size, frame.data(), frame.size(), &size) == 0;
    });
    double command = time_command("zstd -q -d -c '" + frame_path + "' > /dev/null");

    std::string piped_path = source + ".piped.zst";
    if (std::system(("zstd -q -3 -c < '" + source + "' > '" + piped_path + "'").c_str()) != 0) return 1;
    bytes piped = zef::zstd_corpus::read_file(piped_path);
    bytes grown;
    auto one_pass_decode = [&](bool keep) {
        size_t first = 0;
        if (zef::zstd::first_capacity(piped.data(), piped.size(), &first) != 0) return false;
        auto* start = static_cast<uint8_t*>(std::malloc(first ? first : 1));
        zef::platform::advise_huge_pages(start, first);
        zef::zstd::growing_output g{start, first, nullptr, grow_malloc, nullptr, 0};
        size_t size = 0;
        bool done = zef::zstd::decompress_growing(g, piped.data(), piped.size(), &size) == 0;
        if (done && keep) grown.assign(g.data, g.data + size);
        std::free(g.data);
        return done;
    };
    double one_pass = time_best([&] { return one_pass_decode(false); });
    one_pass_decode(true);
    if (one_pass < 0 || grown != data) {
        std::printf("one-pass decoder: wrong result\n");
        return 1;
    }
    double command_piped = time_command("zstd -q -d -c '" + piped_path + "' > /dev/null");
    line("decode, size known", mib, known);
    line("decode, size queried first", mib, queried);
    line("zstd -d -c", mib, command);
    line("decode without content size, one pass", mib, one_pass);
    line("zstd -d -c, frame without content size", mib, command_piped);
    if (command > 0)
        std::printf("decode ratio (ours / command): %.2f, size queried %.2f (target: at least 0.50)\n",
                    command / known, command / queried);
    if (command_piped > 0)
        std::printf("decode ratio without content size (ours / command): %.2f (target: at least 0.90)\n",
                    command_piped / one_pass);

    bytes packed(data.size() + data.size() / 2048 + 32);
    size_t packed_size = 0;
    double ours = time_best([&] {
        return zef::zstd::compress(packed.data(), packed.size(), data.data(), data.size(), 3,
                                   &packed_size) == 0;
    });
    double command_c = time_command("zstd -q -3 -c '" + source + "' > /dev/null");
    line("compress level 3", mib, ours);
    line("zstd -3 -c", mib, command_c);
    if (command_c > 0)
        std::printf("compress ratio (ours / command): %.2f (target: at least 0.83, within 20%%)\n",
                    command_c / ours);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
    return 0;
}
