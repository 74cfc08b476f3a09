// The DEFLATE decoder (RFC 1951): one raw stream from a byte buffer into a
// destination, in one call, with nothing kept between calls.
//
// Output that does not fit is counted but not written, so a call with a
// null destination and capacity 0 decodes the whole stream and answers its
// exact size. The input is outside data: every read is bounded by the
// input's end, and a stream that ends before its final block's
// end-of-block code is malformed (2), never completed with made-up bits.
//
// Symbols are decoded through a table of the first FAST_BITS bits; a
// pattern the table does not settle (a longer code, or one that no code of
// an incomplete set covers) is found by binary search over the canonical
// codes, left-justified and sorted, where an uncovered pattern decodes to
// the code just below it. Over-subscribed code sets are refused (2);
// incomplete ones decode, since valid streams hold a lone distance code.
#include <cstring>

#include "runtime/codecs/compression.h"
#include "runtime/codecs/deflate_tables.h"

namespace zef::compression {

namespace {

using namespace tables;

constexpr uint32_t FAST_BITS = 10;
constexpr uint32_t FAST_MASK = (1u << FAST_BITS) - 1;
constexpr uint32_t MAX_LITERALS = 288;
constexpr uint32_t MAX_DISTANCES = 32;
constexpr uint32_t CODE_LENGTHS = 19;

// Room a match may write past its end in the fast copy: eight-byte words.
constexpr size_t COPY_SLACK = 8;
constexpr size_t MAX_MATCH = 258;


struct reversed_bytes {
    uint8_t r[256];
    constexpr reversed_bytes() : r{} {
        for (int i = 0; i < 256; i++) {
            uint8_t v = 0;
            for (int b = 0; b < 8; b++)
                if (i & (1 << b)) v |= uint8_t(0x80 >> b);
            r[i] = v;
        }
    }
};
constexpr reversed_bytes reversed;

inline uint32_t reverse16(uint32_t v) { return uint32_t(reversed.r[v & 0xFF]) << 8 | reversed.r[(v >> 8) & 0xFF]; }

// One alphabet's decoding tables. An entry is symbol << 4 | length; a
// sorted entry carries its left-justified code in bits 16 to 31 as well.
// A fast entry of 0 sends the pattern to the search.
struct huffman {
    uint32_t fast[1u << FAST_BITS];
    uint32_t sorted[MAX_LITERALS];
    uint32_t count;
};

// False for an over-subscribed set of lengths.
bool build(huffman& h, const uint8_t* lengths, uint32_t n) {
    uint32_t count[16] = {};
    for (uint32_t i = 0; i < n; i++) count[lengths[i]]++;
    int32_t left = 1;
    for (int len = 1; len < 16; len++) {
        left = (left << 1) - int32_t(count[len]);
        if (left < 0) return false;
    }
    uint32_t next_code[16] = {}, offset[16] = {};
    uint32_t code = 0;
    for (int len = 1; len < 16; len++) {
        code = (code + (len > 1 ? count[len - 1] : 0)) << 1;
        next_code[len] = code;
    }
    offset[0] = 0;
    offset[1] = count[0];
    for (int len = 1; len < 15; len++) offset[len + 1] = offset[len] + count[len];
    std::memset(h.fast, 0, sizeof h.fast);
    for (uint32_t symbol = 0; symbol < n; symbol++) {
        uint32_t len = lengths[symbol];
        if (len == 0) {
            h.sorted[offset[0]++] = 0;
            continue;
        }
        uint32_t c = next_code[len]++;
        uint32_t entry = symbol << 4 | len;
        h.sorted[offset[len]++] = (c << (16 - len)) << 16 | entry;
        if (len <= FAST_BITS) {
            uint32_t r = reverse16(c) >> (16 - len);
            for (uint32_t k = r; k <= FAST_MASK; k += 1u << len) h.fast[k] = entry;
        }
    }
    h.count = n;
    return true;
}

// The entry whose left-justified code is the largest at or below the next
// 16 bits (read first bit most significant).
uint32_t search(const huffman& h, uint64_t buffer) {
    uint32_t key = reverse16(uint32_t(buffer)) << 16 | 0xFFFF;
    uint32_t low = 0, high = h.count;  // first entry above the key
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (h.sorted[mid] > key) high = mid;
        else low = mid + 1;
    }
    return low > 0 ? h.sorted[low - 1] : 0;
}

struct fixed_tables {
    huffman literals, distances;
    fixed_tables() {
        uint8_t lengths[MAX_LITERALS];
        for (uint32_t s = 0; s < MAX_LITERALS; s++) lengths[s] = fixed_literal_length(int(s));
        build(literals, lengths, MAX_LITERALS);
        std::memset(lengths, FIXED_DISTANCE_LENGTH, MAX_DISTANCES);
        build(distances, lengths, MAX_DISTANCES);
    }
};

const fixed_tables& fixed() {
    static const fixed_tables built;
    return built;
}

struct inflater {
    // Bit reader: `bits` bits of `buffer` are counted, least significant
    // first; the bits above them, when any, are the next input bits
    // already loaded. `in` is the first input byte not counted.
    const uint8_t* in;
    const uint8_t* end;
    uint64_t buffer = 0;
    uint32_t bits = 0;
    // Output: bytes below `capacity` are written, every byte is counted.
    uint8_t* destination;
    size_t capacity;
    size_t produced = 0;
    // Below this count of output, a whole match and its slack fit below
    // the capacity.
    size_t fast_end;

    huffman literals, distances;

    inflater(uint8_t* d, size_t c, const uint8_t* s, size_t n)
        : in(s), end(s + n), destination(d), capacity(c) {
        size_t room = c < OUTPUT_LIMIT ? c : OUTPUT_LIMIT;
        fast_end = room > MAX_MATCH + COPY_SLACK ? room - MAX_MATCH - COPY_SLACK : 0;
    }

    void refill() {
        if (end - in >= 8) {
            uint64_t word;
            std::memcpy(&word, in, 8);
            buffer |= word << bits;
            in += (63 - bits) >> 3;
            bits |= 56;
        } else {
            while (bits <= 56 && in < end) {
                buffer |= uint64_t(*in++) << bits;
                bits += 8;
            }
        }
    }
    // False when the input has fewer bits left.
    bool take(uint32_t n, uint32_t& value) {
        if (n > bits) return false;
        value = uint32_t(buffer & ((uint64_t(1) << n) - 1));
        buffer >>= n;
        bits -= n;
        return true;
    }
    bool decode(const huffman& h, uint32_t& symbol) {
        uint32_t e = h.fast[buffer & FAST_MASK];
        if (e == 0) e = search(h, buffer);
        uint32_t len = e & 15;
        if (len > bits) return false;
        buffer >>= len;
        bits -= len;
        symbol = (e >> 4) & 0xFFF;
        return true;
    }

    int stored_block() {
        uint32_t skip, len, nlen;
        if (!take(bits & 7, skip)) return MALFORMED;
        refill();
        if (!take(16, len) || !take(16, nlen)) return MALFORMED;
        if (len == 0) return DONE;
        // Back to the first byte not yet read as bits; the buffer is empty.
        in -= bits >> 3;
        buffer = 0;
        bits = 0;
        if (size_t(end - in) < len) return STORED_PAST_END;
        if (produced < capacity) {
            size_t n = capacity - produced < len ? capacity - produced : len;
            std::memcpy(destination + produced, in, n);
        }
        produced += len;
        in += len;
        return produced > OUTPUT_LIMIT ? MALFORMED : DONE;
    }

    int dynamic_tables() {
        uint32_t hlit, hdist, hclen;
        refill();
        if (!take(5, hlit) || !take(5, hdist) || !take(4, hclen)) return MALFORMED;
        hlit += 257;
        hdist += 1;
        hclen += 4;
        uint8_t code_lengths[CODE_LENGTHS] = {};
        for (uint32_t i = 0; i < hclen; i++) {
            uint32_t v;
            refill();
            if (!take(3, v)) return MALFORMED;
            code_lengths[code_length_order[i]] = uint8_t(v);
        }
        huffman& codes = distances;  // free until the distance table is built
        if (!build(codes, code_lengths, CODE_LENGTHS)) return MALFORMED;
        uint8_t lengths[MAX_LITERALS + MAX_DISTANCES];
        uint32_t total = hlit + hdist;
        for (uint32_t i = 0; i < total;) {
            uint32_t symbol, repeat, value = 0;
            refill();
            if (!decode(codes, symbol)) return MALFORMED;
            if (symbol < 16) {
                lengths[i++] = uint8_t(symbol);
                continue;
            }
            if (symbol == 16) {
                if (i == 0 || !take(2, repeat)) return MALFORMED;
                value = lengths[i - 1];
                repeat += 3;
            } else if (symbol == 17) {
                if (!take(3, repeat)) return MALFORMED;
                repeat += 3;
            } else {
                if (!take(7, repeat)) return MALFORMED;
                repeat += 11;
            }
            if (i + repeat > total) return MALFORMED;
            std::memset(lengths + i, int(value), repeat);
            i += repeat;
        }
        // A literal/length code without a single symbol could never reach
        // the end of its block: refused at once rather than counted out.
        bool any = false;
        for (uint32_t i = 0; i < hlit; i++) any |= lengths[i] != 0;
        if (!any) return MALFORMED;
        if (!build(literals, lengths, hlit) || !build(distances, lengths + hlit, hdist)) return MALFORMED;
        return DONE;
    }

    // Copies a match of `length` bytes from `distance` back (already
    // checked against the bytes produced).
    void copy_match(uint32_t length, uint32_t distance) {
        if (produced < fast_end) {
            uint8_t* to = destination + produced;
            const uint8_t* from = to - distance;
            if (distance >= COPY_SLACK) {
                uint8_t* stop = to + length;
                do {
                    std::memcpy(to, from, 8);
                    to += 8;
                    from += 8;
                } while (to < stop);
            } else if (distance == 1) {
                std::memset(to, *from, length);
            } else {
                for (uint32_t k = 0; k < length; k++) to[k] = from[k];
            }
        } else if (produced < capacity) {
            size_t n = capacity - produced < length ? capacity - produced : length;
            uint8_t* to = destination + produced;
            const uint8_t* from = to - distance;
            for (size_t k = 0; k < n; k++) to[k] = from[k];
        }
        produced += length;
    }

    void drop(uint32_t n) {
        buffer >>= n;
        bits -= n;
    }

    // With eight input bytes left, one refill holds 56 bits or more: a
    // literal/length code, its extra bits, a distance code and its extra
    // bits together take at most 48. With a whole match's room below the
    // capacity, nothing is counted past it. So while both hold, a symbol
    // needs no test of the bits held or of the output's room.
    bool fast_q() const { return end - in >= 8 && produced < fast_end; }

    int symbols(const huffman& lit, const huffman& dist) {
        for (;;) {
            uint32_t symbol;
            if (fast_q()) {
                refill();
                uint32_t e = lit.fast[buffer & FAST_MASK];
                if (e == 0) e = search(lit, buffer);
                drop(e & 15);
                symbol = (e >> 4) & 0xFFF;
                if (symbol < 256) {
                    destination[produced++] = uint8_t(symbol);
                    // A second literal fits in the bits the refill left.
                    e = lit.fast[buffer & FAST_MASK];
                    if (e != 0 && e < (256u << 4)) {
                        drop(e & 15);
                        destination[produced++] = uint8_t(e >> 4);
                    }
                    continue;
                }
                if (symbol == 256) return DONE;
                symbol -= 257;
                if (symbol >= 29) return MALFORMED;
                uint32_t n = length_extra[symbol];
                uint32_t length = length_base[symbol] + uint32_t(buffer & ((1u << n) - 1));
                drop(n);
                e = dist.fast[buffer & FAST_MASK];
                if (e == 0) e = search(dist, buffer);
                drop(e & 15);
                symbol = (e >> 4) & 0xFFF;
                if (symbol >= 30) return MALFORMED;
                n = distance_extra[symbol];
                uint32_t distance = distance_base[symbol] + uint32_t(buffer & ((1u << n) - 1));
                drop(n);
                if (distance > produced) return DISTANCE_TOO_FAR;
                copy_match(length, distance);
                continue;
            }
            refill();
            if (!decode(lit, symbol)) return MALFORMED;
            if (symbol < 256) {
                if (produced < capacity) destination[produced] = uint8_t(symbol);
                if (++produced > OUTPUT_LIMIT) return MALFORMED;
                continue;
            }
            if (symbol == 256) return DONE;
            symbol -= 257;
            if (symbol >= 29) return MALFORMED;
            uint32_t extra, length, distance;
            if (!take(length_extra[symbol], extra)) return MALFORMED;
            length = length_base[symbol] + extra;
            refill();
            if (!decode(dist, symbol)) return MALFORMED;
            if (symbol >= 30) return MALFORMED;
            if (!take(distance_extra[symbol], extra)) return MALFORMED;
            distance = distance_base[symbol] + extra;
            if (distance > produced) return DISTANCE_TOO_FAR;
            copy_match(length, distance);
            if (produced > OUTPUT_LIMIT) return MALFORMED;
        }
    }

    int run() {
        for (;;) {
            uint32_t final_block, type;
            refill();
            if (!take(1, final_block) || !take(2, type)) return MALFORMED;
            int r;
            switch (type) {
                case 0: r = stored_block(); break;
                case 1: r = symbols(fixed().literals, fixed().distances); break;
                case 2:
                    r = dynamic_tables();
                    if (r == DONE) r = symbols(literals, distances);
                    break;
                default: return BAD_BLOCK_TYPE;
            }
            if (r != DONE) return r;
            if (final_block) return produced > capacity ? TOO_SMALL : DONE;
        }
    }
};

}  // namespace

int deflate_decompress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                       size_t* size) {
    inflater decoder(destination, capacity, source, length);
    int r = decoder.run();
    *size = decoder.produced;
    return r;
}

}  // namespace zef::compression
