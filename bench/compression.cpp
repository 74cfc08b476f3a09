// DEFLATE over 20 MiB of mixed data (text-like lines, random runs, runs of
// one byte) against python3's zlib on the same bytes, in one run: level-6
// compression of the raw stream, and decompression of that stream into a
// buffer of its size. Prints the throughput of each and the ratios (ours
// over python's throughput; the targets are 0.5 or more for compression,
// whose output is fixed byte for byte, and 0.8 or more for
// decompression).
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/python_timing.h"
#include "bench/same_cpu.h"
#include "runtime/codecs/compression.h"

namespace {

constexpr size_t DATA_BYTES = 20u << 20;

std::vector<uint8_t> mixed_data() {
    std::mt19937 rng(108);
    std::vector<std::string> words;
    for (int i = 0; i < 2000; i++) {
        std::string w;
        for (int k = int(rng() % 9); k >= 0; k--) w += char('a' + rng() % 26);
        words.push_back(w);
    }
    std::vector<uint8_t> out;
    out.reserve(DATA_BYTES + 4096);
    while (out.size() < DATA_BYTES) {
        uint32_t kind = rng() % 10;
        if (kind < 6) {
            for (int k = 0; k < 50; k++) {
                const std::string& w = words[rng() % words.size()];
                out.insert(out.end(), w.begin(), w.end());
                out.push_back(' ');
            }
            out.back() = '\n';
        } else if (kind < 8) {
            for (int k = int(rng() % 2000); k >= 0; k--) out.push_back(uint8_t(rng()));
        } else {
            out.insert(out.end(), rng() % 3000 + 1, uint8_t(rng()));
        }
    }
    out.resize(DATA_BYTES);
    return out;
}

}  // namespace

int main() {
    using namespace zef;
    bench::stay_on_this_cpu();
    std::vector<uint8_t> data = mixed_data();
    std::vector<uint8_t> stream(data.size() + data.size() / 2048 + 32);
    size_t packed = 0;
    double deflate = bench::best_of(3, [&] {
        compression::deflate_compress(stream.data(), stream.size(), data.data(), data.size(), 6, &packed);
    });
    stream.resize(packed);
    std::vector<uint8_t> out(data.size());
    size_t unpacked = 0;
    double inflate = bench::best_of(3, [&] {
        compression::deflate_decompress(out.data(), out.size(), stream.data(), stream.size(), &unpacked);
    });
    if (unpacked != data.size() || out != data) {
        std::printf("the stream does not decode to the data\n");
        return 1;
    }
    // Python compresses the data itself, and decodes our stream.
    std::vector<double> python = bench::python_timings(
        std::string(bench::PYTHON_BEST) +
            "import zlib\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "stream = open(sys.argv[2], 'rb').read()\n"
            "def deflate():\n"
            "    c = zlib.compressobj(6, zlib.DEFLATED, -15)\n"
            "    c.compress(data) + c.flush()\n"
            "print(best(deflate), best(lambda: zlib.decompress(stream, -15, len(data))))",
        {&data, &stream}, 2);
    double mb = double(data.size()) / (1 << 20);
    std::printf("%.0f MiB of mixed data, level 6: %zu bytes\n", mb, packed);
    const char* names[2] = {"deflate", "inflate"};
    double ours[2] = {deflate, inflate};
    for (int i = 0; i < 2; i++) {
        std::printf("%-8s ours %7.1f MB/s", names[i], mb / ours[i]);
        if (!python.empty())
            std::printf("   python3 zlib %7.1f MB/s   ratio %.2fx\n", mb / python[i], python[i] / ours[i]);
        else
            std::printf("   python3 not run\n");
    }
    return 0;
}
