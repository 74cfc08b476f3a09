// The method words and the three sums computed by the program itself.
#include "runtime/codecs/checksum.h"

#include <array>
#include <cstring>

#include "runtime/fire.h"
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

uint32_t crc32_update(uint32_t crc, const uint8_t* data, size_t length) {
    uint32_t c = ~crc;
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
    return ~c;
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

int32_t adler32(const uint8_t* data, size_t length) {
    uint32_t a = 1, b = 0;
    while (length > 0) {
        size_t block = length < ADLER_BLOCK ? length : ADLER_BLOCK;
        length -= block;
        for (; block >= 16; block -= 16, data += 16) {
            for (int k = 0; k < 16; k++) {
                a += data[k];
                b += a;
            }
        }
        while (block--) {
            a += *data++;
            b += a;
        }
        a %= ADLER_BASE;
        b %= ADLER_BASE;
    }
    return int32_t(b << 16 | a);
}

}  // namespace zef::checksum
