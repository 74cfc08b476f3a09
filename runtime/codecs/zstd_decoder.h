// The Zstandard decoder's shared state and its inner interfaces: one
// decoder lives in the frame of each decompress call and holds every
// table, so decoding allocates nothing. The frame walker (zstd_frame.cpp)
// runs blocks through the literals (zstd_literals.cpp) and sequences
// (zstd_sequences.cpp) sections.
//
// Output positions are 64-bit offsets from the destination, so the same
// arithmetic serves the write mode (a destination) and the count and trust
// modes (none: nothing is written, only positions advance). Every check on
// a position happens before the write it guards. Copies are wide (16 bytes
// at a time, overshooting their end) only where SLACK bytes of room lie
// beyond the end: in the literal buffer always, in the destination while
// the end of its room is far.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/codecs/zstd.h"
#include "runtime/codecs/zstd_fse.h"
#include "runtime/codecs/zstd_huffman.h"

namespace zef::zstd {

// Results, as the codecs report them.
constexpr int DONE = 0;
constexpr int TOO_SMALL = 1;
constexpr int MALFORMED = 2;

constexpr uint64_t MAX_OUTPUT = 0x7FFFFFFF;
constexpr uint32_t MAX_BLOCK = 131072;
// The most a wide copy writes or reads past the end of what it copies,
// with room to spare.
constexpr uint32_t SLACK = 32;

// A sequence decoding table entry, all that a state gives in one 8-byte
// load: the next state's baseline and bit count, and the value its code
// stands for (a length's baseline and extra bits; for an offset code c,
// 2^c and c bits).
struct sequence_entry {
    uint16_t next_base;
    uint8_t state_bits;
    uint8_t extra_bits;
    uint32_t base_value;
};

struct decoder {
    uint8_t* base;    // the destination, null when counting
    growing_output* growth;  // null for a destination of a fixed size
    uint64_t cursor;  // the next output position
    uint32_t repeat[3];
    uint64_t window;
    bool trusted;  // some frame's size was taken from its header
    // The logs of the frame's current tables, -1 while it has none.
    int32_t literal_length_log, offset_log, match_length_log, huffman_log;
    sequence_entry literal_lengths[1u << fse::MAX_LOG];
    sequence_entry offsets[1u << 8];
    sequence_entry match_lengths[1u << fse::MAX_LOG];
    huffman::tables huffman;
    fse::scratch scratch;
    uint32_t fse_table[1u << fse::MAX_LOG];  // where a sequence table is built first
    // A compressed block's literals, with SLACK bytes of readable room.
    uint8_t literal_buffer[MAX_BLOCK + SLACK];
};

// What a compressed block sees of its frame.
struct block_bounds {
    uint64_t limit;        // the frame's output limit
    uint64_t frame_start;  // its first output position
    uint32_t block_max;
    uint64_t room;         // the destination's writable bytes, at least limit
};

// A block's literals: in write mode where they lie (in the input for raw
// literals, else decoded into the literal buffer) and how far past them a
// wide copy may read.
struct literals {
    const uint8_t* data;
    const uint8_t* readable_end;
    size_t count;
};

// The literals section at the start of a block of n bytes: 0 or 2; *used
// is the section's size.
int decode_literals(decoder& d, const uint8_t* p, size_t n, const block_bounds& b, literals& lits,
                    size_t* used);
// The sequences section (n bytes) executed against the literals, moving
// the cursor: 0, 1 (the output does not fit, write mode only) or 2.
int decode_sequences(decoder& d, const uint8_t* p, size_t n, const literals& lits,
                     const block_bounds& b);

// One compressed block.
int decode_block(decoder& d, const uint8_t* p, size_t n, const block_bounds& b);

// The frame walker over all frames of the source. Write mode with a
// destination (its capacity the limit); without one, frames that declare
// their content size are trusted (only their block structure is walked)
// unless force_count is set, and the others are counted.
int decode_frames(decoder& d, const uint8_t* source, size_t length, uint8_t* destination,
                  uint64_t capacity, uint64_t* size, bool force_count);

// The same into a destination that grows between blocks: every frame is
// decoded and written, its declared size checked, never trusted.
int decode_growing(decoder& d, const uint8_t* source, size_t length, growing_output& out,
                   uint64_t* size);

// The most the frames can give, from their headers and block headers
// alone: a declared size (which the blocks must be able to give), the
// size of a raw or RLE block, a frame's largest block for a compressed
// one. MAX_OUTPUT + 1 stands for anything larger. 0 or 2; a fault found
// here is one that decoding finds too.
int bound_frames(const uint8_t* source, size_t length, uint64_t* bound);

}  // namespace zef::zstd
