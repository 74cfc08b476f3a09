// The codec entry points of Zstandard. Decompression answers the size
// query from the frame headers where it may: a declared size is taken on
// trust only when it is plausible for the input (below 32 times its length
// and below 16 MiB); otherwise every block is decoded once without writing,
// so a small frame that claims a huge content never gets a buffer of that
// size. Decoding in one pass starts from what the block headers bound,
// under the same ratio, and grows the destination as blocks need it, so a
// lie about the content size costs a buffer no larger than 32 times the
// input. Compression is libzstd's single-shot compression of the whole
// buffer, which writes the content size and neither a checksum nor a
// dictionary id; libzstd is loaded at the first compression.
#include "runtime/codecs/zstd.h"

// The parameter rows of the levels, for the frame header of raw frames.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/base/memory.h"
#include "runtime/codecs/zstd_decoder.h"
#include "runtime/core/shared_library.h"

namespace zef::zstd {

namespace {

constexpr int DEFAULT_LEVEL = 3;
constexpr int MAX_LEVEL = 19;
constexpr uint64_t TRUSTED_RATIO = 32;
constexpr uint64_t TRUSTED_SIZE = 16u << 20;

// libzstd serves compression alone, and is loaded at the first one
// (shared_library.h): decoding is our own.
struct zstd_library {
    decltype(&::ZSTD_getCParams) ZSTD_getCParams;
    decltype(&::ZSTD_compress) ZSTD_compress;
    decltype(&::ZSTD_getErrorCode) ZSTD_getErrorCode;
    decltype(&::ZSTD_isError) ZSTD_isError;
};

bool bind_all(void* lib, zstd_library& api) {
    return ZEF_BIND(lib, api, ZSTD_getCParams) && ZEF_BIND(lib, api, ZSTD_compress) &&
           ZEF_BIND(lib, api, ZSTD_getErrorCode) && ZEF_BIND(lib, api, ZSTD_isError);
}

const zstd_library& libzstd() { return shared_library::require<zstd_library, bind_all>("libzstd.so.1"); }

// The source stored raw: 3 bytes per block header and a 10-byte frame
// header at most.
uint64_t compress_bound(size_t n) {
    uint64_t blocks = (uint64_t(n) + MAX_BLOCK - 1) / MAX_BLOCK;
    if (blocks == 0) blocks = 1;
    return uint64_t(n) + 3 * blocks + 10;
}

// The frame the encoder's layout gives, with every block raw: what
// libzstd would write for data it cannot compress. It answers when libzstd
// wants more room than the bound (it keeps a margin for its own headers),
// so that a destination of the bound always takes the whole source.
size_t write_raw_frame(uint8_t* out, const uint8_t* source, size_t length, int level) {
    uint32_t window_log = libzstd().ZSTD_getCParams(level, length, 0).windowLog;
    uint8_t* p = out;
    auto put = [&p](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; i++) *p++ = uint8_t(v >> (8 * i));
    };
    put(0xFD2FB528, 4);
    if (length <= (uint64_t(1) << window_log)) {
        if (length <= 255) {
            put(0x20, 1);
            put(length, 1);
        } else if (length <= 65791) {
            put(0x60, 1);
            put(length - 256, 2);
        } else {
            put(0xA0, 1);
            put(length, 4);
        }
    } else {
        put(0x80, 1);
        put((window_log - 10) << 3, 1);
        put(length, 4);
    }
    size_t at = 0;
    do {
        size_t n = length - at < MAX_BLOCK ? length - at : MAX_BLOCK;
        bool last = at + n == length;
        put(uint32_t(n) << 3 | (last ? 1 : 0), 3);
        if (n) std::memcpy(p, source + at, n);
        p += n;
        at += n;
    } while (at < length);
    return size_t(p - out);
}

}  // namespace

int compress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
             int level, size_t* size) {
    if (level < 1) level = DEFAULT_LEVEL;
    if (level > MAX_LEVEL) level = MAX_LEVEL;
    uint64_t bound = compress_bound(length);
    if (!destination || capacity < bound) {
        *size = size_t(bound);
        return TOO_SMALL;
    }
    const zstd_library& lib = libzstd();
    size_t written = lib.ZSTD_compress(destination, capacity, source, length, level);
    if (lib.ZSTD_getErrorCode(written) == ZSTD_error_dstSize_tooSmall)
        written = write_raw_frame(destination, source, length, level);
    else if (lib.ZSTD_isError(written))
        runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    *size = written;
    return DONE;
}

// Write mode first when there is a destination; its 1 (too small) or no
// destination leads to the size query, trusting the headers where it may,
// else counting.
int decompress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
               size_t* size) {
    decoder d;
    uint64_t produced = 0;
    if (destination) {
        int r = decode_frames(d, source, length, destination, capacity, &produced, false);
        if (r != TOO_SMALL) {
            *size = r == DONE ? size_t(produced) : 0;
            return r;
        }
    }
    uint64_t queried = 0;
    int r = decode_frames(d, source, length, nullptr, 0, &queried, false);
    if (r == DONE && d.trusted && (queried >= TRUSTED_RATIO * length || queried >= TRUSTED_SIZE))
        r = decode_frames(d, source, length, nullptr, 0, &queried, true);
    if (r != DONE) {
        *size = 0;
        return r;
    }
    // Write mode ran out of room that the query says was enough: the
    // frames disagree with themselves.
    if (destination && queried <= capacity) {
        *size = 0;
        return MALFORMED;
    }
    *size = size_t(queried);
    return queried == 0 ? DONE : TOO_SMALL;
}

int decompress_growing(growing_output& out, const uint8_t* source, size_t length, size_t* size) {
    decoder d;
    uint64_t produced = 0;
    int r = decode_growing(d, source, length, out, &produced);
    *size = r == DONE ? size_t(produced) : 0;
    return r;
}

int first_capacity(const uint8_t* source, size_t length, size_t* capacity) {
    uint64_t bound = 0;
    int r = bound_frames(source, length, &bound);
    *capacity = size_t(std::min(bound, TRUSTED_RATIO * length));
    return r;
}

}  // namespace zef::zstd

namespace zef::compression {

uint8_t* zstd_decompress_new(const uint8_t* source, size_t length, size_t* size) {
    size_t needed = 0;
    if (zstd::decompress(nullptr, 0, source, length, &needed) != zstd::TOO_SMALL) return nullptr;
    auto* buffer = static_cast<uint8_t*>(memory::allocate_virtual(needed));
    size_t written = 0;
    if (zstd::decompress(buffer, needed, source, length, &written) != zstd::DONE) {
        memory::free_virtual(buffer);
        return nullptr;
    }
    if (size) *size = written;
    return buffer;
}

void free_buffer(uint8_t* buffer) {
    if (buffer) memory::free_virtual(buffer);
}

}  // namespace zef::compression
