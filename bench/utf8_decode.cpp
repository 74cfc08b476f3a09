// UTF-8 decoding of ASCII text into a string buffer, against a plain
// memcpy of the same bytes; prints the time ratio (1.0 is memory speed).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/base/init.h"
#include "runtime/base/memory.h"
#include "runtime/core/text_codecs.h"

using namespace zef;

namespace {

// Keeps the fastest round, since other load on the machine can only lengthen a run; with no rounds
// the initial 1e30 comes back.
template <typename F>
double best_seconds(int rounds, F&& f) {
    double best = 1e30;
    for (int i = 0; i < rounds; i++) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        if (s < best) best = s;
    }
    return best;
}

}  // namespace

int main() {
    runtime::init();
    const uint32_t size = 16u << 20;
    std::vector<uint8_t> text(size);
    const char line[] = "The quick brown fox jumps over the lazy dog; 0123456789.\n";
    // sizeof counts the closing zero byte, so the modulus is 58 - 1 = 57 and text[57] is 'T'
    // again, with no zero in the text.
    for (uint32_t i = 0; i < size; i++) text[i] = uint8_t(line[i % (sizeof line - 1)]);
    std::vector<uint8_t> copy(size);

    // Made before the clock starts, so the rounds don't time the string's creation.
    node target = unicode::utf8_to_new_string(text.data(), size);
    double decode = best_seconds(20, [&] {
        unicode::utf8_to_string(text.data(), size, memory::buffer(target), nullptr, false);
    });
    double plain = best_seconds(20, [&] {
        std::memcpy(copy.data(), text.data(), size);
        // Tells the compiler that the copied bytes may be read; without it the memcpy, whose
        // result is never used, could be dropped.
        asm volatile("" : : "r"(copy.data()) : "memory");
    });
    // Expects one byte a character in the buffer, equal to the ASCII input.
    if (std::memcmp(memory::buffer(target)->head_ptr(), text.data(), size) != 0) {
        std::puts("decoded text differs");
        return 1;
    }
    std::printf("utf8 decode of %u ASCII bytes: %.3f ms, memcpy %.3f ms, ratio %.2f\n", size,
                decode * 1e3, plain * 1e3, decode / plain);
    return 0;
}
