// CRC-32, Adler-32 and SHA-256 over 100 MiB of random bytes against
// python3's zlib.crc32, zlib.adler32 and hashlib.sha256 on the same bytes,
// in one run: prints the throughput of each and the ratios (ours over
// python's throughput; the targets are 0.8 or more for the two sums, and
// 0.9 or more for SHA-256, which both take from the same library).
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/python_timing.h"
#include "bench/same_cpu.h"
#include "runtime/codecs/checksum.h"

int main() {
    using namespace zef;
    bench::stay_on_this_cpu();
    constexpr size_t DATA_BYTES = 100u << 20;
    std::vector<uint8_t> data(DATA_BYTES);
    std::mt19937_64 rng(105);
    for (size_t i = 0; i < data.size(); i += 8) {
        uint64_t v = rng();
        for (int k = 0; k < 8; k++) data[i + k] = uint8_t(v >> (8 * k));
    }
    volatile int32_t sink = 0;
    double ours[3] = {
        bench::best_of(3, [&] { sink = sink + checksum::crc32(data.data(), data.size()); }),
        bench::best_of(3, [&] { sink = sink + checksum::adler32(data.data(), data.size()); }),
        bench::best_of(3, [&] {
            sink = sink + checksum::crypto_digest(data.data(), data.size(), checksum::CODE_SHA256).bytes[0];
        }),
    };
    std::vector<double> python = bench::python_timings(
        std::string(bench::PYTHON_BEST) +
            "import hashlib, zlib\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "print(best(lambda: zlib.crc32(data)), best(lambda: zlib.adler32(data)),"
            " best(lambda: hashlib.sha256(data).digest()))",
        {&data}, 3);
    const char* names[3] = {"crc32", "adler32", "sha256"};
    double mb = double(DATA_BYTES) / (1 << 20);
    for (int i = 0; i < 3; i++) {
        std::printf("%-8s ours %7.1f MB/s", names[i], mb / ours[i]);
        if (!python.empty())
            std::printf("   python3 %7.1f MB/s   ratio %.2fx\n", mb / python[i], python[i] / ours[i]);
        else
            std::printf("   python3 not run\n");
    }
    return 0;
}
