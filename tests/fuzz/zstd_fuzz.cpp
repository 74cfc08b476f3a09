// Runs the Zstandard decoder over arbitrary bytes as the codec's callers
// do: the size query, then a decode into a destination of exactly the
// size reported (so one byte written too far is out of bounds), and the
// buffer-making entry of zefbin. Any input may be refused; none may crash,
// and the modes must agree: what write mode decodes, counting measures the
// same, and a query's size is always enough.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "runtime/codecs/zstd.h"
#include "runtime/codecs/zstd_decoder.h"

using namespace zef;

namespace {

// Counted sizes are real, but a few bytes of RLE blocks can claim
// gigabytes: the decode step stops short of those.
constexpr size_t MOST_DECODED = 64u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t needed = 0;
    int r = zstd::decompress(nullptr, 0, data, size, &needed);
    if (r == 0 && needed != 0) __builtin_trap();
    if (r != 1 || needed > MOST_DECODED) return 0;
    auto* out = static_cast<uint8_t*>(std::malloc(needed));
    zstd::decoder d;
    uint64_t written = 0;
    r = zstd::decode_frames(d, data, size, out, needed, &written, false);
    if (r == 1) __builtin_trap();
    if (r == 0) {
        if (written != needed) __builtin_trap();
        uint64_t counted = 0;
        if (zstd::decode_frames(d, data, size, nullptr, 0, &counted, true) != 0 || counted != written)
            __builtin_trap();
    }
    std::free(out);
    size_t made = 0;
    uint8_t* buffer = compression::zstd_decompress_new(data, size, &made);
    if ((buffer != nullptr) != (r == 0) || (buffer && made != needed)) __builtin_trap();
    compression::free_buffer(buffer);
    return 0;
}
