// Image codecs: pictures in BMP, PNG, GIF, JPEG and TIFF decoded from bytes
// into image nodes, and image nodes encoded into those formats.
//
// PNG, JPEG, GIF and TIFF go through their Debian libraries (libpng's
// simplified API, libjpeg-turbo, giflib, libtiff over memory); BMP is our
// own. Every decoder works from bytes in memory, so a file is read whole
// first and no handle stays open while a picture decodes.
//
// Nothing here raises a language error of its own or prints: a step that
// fails in any library makes the whole operation fail (a null node, a
// false answer), and the image! datatype turns that into access/bad-media.
// Each library's error and warning reports are caught by our handlers;
// none reaches stderr, and libjpeg's default exit() is never called. The
// one error that does leave is internal/no-memory when a store cannot be
// had, raised from our own code, never from inside a library's callback.
//
// A header that declares a side above 65,535 or more pixels than the
// memory manager's largest buffer holds is refused before any pixel
// memory is asked for.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::OS_image {

// The encoder's format codes.
enum format : int32_t { FORMAT_BMP = 0, FORMAT_PNG = 1, FORMAT_GIF = 2, FORMAT_JPEG = 3, FORMAT_TIFF = 4 };
constexpr int32_t NO_FORMAT = -1;

// The format that the first bytes announce, or NO_FORMAT.
int32_t sniff(const uint8_t* data, size_t length);

// A new node holding the picture's first image, or 0 when the bytes are
// not in a known format or do not decode.
node from_bytes(const uint8_t* data, size_t length);

// Encoded bytes, owned by the value (malloc'd, freed with it).
struct encoded {
    uint8_t* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    encoded() = default;
    encoded(const encoded&) = delete;
    encoded& operator=(const encoded&) = delete;
    ~encoded();
    // Room for `more` bytes past the length; false when memory is refused.
    bool reserve(size_t more);
    bool append(const void* bytes, size_t count);
};

// The node's pixels in the format; false when any step failed (the output
// is then to be dropped) or the code names no format.
bool encode(node n, int32_t format, encoded& out);

}  // namespace zef::OS_image
