// The method words and the two containers around DEFLATE data: zlib
// (RFC 1950, an Adler-32 after) and gzip (RFC 1952, one member, a CRC-32
// and the size after).
//
// A gzip member's size field is outside data like the rest: it answers a
// size query only when it is below 2^31 and plausible for the data it
// follows, else the data is counted through; and the decoded size must
// equal it exactly, so data longer than it is refused rather than cut.
#include <cstring>

#include "runtime/codecs/checksum.h"
#include "runtime/codecs/compression.h"
#include "runtime/codecs/method_words.h"

namespace zef::compression {

namespace {

struct state {
    codecs::method_words<METHOD_COUNT> words;
};
state cm;

const char* const method_names[METHOD_COUNT] = {"zlib", "deflate", "gzip", "zstd"};

// No DEFLATE stream expands its data more than this many times (a 258-byte
// match in two bits, four to the byte, less the block headers).
constexpr uint64_t MAX_EXPANSION = 1032;

constexpr uint8_t FHCRC = 1u << 1;
constexpr uint8_t FEXTRA = 1u << 2;
constexpr uint8_t FNAME = 1u << 3;
constexpr uint8_t FCOMMENT = 1u << 4;
constexpr uint8_t FRESERVED = 0xE0;

inline uint32_t load32be(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint32_t load32le(const uint8_t* p) {
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline void store32be(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void store32le(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Skips a zero-terminated field; false when the input ends first.
bool skip_string(const uint8_t* source, size_t length, size_t& at) {
    const void* zero = at < length ? std::memchr(source + at, 0, length - at) : nullptr;
    if (!zero) return false;
    at = size_t(static_cast<const uint8_t*>(zero) - source) + 1;
    return true;
}

}  // namespace

void init_methods() { cm.words.make(method_names); }

method method_of(uint32_t symbol_id) { return method(cm.words.find(symbol_id)); }

// FLG says the level as passed: without one, FLEVEL 0, though the data is
// compressed at the default level.
int zlib_compress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                  int level, size_t* size) {
    if (capacity < ZLIB_OVERHEAD) {
        *size = length + ZLIB_OVERHEAD;
        return MALFORMED;
    }
    destination[0] = 0x78;
    destination[1] = level == 6 ? 0x9C : level > 6 ? 0xDA : level >= 2 ? 0x5E : 0x01;
    int r = deflate_compress(destination + 2, capacity - 2, source, length, level, size);
    *size += ZLIB_OVERHEAD;
    if (r != DONE) return r;
    if (*size > capacity) return TOO_SMALL;
    store32be(destination + *size - 4, uint32_t(checksum::adler32(source, length)));
    return DONE;
}

int zlib_decompress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                    size_t* size) {
    *size = 0;
    if (length < ZLIB_OVERHEAD) return MALFORMED;
    uint32_t cmf = source[0], flg = source[1];
    if ((cmf * 256 + flg) % 31 != 0 || (cmf & 15) != 8 || (cmf >> 4) > 7 || (flg & 0x20)) return MALFORMED;
    int r = deflate_decompress(destination, capacity, source + 2, length - 6, size);
    if (r != DONE) return r;
    uint32_t adler = uint32_t(checksum::adler32(destination, *size));
    return adler == load32be(source + length - 4) ? DONE : MALFORMED;
}

// Always a new member: data that is itself a gzip member is wrapped like
// any other, so that decompressing gives it back.
int gzip_compress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                  int level, size_t* size) {
    if (capacity < GZIP_OVERHEAD) {
        *size = length + GZIP_OVERHEAD;
        return MALFORMED;
    }
    static const uint8_t header[8] = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0};
    std::memcpy(destination, header, sizeof header);
    destination[8] = level == 9 ? 2 : level >= 2 && level <= 8 ? 0 : 4;
    destination[9] = 4;
    int r = deflate_compress(destination + 10, capacity - 10, source, length, level, size);
    *size += GZIP_OVERHEAD;
    if (r != DONE) return r;
    if (*size > capacity) return TOO_SMALL;
    store32le(destination + *size - 8, uint32_t(checksum::crc32(source, length)));
    store32le(destination + *size - 4, uint32_t(length));
    return DONE;
}

int gzip_decompress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                    size_t* size) {
    *size = 0;
    if (length < GZIP_OVERHEAD) return MALFORMED;
    if (source[0] != 0x1F || source[1] != 0x8B || source[2] != 0x08) return MALFORMED;
    uint8_t flags = source[3];
    if (flags & FRESERVED) return MALFORMED;
    size_t at = 10;
    if (flags & FEXTRA) {
        size_t xlen = size_t(source[at]) | size_t(source[at + 1]) << 8;
        if (xlen > length - 12) return MALFORMED;
        at += 2 + xlen;
    }
    if ((flags & FNAME) && !skip_string(source, length, at)) return MALFORMED;
    if ((flags & FCOMMENT) && !skip_string(source, length, at)) return MALFORMED;
    if (flags & FHCRC) {
        if (at + 2 >= length) return MALFORMED;
        uint32_t stored = uint32_t(source[at]) | uint32_t(source[at + 1]) << 8;
        if (stored != (uint32_t(checksum::crc32(source, at)) & 0xFFFF)) return MALFORMED;
        at += 2;
    }
    // The header may reach into the trailer's bytes; the data is what lies
    // between them.
    if (at > length - 8) return MALFORMED;
    uint32_t stored_crc = load32le(source + length - 8);
    uint32_t isize = load32le(source + length - 4);
    size_t data_length = length - 8 - at;
    bool trusted = isize < 0x80000000u && isize <= MAX_EXPANSION * data_length;
    if (trusted && isize > capacity) {
        *size = isize;
        return TOO_SMALL;
    }
    int r = deflate_decompress(destination, capacity, source + at, data_length, size);
    if (r != DONE && r != TOO_SMALL) return r;
    if (*size != isize) return MALFORMED;
    if (r == TOO_SMALL) return r;
    return uint32_t(checksum::crc32(destination, *size)) == stored_crc ? DONE : MALFORMED;
}

}  // namespace zef::compression
