// The Zstandard frame walker: frames and skippable frames one after the
// other, each frame's header checks, and its blocks. Raw and RLE blocks
// are copied or filled here; compressed blocks go through the literals and
// sequences sections. In trust mode a frame's blocks are only walked: the
// sum of what they could produce at most must cover the size the header
// declares.
#include <cstring>

#include "runtime/codecs/zstd_bits.h"
#include "runtime/codecs/zstd_decoder.h"
#include "runtime/codecs/zstd_xxh64.h"

namespace zef::zstd {

namespace {

constexpr uint32_t FRAME_MAGIC = 0xFD2FB528;
constexpr uint32_t SKIPPABLE_MAGIC = 0x184D2A50;  // the low 4 bits are free
constexpr uint32_t MAX_WINDOW_EXPONENT = 21;

enum block_type { RAW_BLOCK = 0, RLE_BLOCK = 1, COMPRESSED_BLOCK = 2 };

struct frame_header {
    size_t size;  // magic and header bytes
    bool single_segment;
    bool checksum;
    bool has_content_size;
    uint64_t content_size;
    uint64_t window;
    uint32_t block_max;
};

bool read_frame_header(const uint8_t* p, size_t left, frame_header& h) {
    if (left < 5) return false;
    uint32_t descriptor = p[4];
    if (descriptor & 8) return false;
    h.single_segment = descriptor & 0x20;
    h.checksum = descriptor & 4;
    static const uint8_t DICTIONARY_BYTES[4] = {0, 1, 2, 4};
    static const uint8_t CONTENT_SIZE_BYTES[4] = {0, 2, 4, 8};
    size_t dictionary_bytes = DICTIONARY_BYTES[descriptor & 3];
    size_t size_bytes = CONTENT_SIZE_BYTES[descriptor >> 6];
    if (size_bytes == 0 && h.single_segment) size_bytes = 1;
    h.size = 5 + (h.single_segment ? 0 : 1) + dictionary_bytes + size_bytes;
    if (h.size > left) return false;
    const uint8_t* at = p + 5;
    h.window = MAX_OUTPUT;
    h.block_max = MAX_BLOCK;
    if (!h.single_segment) {
        uint32_t exponent = *at >> 3, mantissa = *at & 7;
        at++;
        if (exponent > MAX_WINDOW_EXPONENT) return false;
        if (exponent < MAX_WINDOW_EXPONENT) {
            uint64_t base = uint64_t(1) << (10 + exponent);
            h.window = base + base / 8 * mantissa;
        }
        if (h.window < h.block_max) h.block_max = uint32_t(h.window);
    }
    uint32_t dictionary = 0;
    for (size_t i = 0; i < dictionary_bytes; i++) dictionary |= uint32_t(at[i]) << (8 * i);
    if (dictionary != 0) return false;
    at += dictionary_bytes;
    h.has_content_size = size_bytes != 0;
    h.content_size = 0;
    switch (size_bytes) {
    case 1: h.content_size = at[0]; break;
    case 2: h.content_size = read_u16(at) + 256; break;
    case 4: h.content_size = read_u32(at); break;
    case 8:
        if (read_u32(at + 4) != 0) return false;
        h.content_size = read_u32(at);
        break;
    }
    if (h.content_size > MAX_OUTPUT) return false;
    if (h.single_segment && h.content_size < h.block_max) h.block_max = uint32_t(h.content_size);
    return true;
}

// One frame at p (left bytes remain); *used is its length in the input.
int decode_frame(decoder& d, const uint8_t* p, size_t left, uint64_t limit, bool force_count,
                 size_t* used) {
    frame_header h;
    if (!read_frame_header(p, left, h)) return MALFORMED;
    bool write = d.base != nullptr;
    d.window = h.window;
    d.repeat[0] = 1;
    d.repeat[1] = 4;
    d.repeat[2] = 8;
    d.literal_length_log = d.offset_log = d.match_length_log = d.huffman_log = -1;
    uint64_t frame_start = d.cursor;
    uint64_t frame_limit = limit;
    if (h.has_content_size) {
        if (h.content_size > limit - frame_start) return write ? TOO_SMALL : MALFORMED;
        frame_limit = frame_start + h.content_size;
    }
    bool trusted = !write && h.has_content_size && !force_count;
    if (trusted) d.trusted = true;
    // Outgrowing the limit is the destination's fault only when the frame
    // does not say how much it holds.
    int outgrown = write && !h.has_content_size ? TOO_SMALL : MALFORMED;
    block_bounds bounds{frame_limit, frame_start, h.block_max};
    uint64_t most = 0;
    size_t at = h.size;
    for (;;) {
        if (left - at < 3) return MALFORMED;
        uint32_t header = read_u24(p + at);
        at += 3;
        bool last = header & 1;
        uint32_t type = (header >> 1) & 3;
        size_t block_size = header >> 3;
        if (type == 3 || block_size > h.block_max) return MALFORMED;
        size_t input = type == RLE_BLOCK ? 1 : block_size;
        if (input > left - at) return MALFORMED;
        const uint8_t* block = p + at;
        if (!trusted) {
            if (type == COMPRESSED_BLOCK) {
                int r = decode_block(d, block, block_size, bounds);
                if (r == TOO_SMALL) return outgrown;
                if (r != DONE) return MALFORMED;
            } else {
                if (block_size > frame_limit - d.cursor) return outgrown;
                if (write && type == RAW_BLOCK) std::memcpy(d.base + d.cursor, block, block_size);
                if (write && type == RLE_BLOCK) std::memset(d.base + d.cursor, block[0], block_size);
                d.cursor += block_size;
            }
        }
        most += type == COMPRESSED_BLOCK ? h.block_max : block_size;
        if (most > MAX_OUTPUT) most = MAX_OUTPUT;
        at += input;
        if (last) break;
    }
    if (h.checksum) {
        if (left - at < 4) return MALFORMED;
        if (write) {
            uint64_t digest = xxh64::digest(d.base + frame_start, size_t(d.cursor - frame_start));
            if (uint32_t(digest) != read_u32(p + at)) return MALFORMED;
        }
        at += 4;
    }
    if (trusted) {
        if (h.content_size > most) return MALFORMED;
        d.cursor = frame_limit;
    } else if (h.has_content_size && d.cursor - frame_start != h.content_size) {
        return MALFORMED;
    }
    *used = at;
    return DONE;
}

}  // namespace

int decode_block(decoder& d, const uint8_t* p, size_t n, const block_bounds& b) {
    if (n < 2) return MALFORMED;
    literals lits;
    size_t used = 0;
    int r = decode_literals(d, p, n, b, lits, &used);
    if (r != DONE) return r;
    return decode_sequences(d, p + used, n - used, lits, b);
}

int decode_frames(decoder& d, const uint8_t* source, size_t length, uint8_t* destination,
                  uint64_t capacity, uint64_t* size, bool force_count) {
    *size = 0;
    if (length == 0) return MALFORMED;
    d.base = destination;
    d.cursor = 0;
    d.trusted = false;
    uint64_t limit = destination && capacity < MAX_OUTPUT ? capacity : MAX_OUTPUT;
    const uint8_t* p = source;
    const uint8_t* end = source + length;
    while (p < end) {
        size_t left = size_t(end - p);
        if (left < 4) return MALFORMED;
        uint32_t magic = read_u32(p);
        if ((magic & 0xFFFFFFF0) == SKIPPABLE_MAGIC) {
            if (left < 8) return MALFORMED;
            uint32_t skipped = read_u32(p + 4);
            if (skipped > MAX_OUTPUT || skipped > left - 8) return MALFORMED;
            p += 8 + size_t(skipped);
            continue;
        }
        if (magic != FRAME_MAGIC) return MALFORMED;
        size_t used = 0;
        int r = decode_frame(d, p, left, limit, force_count, &used);
        if (r != DONE) return r;
        p += used;
    }
    *size = d.cursor;
    return DONE;
}

}  // namespace zef::zstd
