// Zstandard is not built yet: both operations answer malformed input.
#include "runtime/codecs/zstd.h"

namespace zef::zstd {

int compress(uint8_t*, size_t, const uint8_t*, size_t, int, size_t*) { return 3; }

int decompress(uint8_t*, size_t, const uint8_t*, size_t, size_t*) { return 3; }

}  // namespace zef::zstd
