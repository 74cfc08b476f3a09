// The literals section of a compressed block: raw, RLE, Huffman-coded with
// a new tree, or treeless (the frame's last tree). Only write mode places
// literals anywhere; counting only learns how many there are.
#include <cstring>

#include "runtime/codecs/zstd_bits.h"
#include "runtime/codecs/zstd_decoder.h"

namespace zef::zstd {

namespace {

// The values are the low two bits of the section's first byte, which are compared with them
// directly.
enum literals_type { RAW = 0, RLE = 1, COMPRESSED = 2, TREELESS = 3 };

// `compressed` stays 0 for raw and RLE sections, whose body size follows from the type instead.
struct section_header {
    size_t header;
    size_t regenerated;
    size_t compressed;
    bool four_streams;
};

// RFC 8878's header forms: raw and RLE in 1, 2 or 3 bytes; compressed and
// treeless in 3, 4 or 5 bytes, one stream only with size format 0.
bool read_header(const uint8_t* p, size_t n, section_header& h) {
    // Needs n of at least 1: the first byte is read before any length check.
    uint32_t type = p[0] & 3;
    uint32_t format = (p[0] >> 2) & 3;
    if (type == RAW || type == RLE) {
        h.four_streams = false;
        h.compressed = 0;
        // With the low format bit clear, the high one already belongs to the 5-bit size: 0xA8 has
        // format 2 and gives 0xA8 >> 3 = 21 literals.
        if ((format & 1) == 0) {
            h.header = 1;
            h.regenerated = p[0] >> 3;
        } else if (format == 1) {
            if (n < 2) return false;
            h.header = 2;
            h.regenerated = read_u16(p) >> 4;
        } else {
            if (n < 3) return false;
            h.header = 3;
            h.regenerated = read_u24(p) >> 4;
        }
        return true;
    }
    h.four_streams = format != 0;
    // Formats 0 and 1 differ only in the number of streams; 4 + 10 + 10 bits fill the 3 bytes.
    if (format <= 1) {
        if (n < 3) return false;
        uint32_t v = read_u24(p);
        h.header = 3;
        h.regenerated = (v >> 4) & 0x3FF;
        h.compressed = (v >> 14) & 0x3FF;
    } else if (format == 2) {
        if (n < 4) return false;
        uint32_t v = read_u32(p);
        h.header = 4;
        h.regenerated = (v >> 4) & 0x3FFF;
        h.compressed = v >> 18;
    } else {
        if (n < 5) return false;
        uint32_t v = read_u32(p);
        h.header = 5;
        h.regenerated = (v >> 4) & 0x3FFFF;
        // The 18-bit size straddles the 32-bit load: its low 10 bits come from v, its high 8 from
        // the fifth byte.
        h.compressed = size_t(v >> 22) | size_t(p[4]) << 10;
    }
    return true;
}

}  // namespace

int decode_literals(decoder& d, const uint8_t* p, size_t n, const block_bounds& b, literals& lits,
                    size_t* used) {
    section_header h;
    if (!read_header(p, n, h)) return MALFORMED;
    uint32_t type = p[0] & 3;
    if (h.regenerated > b.block_max) return MALFORMED;
    // Four streams need 6 literals: 5 would give segments of (5 + 3) / 4 = 2, and the first three
    // would already exceed the output.
    if (h.four_streams && h.regenerated < 6) return MALFORMED;
    size_t body = type == RAW ? h.regenerated : type == RLE ? 1 : h.compressed;
    if (h.header + body > n) return MALFORMED;
    *used = h.header + body;
    const uint8_t* data = p + h.header;
    lits.count = h.regenerated;
    lits.data = data;
    // Raw literals stay in the input, so a wide copy may read past them up to the end of the n
    // bytes.
    lits.readable_end = p + n;
    bool write = d.base != nullptr;
    uint8_t* buffer = d.literal_buffer;
    // Decoded literals live in the decoder's one buffer, so they last only until the next section
    // is decoded.
    if (write && type != RAW) {
        lits.data = buffer;
        lits.readable_end = buffer + sizeof d.literal_buffer;
    }
    if (type == RAW) return DONE;
    if (type == RLE) {
        if (write) std::memset(buffer, data[0], h.regenerated);
        return DONE;
    }
    if (type == COMPRESSED) {
        // Counting reads the tree too, so that a malformed one is rejected and a later treeless
        // section finds its log set.
        uint32_t log = 0;
        size_t tree = huffman::read_table(d.huffman, d.scratch, &log, data, body);
        if (tree == 0) return MALFORMED;
        d.huffman_log = int32_t(log);
        data += tree;
        body -= tree;
    } else if (d.huffman_log < 0) {
        // A negative log means there is no earlier tree to reuse.
        return MALFORMED;
    }
    if (!write) return DONE;
    uint32_t log = uint32_t(d.huffman_log);
    bool ok = h.four_streams
                  ? huffman::decode_four_streams(buffer, h.regenerated, d.huffman.decode, log, data, body)
                  : huffman::decode_stream(buffer, h.regenerated, d.huffman.decode, log, data, body);
    return ok ? DONE : MALFORMED;
}

}  // namespace zef::zstd
