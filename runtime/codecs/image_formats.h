// What the image codecs share (internal to runtime/codecs/image_*.cpp):
// the size check that comes before every allocation, the node a decoder
// fills, and one decoder and encoder per format.
//
// A decoder answers 0 for anything that does not decode; it asks for the
// node only once the header has passed `fits`, and then writes every pixel
// of it (the node's store is not cleared first), holding it as `pending`
// until the decode has succeeded. An encoder appends the
// whole file to `out` and answers false when any step failed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/externals.h"
#include "runtime/base/memory.h"
#include "runtime/codecs/image_codecs.h"
#include "runtime/core/image_buffer.h"

namespace zef::OS_image::formats {

// Whether a picture of the declared size may be made: both sides from 1
// to 65,535, and its pixels no more bytes than the largest buffer.
inline bool fits(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= MAX_SIDE && height <= MAX_SIDE &&
           width * height * 4 <= memory::MAX_BUFFER_BYTES;
}

// A node whose width x height pixels the decoder is about to write.
inline node blank(uint32_t width, uint32_t height) {
    return make_image(width, height, fill{.blank = true});
}

// The node a decode is filling: when the decode fails, its store is given
// back at once and its record leaves the external-resource table, rather
// than both waiting for a collection.
struct pending {
    node n = 0;
    pending() = default;
    pending(const pending&) = delete;
    pending& operator=(const pending&) = delete;
    ~pending() {
        if (!n) return;
        int32_t record = record_of(n)->record;
        release_locks(n);
        if (record >= 0) externals::remove(record, false);
    }
    node keep() {
        node k = n;
        n = 0;
        return k;
    }
};

// A pixel word from its channels (straight alpha, 255 opaque).
inline uint32_t bgra(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) {
    return a << 24 | r << 16 | g << 8 | b;
}

node decode_bmp(const uint8_t* data, size_t length);
node decode_png(const uint8_t* data, size_t length);
node decode_gif(const uint8_t* data, size_t length);
node decode_jpeg(const uint8_t* data, size_t length);
node decode_tiff(const uint8_t* data, size_t length);

// The pixels are read as they lie: width x height words, rows top down.
bool encode_bmp(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out);
bool encode_png(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out);
bool encode_gif(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out);
bool encode_jpeg(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out);
bool encode_tiff(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out);

}  // namespace zef::OS_image::formats
