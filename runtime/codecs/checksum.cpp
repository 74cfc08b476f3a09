// The method words and the three sums computed by the program itself.
#include "runtime/codecs/checksum.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "runtime/base/fire.h"
#include "runtime/codecs/method_words.h"

namespace zef::checksum {

namespace {

struct state {
    codecs::method_words<METHOD_WORDS> words;
};
state cs;

const char* const method_names[METHOD_WORDS] = {"tcp",    "md5",    "sha1",   "crc32", "adler32",
                                                "sha256", "sha384", "sha512", "hash"};

// Slicing by eight: table[0] is the byte-wise table of the reflected
// polynomial, table[k] advances a byte's CRC through k more zero bytes, so
// eight bytes are folded in with eight independent lookups.
using crc_tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr crc_tables make_crc_tables() {
    crc_tables t{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; n++)
        for (int k = 1; k < 8; k++) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr crc_tables crc_table = make_crc_tables();

inline uint32_t load32le(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // x86-64 is little-endian
}

// Adler-32's blocks: short enough that neither sum leaves 32 bits before it
// is reduced, whatever the bytes.
constexpr size_t ADLER_BLOCK = 3854;
constexpr uint32_t ADLER_BASE = 65521;

}  // namespace

void init() { cs.words.make(method_names); }

method_word method_of(uint32_t symbol_id) { return method_word(cs.words.find(symbol_id)); }

method_code method_code_of(method_word w) {
    switch (w) {
        case WORD_TCP: return CODE_TCP;
        case WORD_CRC32: return CODE_CRC32;
        case WORD_MD5: return CODE_MD5;
        case WORD_SHA1: return CODE_SHA1;
        case WORD_SHA256: return CODE_SHA256;
        case WORD_SHA384: return CODE_SHA384;
        case WORD_SHA512: return CODE_SHA512;
        default: runtime_error(RUNTIME_NO_CASE, "no value matched in CASE");
    }
}

uint32_t digest_size(int code) {
    static constexpr uint32_t sizes[] = {0, 0, 16, 20, 32, 48, 64};
    return code >= 0 && code <= CODE_SHA512 ? sizes[code] : 0;
}

namespace {

// The table's way, eight bytes a round; `c` is the CRC register, not
// inverted.
uint32_t crc_by_table(uint32_t c, const uint8_t* data, size_t length) {
    while (length >= 8) {
        uint32_t lo = load32le(data) ^ c;
        uint32_t hi = load32le(data + 4);
        c = crc_table[7][lo & 0xFF] ^ crc_table[6][(lo >> 8) & 0xFF] ^
            crc_table[5][(lo >> 16) & 0xFF] ^ crc_table[4][lo >> 24] ^
            crc_table[3][hi & 0xFF] ^ crc_table[2][(hi >> 8) & 0xFF] ^
            crc_table[1][(hi >> 16) & 0xFF] ^ crc_table[0][hi >> 24];
        data += 8;
        length -= 8;
    }
    while (length--) c = crc_table[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return c;
}

#if defined(__x86_64__)
// Carry-less multiplication folds 64 bytes at a time into four 128-bit
// lanes, then the lanes into one, then 128 bits into 32 by Barrett
// reduction; the constants are powers of x modulo the reflected
// polynomial. `length` is a multiple of 16, at least 64.
[[gnu::target("pclmul,sse4.1")]] inline __m128i load(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
[[gnu::target("pclmul,sse4.1")]] inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

[[gnu::target("pclmul,sse4.1")]] uint32_t crc_by_folding(uint32_t c, const uint8_t* data, size_t length) {
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly_mu = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(int(c)));
    __m128i x2 = load(data + 16), x3 = load(data + 32), x4 = load(data + 48);
    data += 64;
    length -= 64;
    for (; length >= 64; data += 64, length -= 64) {
        x1 = fold(x1, k1k2, load(data));
        x2 = fold(x2, k1k2, load(data + 16));
        x3 = fold(x3, k1k2, load(data + 32));
        x4 = fold(x4, k1k2, load(data + 48));
    }
    x1 = fold(x1, k3k4, x2);
    x1 = fold(x1, k3k4, x3);
    x1 = fold(x1, k3k4, x4);
    for (; length >= 16; data += 16, length -= 16) x1 = fold(x1, k3k4, load(data));
    // 128 bits to 64, then 64 to 32, then the reduction.
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k3k4, x1, 0x01), _mm_srli_si128(x1, 8));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly_mu, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly_mu, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(t, x1), 1));
}

const bool can_fold = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
#endif

}  // namespace

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t length) {
    uint32_t c = ~crc;
#if defined(__x86_64__)
    if (can_fold && length >= 64) {
        size_t folded = length & ~size_t(15);
        c = crc_by_folding(c, data, folded);
        data += folded;
        length -= folded;
    }
#endif
    return ~crc_by_table(c, data, length);
}

int32_t crc32(const uint8_t* data, size_t length) { return int32_t(crc32_update(0, data, length)); }

// The sum is kept in 64 bits and folded until it fits 16, so no length
// overflows it; up to the lengths a 32-bit sum held, the result is the same
// as folding that sum twice.
int32_t internet_checksum(const uint8_t* data, size_t length) {
    uint64_t s = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) s += uint32_t(data[i]) << 8 | data[i + 1];
    if (i < length) s += data[i];
    while (s >> 16) s = (s >> 16) + (s & 0xFFFF);
    return int32_t(~uint32_t(s) & 0xFFFF);
}

// Sixteen bytes at a time: a group adds its byte sum to a and, to b, 16
// times a as it was plus each byte weighted by 16 down to 1; the block's
// groups are summed in vectors and folded into a and b once per block.
int32_t adler32(const uint8_t* data, size_t length) {
    uint32_t a = 1, b = 0;
    while (length > 0) {
        size_t block = length < ADLER_BLOCK ? length : ADLER_BLOCK;
        length -= block;
        size_t groups = block / 16;
#if defined(__x86_64__)
        if (groups > 0) {
            const __m128i zero = _mm_setzero_si128();
            const __m128i weights_low = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
            const __m128i weights_high = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i sums = zero, prefixes = zero, weighted = zero;
            for (size_t g = 0; g < groups; g++, data += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
                prefixes = _mm_add_epi64(prefixes, sums);
                sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights_low));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights_high));
            }
            uint64_t lanes[2], prefix_lanes[2];
            uint32_t weight_lanes[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sums);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix_lanes), prefixes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(weight_lanes), weighted);
            uint64_t wide_b = b + 16 * (uint64_t(a) * groups + prefix_lanes[0] + prefix_lanes[1]) +
                              uint64_t(weight_lanes[0]) + weight_lanes[1] + weight_lanes[2] + weight_lanes[3];
            a += uint32_t(lanes[0] + lanes[1]);
            b = uint32_t(wide_b % ADLER_BASE);
        }
#else
        for (size_t g = 0; g < groups; g++, data += 16) {
            for (int k = 0; k < 16; k++) {
                a += data[k];
                b += a;
            }
        }
#endif
        for (block -= groups * 16; block > 0; block--) {
            a += *data++;
            b += a;
        }
        a %= ADLER_BASE;
        b %= ADLER_BASE;
    }
    return int32_t(b << 16 | a);
}

}  // namespace zef::checksum
