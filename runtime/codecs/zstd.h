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
