/*
 * Computes the 64-bit hash in one call or in steps: start gives the lanes, stripes folds 32-byte
 * stripes into them, and finish merges them with the total length and the last 0 to 31 bytes. The
 * running state is held in the caller's lanes, so input may come in pieces, provided each piece
 * but the last is a multiple of 32 bytes.
 */
#include "runtime/codecs/zstd_xxh64.h"

#include "runtime/codecs/zstd_bits.h"

namespace zef::xxh64 {

namespace {

constexpr uint64_t PRIME1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t PRIME2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t PRIME3 = 0x165667B19E3779F9ull;
constexpr uint64_t PRIME4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t PRIME5 = 0x27D4EB2F165667C5ull;

inline uint64_t rotl(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
inline uint64_t round(uint64_t acc, uint64_t input) { return rotl(acc + input * PRIME2, 31) * PRIME1; }
inline uint64_t merge(uint64_t h, uint64_t v) { return (h ^ round(0, v)) * PRIME1 + PRIME4; }

}  // namespace

lanes start() { return {PRIME1 + PRIME2, PRIME2, 0, 0 - PRIME1}; }

size_t stripes(lanes& l, const uint8_t* p, size_t n) {
    // Clears the low five bits: n = 100 gives 96, three stripes, and leaves 4 bytes unread. Below
    // 32 the lanes stay as they were.
    size_t whole = n & ~size_t(31);
    uint64_t v1 = l.v1, v2 = l.v2, v3 = l.v3, v4 = l.v4;
    for (const uint8_t *at = p, *end = p + whole; at < end; at += 32) {
        v1 = round(v1, zstd::read_u64(at));
        v2 = round(v2, zstd::read_u64(at + 8));
        v3 = round(v3, zstd::read_u64(at + 16));
        v4 = round(v4, zstd::read_u64(at + 24));
    }
    l = {v1, v2, v3, v4};
    return whole;
}

// The lanes merged (or the seed's start below one stripe), then the tail
// in 8-, 4- and 1-byte steps and the final avalanche.
uint64_t finish(const lanes& l, uint64_t length, const uint8_t* p) {
    // length is the total over all pieces, not the tail's size.
    const uint8_t* end = p + (length & 31);
    uint64_t h;
    if (length >= 32) {
        h = rotl(l.v1, 1) + rotl(l.v2, 7) + rotl(l.v3, 12) + rotl(l.v4, 18);
        h = merge(h, l.v1);
        h = merge(h, l.v2);
        h = merge(h, l.v3);
        h = merge(h, l.v4);
    } else {
        h = PRIME5;
    }
    h += length;
    while (end - p >= 8) {
        h ^= round(0, zstd::read_u64(p));
        h = rotl(h, 27) * PRIME1 + PRIME4;
        p += 8;
    }
    // At most 7 bytes remain here, so one 4-byte step is enough: a tail of 15 goes as 8, 4 and
    // three single bytes.
    if (end - p >= 4) {
        h ^= uint64_t(zstd::read_u32(p)) * PRIME1;
        h = rotl(h, 23) * PRIME2 + PRIME3;
        p += 4;
    }
    while (p < end) {
        h ^= *p++ * PRIME5;
        h = rotl(h, 11) * PRIME1;
    }
    // Multiplication carries changes only upwards; the shifts bring the high bits down into the
    // low ones.
    h ^= h >> 33;
    h *= PRIME2;
    h ^= h >> 29;
    h *= PRIME3;
    h ^= h >> 32;
    return h;
}

uint64_t digest(const uint8_t* p, size_t length) {
    lanes l = start();
    size_t whole = stripes(l, p, length);
    return finish(l, length, p + whole);
}

}  // namespace zef::xxh64
