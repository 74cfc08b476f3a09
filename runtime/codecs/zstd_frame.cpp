// The Zstandard frame walker: frames and skippable frames one after the
// other, each frame's header checks, and its blocks. Raw and RLE blocks
// are copied or filled here; compressed blocks go through the literals and
// sequences sections. In trust mode a frame's blocks are only walked: the
// sum of what they could produce at most must cover the size the header
// declares. The bound walk takes every frame so, for a capacity that
// holds the content without counting it.
#include <algorithm>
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

struct block_header {
    uint32_t type;
    size_t size;   // the content of a raw or RLE block, the body of a compressed one
    size_t input;  // the bytes that follow the header
    bool last;
};

// The block header at `at` in a frame of `left` bytes: false when it is
// reserved, larger than the frame allows, or runs past the input.
bool read_block_header(const uint8_t* p, size_t left, size_t at, uint32_t block_max, block_header& b) {
    if (left - at < 3) return false;
    uint32_t header = read_u24(p + at);
    b.last = header & 1;
    b.type = (header >> 1) & 3;
    b.size = header >> 3;
    if (b.type == 3 || b.size > block_max) return false;
    b.input = b.type == RLE_BLOCK ? 1 : b.size;
    return b.input <= left - at - 3;
}

// A frame's blocks walked without decoding any: *most is what they can
// give at most (a compressed block counts as the frame's largest block),
// *used the frame's length with its checksum. Every fault it finds, a
// decode finds too.
int walk_blocks(const uint8_t* p, size_t left, const frame_header& h, uint64_t* most, size_t* used) {
    uint64_t sum = 0;
    size_t at = h.size;
    block_header b;
    do {
        if (!read_block_header(p, left, at, h.block_max, b)) return MALFORMED;
        sum += b.type == COMPRESSED_BLOCK ? h.block_max : b.size;
        if (sum > MAX_OUTPUT) sum = MAX_OUTPUT;
        at += 3 + b.input;
    } while (!b.last);
    if (h.checksum) {
        if (left - at < 4) return MALFORMED;
        at += 4;
    }
    *most = sum;
    *used = at;
    return DONE;
}

// Room in a growing destination for what the next block can give (up to
// `needed` bytes in all); false when it cannot grow that far. The new
// capacity follows what the input decoded so far promises for all of it,
// between 1.5 and 4 times the old one, so that a few growths reach the
// content's size and the last one overshoots it by little.
bool make_room(decoder& d, uint64_t needed, const uint8_t* input) {
    growing_output& g = *d.growth;
    if (needed <= g.capacity) return true;
    uint64_t consumed = uint64_t(input - g.source) + 1;
    double ratio = double(d.cursor) / double(consumed);
    uint64_t projected = uint64_t(ratio * double(g.source_length)) + d.cursor / 8;
    uint64_t wanted = std::clamp(projected, g.capacity + g.capacity / 2, 4 * g.capacity);
    wanted = std::min(std::max(wanted, needed), MAX_OUTPUT);
    uint8_t* base = g.grow(g, wanted);
    if (!base || g.capacity < needed) return false;
    d.base = base;
    return true;
}

// One frame at p (left bytes remain); *used is its length in the input.
// A growing destination is grown before each block to hold the most the
// block can give, so there outgrowing the room is the frame's fault.
int decode_frame(decoder& d, const uint8_t* p, size_t left, uint64_t limit, bool force_count,
                 size_t* used) {
    frame_header h;
    if (!read_frame_header(p, left, h)) return MALFORMED;
    bool write = d.base != nullptr;
    bool growing = d.growth != nullptr;
    uint64_t frame_start = d.cursor;
    uint64_t frame_end = limit;
    if (h.has_content_size) {
        if (h.content_size > limit - frame_start) return write && !growing ? TOO_SMALL : MALFORMED;
        frame_end = frame_start + h.content_size;
    }
    if (!write && h.has_content_size && !force_count) {
        // Trusted: the blocks must be able to give what the header says.
        d.trusted = true;
        uint64_t most = 0;
        int r = walk_blocks(p, left, h, &most, used);
        if (r != DONE) return r;
        if (h.content_size > most) return MALFORMED;
        d.cursor = frame_end;
        return DONE;
    }
    d.window = h.window;
    d.repeat[0] = 1;
    d.repeat[1] = 4;
    d.repeat[2] = 8;
    d.literal_length_log = d.offset_log = d.match_length_log = d.huffman_log = -1;
    // Outgrowing a fixed destination is its fault only when the frame does
    // not say how much it holds.
    int outgrown = write && !growing && !h.has_content_size ? TOO_SMALL : MALFORMED;
    block_bounds bounds{frame_end, frame_start, h.block_max, limit};
    // The checksum takes each block's output while it is in the cache.
    bool hashing = write && h.checksum;
    xxh64::lanes lanes = xxh64::start();
    uint64_t hashed = 0;
    size_t at = h.size;
    block_header b;
    do {
        if (!read_block_header(p, left, at, h.block_max, b)) return MALFORMED;
        const uint8_t* block = p + at + 3;
        if (growing) {
            uint64_t most = d.cursor + (b.type == COMPRESSED_BLOCK ? h.block_max : b.size);
            if (!make_room(d, std::min(most, frame_end), block)) return TOO_SMALL;
            bounds.limit = std::min(frame_end, d.growth->capacity);
            bounds.room = d.growth->capacity;
        }
        if (b.type == COMPRESSED_BLOCK) {
            int r = decode_block(d, block, b.size, bounds);
            if (r == TOO_SMALL) return outgrown;
            if (r != DONE) return MALFORMED;
        } else {
            if (b.size > bounds.limit - d.cursor) return outgrown;
            if (write && b.type == RAW_BLOCK) std::memcpy(d.base + d.cursor, block, b.size);
            if (write && b.type == RLE_BLOCK) std::memset(d.base + d.cursor, block[0], b.size);
            d.cursor += b.size;
        }
        if (hashing)
            hashed += xxh64::stripes(lanes, d.base + frame_start + hashed, size_t(d.cursor - frame_start - hashed));
        at += 3 + b.input;
    } while (!b.last);
    if (h.checksum) {
        if (left - at < 4) return MALFORMED;
        if (write) {
            uint64_t digest = xxh64::finish(lanes, d.cursor - frame_start, d.base + frame_start + hashed);
            if (uint32_t(digest) != read_u32(p + at)) return MALFORMED;
        }
        at += 4;
    }
    if (h.has_content_size && d.cursor - frame_start != h.content_size) return MALFORMED;
    *used = at;
    return DONE;
}

enum frame_kind { NOT_A_FRAME, SKIPPABLE_FRAME, ZSTD_FRAME };

// What starts at p; a skippable frame's whole length goes to *skipped.
frame_kind kind_at(const uint8_t* p, size_t left, size_t* skipped) {
    if (left < 4) return NOT_A_FRAME;
    uint32_t magic = read_u32(p);
    if ((magic & 0xFFFFFFF0) == SKIPPABLE_MAGIC) {
        if (left < 8) return NOT_A_FRAME;
        uint32_t n = read_u32(p + 4);
        if (n > MAX_OUTPUT || n > left - 8) return NOT_A_FRAME;
        *skipped = 8 + size_t(n);
        return SKIPPABLE_FRAME;
    }
    return magic == FRAME_MAGIC ? ZSTD_FRAME : NOT_A_FRAME;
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

namespace {

// Every frame, each within the limit of the output.
int walk_frames(decoder& d, const uint8_t* source, size_t length, uint64_t limit, bool force_count,
                uint64_t* size) {
    *size = 0;
    if (length == 0) return MALFORMED;
    d.cursor = 0;
    d.trusted = false;
    for (size_t at = 0, used = 0; at < length; at += used) {
        frame_kind k = kind_at(source + at, length - at, &used);
        if (k == NOT_A_FRAME) return MALFORMED;
        if (k == ZSTD_FRAME) {
            int r = decode_frame(d, source + at, length - at, limit, force_count, &used);
            if (r != DONE) return r;
        }
    }
    *size = d.cursor;
    return DONE;
}

}  // namespace

int decode_frames(decoder& d, const uint8_t* source, size_t length, uint8_t* destination,
                  uint64_t capacity, uint64_t* size, bool force_count) {
    d.base = destination;
    d.growth = nullptr;
    uint64_t limit = destination && capacity < MAX_OUTPUT ? capacity : MAX_OUTPUT;
    return walk_frames(d, source, length, limit, force_count, size);
}

int decode_growing(decoder& d, const uint8_t* source, size_t length, growing_output& out,
                   uint64_t* size) {
    d.base = out.data;
    d.growth = &out;
    out.source = source;
    out.source_length = length;
    return walk_frames(d, source, length, MAX_OUTPUT, false, size);
}

int bound_frames(const uint8_t* source, size_t length, uint64_t* bound) {
    *bound = 0;
    if (length == 0) return MALFORMED;
    uint64_t sum = 0;
    for (size_t at = 0, used = 0; at < length; at += used) {
        const uint8_t* p = source + at;
        frame_kind k = kind_at(p, length - at, &used);
        if (k == NOT_A_FRAME) return MALFORMED;
        if (k == SKIPPABLE_FRAME) continue;
        frame_header h;
        if (!read_frame_header(p, length - at, h)) return MALFORMED;
        uint64_t most = 0;
        int r = walk_blocks(p, length - at, h, &most, &used);
        if (r != DONE) return r;
        if (h.has_content_size && h.content_size > most) return MALFORMED;
        sum += h.has_content_size ? h.content_size : most;
        if (sum > MAX_OUTPUT) sum = MAX_OUTPUT + 1;
    }
    *bound = sum;
    return DONE;
}

}  // namespace zef::zstd
