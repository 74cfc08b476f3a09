// Zstandard frames: the decoder written by hand and the encoder over
// libzstd, with the compression codecs' result convention: 0 done (the
// bytes written in *size), 1 the destination is too small (the size
// needed in *size; a null destination asks for the size only), 2 or more
// malformed input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zef::zstd {

// level 1 to 19 (3 when below 1).
int compress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
             int level, size_t* size);
int decompress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
               size_t* size);

// A destination that grows while the frames are decoded into it: `grow` is
// asked for room for `needed` bytes in all and answers the destination's
// new start, with what was written kept and `capacity` raised, or null
// when it cannot hold that many. The decoder sets the source fields.
struct growing_output {
    uint8_t* data;
    uint64_t capacity;
    void* context;
    uint8_t* (*grow)(growing_output& out, uint64_t needed);
    const uint8_t* source;
    size_t source_length;
};

// Decompression in one pass, for a content whose size the caller does not
// give: the destination starts at first_capacity's answer and grows
// between blocks as they need. 0 with the size in *size, 1 when it could
// not grow, 2 malformed.
int decompress_growing(growing_output& out, const uint8_t* source, size_t length, size_t* size);
// The first capacity for it, from the frame headers and block headers
// alone: the declared sizes, the sizes of raw and RLE blocks, a frame's
// largest block for each compressed one (so a frame of the zstd command's,
// sized or not, is met within a block of its content); but no more than
// 32 times the input, since headers may claim much for few bytes. 0, or 2
// when the headers are malformed.
int first_capacity(const uint8_t* source, size_t length, size_t* capacity);

}  // namespace zef::zstd

namespace zef::compression {

// The whole content of the frames in a buffer of its own, for the zefbin
// body and the start-up tables: null when the frames are malformed or hold
// nothing. The buffer is sized by the decoder's size query, so a declared
// size is never allocated before it has been found plausible or counted.
// The size goes to *size when that is not null; the caller releases the
// buffer with free_buffer.
uint8_t* zstd_decompress_new(const uint8_t* source, size_t length, size_t* size);
// Releases a buffer from zstd_decompress_new (null is ignored).
void free_buffer(uint8_t* buffer);

}  // namespace zef::compression
