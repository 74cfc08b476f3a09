// XXH64 with seed 0: the content checksum of Zstandard frames, of which a
// frame stores the low 32 bits. The four lanes may also be fed piece by
// piece over contiguous bytes (a frame's output block after block, while
// each block is still in the cache), then finished with the tail.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zef::xxh64 {

uint64_t digest(const uint8_t* data, size_t length);

struct lanes {
    uint64_t v1, v2, v3, v4;
};
lanes start();
// Takes the whole 32-byte stripes of the n bytes at p; gives how many
// bytes they were.
size_t stripes(lanes& l, const uint8_t* p, size_t n);
// The digest of `length` bytes whose whole stripes went through the lanes
// and whose last length % 32 bytes lie at tail.
uint64_t finish(const lanes& l, uint64_t length, const uint8_t* tail);

}  // namespace zef::xxh64
