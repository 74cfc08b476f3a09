#include "runtime/codecs/random.h"

#include <cstddef>

#include "runtime/codecs/checksum.h"
#include "runtime/datatypes/series.h"

namespace zef::random_generator {

namespace {

constexpr int WORDS = 624;
constexpr int SHIFT = 397;
constexpr int32_t START_SEED = 19650218;

struct state {
    int32_t words[WORDS];
    int index;  // the next word to temper; WORDS: regenerate first
};
state mt;

// Wrap-around multiply and add on words, done unsigned to stay defined.
int32_t wrap(uint32_t v) { return int32_t(v); }

void regenerate() {
    for (int k = 0; k < WORDS; k++) {
        int32_t y = wrap((uint32_t(mt.words[k]) & 0x80000000u) |
                         (uint32_t(mt.words[(k + 1) % WORDS]) & 0x7FFFFFFFu));
        int32_t w = mt.words[(k + SHIFT) % WORDS] ^ (y >> 1);
        if (y & 1) w ^= wrap(0x9908B0DFu);
        mt.words[k] = w;
    }
    mt.index = 0;
}

}  // namespace

void seed(int32_t s) {
    mt.words[0] = s;
    for (int i = 1; i < WORDS; i++) {
        int32_t p = mt.words[i - 1];
        mt.words[i] = wrap(1812433253u * uint32_t(p ^ (p >> 30)) + uint32_t(i));
    }
    mt.index = 0;
}

int32_t next() {
    if (mt.index == WORDS) regenerate();
    int32_t y = mt.words[mt.index++];
    y ^= y >> 11;
    y ^= wrap(uint32_t(y) << 7) & wrap(0x9D2C5680u);
    y ^= wrap(uint32_t(y) << 15) & wrap(0xEFC60000u);
    y ^= y >> 18;
    return y;
}

// Four bytes from the provider; a source that cannot serve raises an
// error rather than answer predictable bytes.
int32_t secure_next() {
    uint8_t b[4];
    crypto::gen_random(b, sizeof b);
    uint32_t w = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return int32_t(w & 0x7FFFFFFFu);
}

int32_t int_between(bool secure, int32_t n) {
    if (n == 0) return 0;
    if (n == INT32_MIN) return -1 - (secure ? secure_next() : next());
    bool negative = n < 0;
    if (negative) n = -n;
    int32_t limit = (INT32_MAX / n) * n;
    int32_t r;
    do r = secure ? secure_next() : next();
    while (r >= limit);
    int32_t result = r % n + 1;
    return negative ? -result : result;
}

void init() {
    seed(START_SEED);
    series::hooks.random_between = int_between;
    series::hooks.random_seed = seed;
}

}  // namespace zef::random_generator
