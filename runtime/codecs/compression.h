// The compression methods: the four method words (zlib, deflate, gzip,
// zstd) and the DEFLATE codecs with their zlib and gzip containers.
//
// Every codec has the same shape and the same results (the Zstandard pair
// in zstd.h too): it writes at most `capacity` bytes at `destination`
// (which may be null with capacity 0 to ask for the size only) and answers
// 0 done, with the bytes written in *size; 1 the destination is too small,
// with the exact size needed in *size (what fitted is written, nothing past
// the capacity); 2 or more malformed input. The raw DEFLATE decoder also
// answers 3 (a stored block runs past the input), 4 (a block of type 3) and
// 5 (a distance reaching back before the output), with *size the bytes
// produced before the fault. Callers retry once with the size answered.
//
// Sizes are counted in 64 bits. No codec answers a size above
// OUTPUT_LIMIT: a decoder whose output would pass it stops and answers 2,
// so that a small input that claims or expands to gigabytes is refused
// without the work or the memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zef::compression {

enum method : uint32_t { ZLIB, DEFLATE, GZIP, ZSTD, METHOD_COUNT };

constexpr int DONE = 0;
constexpr int TOO_SMALL = 1;
constexpr int MALFORMED = 2;
constexpr int STORED_PAST_END = 3;
constexpr int BAD_BLOCK_TYPE = 4;
constexpr int DISTANCE_TOO_FAR = 5;

constexpr size_t OUTPUT_LIMIT = 0x7FFFFFFF;

constexpr size_t ZLIB_OVERHEAD = 6;   // 2 header bytes, the Adler-32 after
constexpr size_t GZIP_OVERHEAD = 18;  // 10 header bytes, CRC-32 and ISIZE after

// Makes the four method words with their exact spelling, once at start-up.
void init_methods();
// The method a symbol names in any letter case, or METHOD_COUNT.
method method_of(uint32_t symbol);

// Levels 1 to 9; a level below 1 compresses at 6. The output depends only
// on the input and the level, byte for byte.
int deflate_compress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                     int level, size_t* size);
int deflate_decompress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                       size_t* size);

// The zlib header says the level as it was passed (FLEVEL 0 for the
// default); a capacity below the container's overhead answers 2.
int zlib_compress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                  int level, size_t* size);
int zlib_decompress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                    size_t* size);
// One member, with no optional fields, MTIME 0 and OS 4.
int gzip_compress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                  int level, size_t* size);
// One member; the trailer is read from the input's last eight bytes.
int gzip_decompress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                    size_t* size);

}  // namespace zef::compression
