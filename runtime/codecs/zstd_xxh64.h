// XXH64 with seed 0: the content checksum of Zstandard frames, of which a
// frame stores the low 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zef::xxh64 {

uint64_t digest(const uint8_t* data, size_t length);

}  // namespace zef::xxh64
