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
//   beside it the same decode by libzstd's ZSTD_decompress in this process
//   (the command's core), and a whole `zef` process that decompresses the
//   file read as a binary against the command on it: target at least 0.9;
// - the instructions callgrind counts for one decode of that frame (on an
//   eighth of the corpus), ours against ZSTD_decompress, per output byte;
// - compressing at level 3: ours (libzstd, one call) against `zstd -3 -c`;
//   target: within 20%.
// Each figure is the best of a few runs; the command's include its start.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/same_cpu.h"
#include "bench/zef_path.h"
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

// The corpus, 50 MiB at scale 1.
bytes corpus(double scale = 1) {
    namespace c = zef::zstd_corpus;
    auto mib = [scale](double n) { return size_t(n * scale * (1u << 20)); };
    bytes all;
    for (const bytes& part : {c::text(mib(20), 1), c::records(mib(12), 2), c::structured(mib(8), 3),
                              c::periods(mib(5), 4), c::nibbles(mib(3), 5), c::noise(mib(2), 6)})
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The best wall time of the shell command, or -1 when it fails.
double time_command(const std::string& command, int runs = RUNS) {
    double best = 1e300;
    for (int run = 0; run < runs; run++) {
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

// The peer's core: libzstd's one-call decoder, loaded as the runtime loads
// its optional libraries; null when it is missing.
using libzstd_decompress = size_t (*)(void*, size_t, const void*, size_t);
libzstd_decompress peer_decompress() {
    void* lib = dlopen("libzstd.so.1", RTLD_NOW | RTLD_LOCAL);
    return lib ? reinterpret_cast<libzstd_decompress>(dlsym(lib, "ZSTD_decompress")) : nullptr;
}

// One decode of a frame without a content size, as `decompress` does it;
// the callgrind runs count this function's instructions alone.
__attribute__((noinline)) bool decode_once_ours(const bytes& frame, bytes* result) {
    size_t first = 0;
    if (zef::zstd::first_capacity(frame.data(), frame.size(), &first) != 0) return false;
    auto* start = static_cast<uint8_t*>(std::malloc(first ? first : 1));
    zef::platform::advise_huge_pages(start, first);
    zef::zstd::growing_output g{start, first, nullptr, grow_malloc, nullptr, 0};
    size_t size = 0;
    bool done = zef::zstd::decompress_growing(g, frame.data(), frame.size(), &size) == 0;
    if (done && result) result->assign(g.data, g.data + size);
    std::free(g.data);
    return done;
}

__attribute__((noinline)) bool decode_once_peer(libzstd_decompress peer, const bytes& frame, bytes& out,
                                                size_t expected) {
    return peer(out.data(), out.size(), frame.data(), frame.size()) == expected;
}

// `bench_zstd --decode ours|libzstd FRAME SIZE`: one decode, for callgrind.
int decode_mode(char** argv) {
    bytes frame = zef::zstd_corpus::read_file(argv[3]);
    size_t expected = size_t(std::atoll(argv[4]));
    bytes out(expected + 64);
    if (std::strcmp(argv[2], "ours") == 0) return decode_once_ours(frame, nullptr) ? 0 : 1;
    libzstd_decompress peer = peer_decompress();
    return peer && decode_once_peer(peer, frame, out, expected) ? 0 : 1;
}

// Instructions callgrind counts in one side's decode function, or -1.
double decode_instructions(const char* side, const std::string& frame_path, size_t size) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    self[n] = 0;
    std::string command = "valgrind --tool=callgrind --callgrind-out-file=/dev/null --collect-atstart=no "
                          "'--toggle-collect=*decode_once_*' '" +
                          std::string(self) + "' --decode " + side + " '" + frame_path + "' " +
                          std::to_string(size) + " 2>&1 >/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double total = -1;
    char text[512];
    while (std::fgets(text, sizeof text, pipe)) {
        const char* at = std::strstr(text, "Collected : ");
        if (!at) continue;
        std::string digits;
        for (const char* c = at + 12; *c; c++)
            if (*c >= '0' && *c <= '9') digits += *c;
        total = std::atof(digits.c_str());
    }
    return pclose(pipe) == 0 ? total : -1;
}

// The best wall times of a whole zef process that decompresses the file
// and of the zstd command on it, taken in turns; false when either fails.
bool time_whole(const std::string& frame_path, const std::string& dir, double* zef, double* command) {
    std::string script = dir + "/decode.zef";
    std::string text = "Zef []\nx: decompress read/binary %" + frame_path + " 'zstd\n";
    if (!zef::zstd_corpus::write_file(script, bytes(text.begin(), text.end()))) return false;
    std::string zef_command = "'" + zef::bench::default_zef() + "' '" + script + "' > /dev/null";
    std::string zstd_command = "zstd -q -d -c '" + frame_path + "' > /dev/null";
    *zef = *command = 1e300;
    for (int run = 0; run < 2 * RUNS; run++) {
        double a = time_command(zef_command, 1), b = time_command(zstd_command, 1);
        if (a < 0 || b < 0) return false;
        *zef = std::min(*zef, a);
        *command = std::min(*command, b);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--decode") == 0) return decode_mode(argv);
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
    double one_pass = time_best([&] { return decode_once_ours(piped, nullptr); });
    decode_once_ours(piped, &grown);
    if (one_pass < 0 || grown != data) {
        std::printf("one-pass decoder: wrong result\n");
        return 1;
    }
    libzstd_decompress peer = peer_decompress();
    double peer_time = peer ? time_best([&] { return decode_once_peer(peer, piped, out, data.size()); }) : -1;
    double command_piped = time_command("zstd -q -d -c '" + piped_path + "' > /dev/null");
    line("decode, size known", mib, known);
    line("decode, size queried first", mib, queried);
    line("zstd -d -c", mib, command);
    line("decode without content size, one pass", mib, one_pass);
    line("zstd -d -c, frame without content size", mib, command_piped);
    if (peer_time > 0) line("ZSTD_decompress in this process, same frame", mib, peer_time);
    double whole_zef = -1, whole_command = -1;
    bool whole = time_whole(piped_path, dir, &whole_zef, &whole_command);
    if (whole) {
        line("zef decompress read/binary, whole process", mib, whole_zef);
        line("zstd -d -c, whole process, same turns", mib, whole_command);
    }
    if (command > 0)
        std::printf("decode ratio (ours / command): %.2f, size queried %.2f (target: at least 0.50)\n",
                    command / known, command / queried);
    if (command_piped > 0)
        std::printf("decode ratio without content size (ours / command): %.2f (target: at least 0.90)\n",
                    command_piped / one_pass);
    if (peer_time > 0)
        std::printf("decode ratio without content size (ours / ZSTD_decompress): %.2f\n", peer_time / one_pass);
    if (whole)
        std::printf("whole process ratio without content size (zef / zstd -d): %.2f (target: at least 0.90)\n",
                    whole_command / whole_zef);
    {
        bytes small = corpus(0.125);
        std::string small_source = std::string(dir) + "/small", small_frame = small_source + ".zst";
        if (zef::zstd_corpus::write_file(small_source, small) &&
            std::system(("zstd -q -3 -c < '" + small_source + "' > '" + small_frame + "'").c_str()) == 0) {
            double ours_i = decode_instructions("ours", small_frame, small.size());
            double peer_i = decode_instructions("libzstd", small_frame, small.size());
            if (ours_i > 0 && peer_i > 0)
                std::printf("instructions a decoded byte (callgrind, %.1f MiB): ours %.2f  ZSTD_decompress %.2f"
                            "  (ratio %.2f)\n",
                            double(small.size()) / (1 << 20), ours_i / double(small.size()),
                            peer_i / double(small.size()), ours_i / peer_i);
        }
    }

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
