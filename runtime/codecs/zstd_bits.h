// The Zstandard decoder's readers: little-endian fields, and the backward
// bit reader that Huffman streams, FSE-coded Huffman weights and sequence
// bitstreams are read with. Every stream is outside input, so the reader
// never touches a byte before its stream's start: once it is there it
// supplies zero bits, and the count of bits it has supplied beyond the
// stream is what the end checks look at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zef::zstd {

// Whether the processor has BMI2's shifts, which the hot loops are also
// compiled for.
inline bool has_bmi2() {
    static const bool yes = __builtin_cpu_supports("bmi2");
    return yes;
}

inline uint32_t read_u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t read_u24(const uint8_t* p) { return read_u16(p) | uint32_t(p[2]) << 16; }
inline uint32_t read_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t read_u64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// A 64-bit container filled from the 8 bytes at `ptr`, read from its top
// down. The bits still to read are (ptr - start) * 8 + 64 - consumed;
// a negative figure is the count of zero bits supplied past the start.
// A stream shorter than 8 bytes sits in the container's low bytes with the
// empty high bytes counted as consumed, so the same figure holds.
struct backward_reader {
    const uint8_t* start;
    const uint8_t* ptr;
    uint64_t bits;
    uint32_t consumed;

    // False for an empty stream or one whose last byte holds no end
    // marker (the highest set bit, above which the padding lies).
    bool init(const uint8_t* stream, size_t size) {
        if (size == 0 || stream[size - 1] == 0) return false;
        start = stream;
        if (size >= 8) {
            ptr = stream + size - 8;
            bits = read_u64(ptr);
            consumed = 0;
        } else {
            ptr = stream;
            bits = 0;
            for (size_t i = 0; i < size; i++) bits |= uint64_t(stream[i]) << (8 * i);
            consumed = uint32_t(8 - size) * 8;
        }
        consumed += uint32_t(__builtin_clz(stream[size - 1])) - 23;
        return true;
    }

    int64_t remaining() const { return int64_t(ptr - start) * 8 + 64 - int64_t(consumed); }
    // Every bit read and not one zero supplied past the start.
    bool exhausted_exactly() const { return ptr == start && consumed == 64; }

    // The next n bits (0 to 56) without taking them; valid while at least n
    // bits are in the container, zeros beyond the start once it is reached.
    uint64_t peek(uint32_t n) const { return ((bits << (consumed & 63)) >> 1) >> ((63 - n) & 63); }
    // The same with fewer checks, for loops that keep consumed + n <= 64
    // and n >= 1.
    uint64_t peek_fast(uint32_t n) const { return (bits << consumed) >> (64 - n); }
    void skip(uint32_t n) { consumed += n; }
    uint64_t read(uint32_t n) {
        uint64_t v = peek(n);
        consumed += n;
        return v;
    }

    // At least 57 bits in the container unless the start is near: the fast
    // refill when 8 whole bytes lie between the start and the new window.
    // Past the start the container empties, so every later read gives
    // zeros while the count of consumed bits goes on.
    void refill() {
        if (ptr >= start + 8) {
            ptr -= consumed >> 3;
            consumed &= 7;
            bits = read_u64(ptr);
            return;
        }
        if (ptr == start) {
            if (consumed > 64) bits = 0;
            return;
        }
        uint32_t bytes = consumed >> 3;
        if (size_t(ptr - start) < bytes) bytes = uint32_t(ptr - start);
        ptr -= bytes;
        consumed -= bytes * 8;
        bits = read_u64(ptr);
    }
    // The fast refill alone, for loops that know it is due.
    void refill_fast() {
        ptr -= consumed >> 3;
        consumed &= 7;
        bits = read_u64(ptr);
    }
    // Whether a refill takes the fast path and leaves at least 57 bits.
    bool far_from_start() const { return ptr >= start + 8; }
};

}  // namespace zef::zstd
