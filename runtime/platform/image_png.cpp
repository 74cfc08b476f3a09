// PNG through libpng's simplified API, in our memory order: PNG_FORMAT_BGRA
// is B, G, R, A bytes with straight alpha, exactly the pixel words.
//
// The simplified API catches libpng's errors and warnings itself (they go
// to the image's message, never to stderr) and reports failure by its
// answers, which are all examined. The header is read first, so a picture
// that does not fit is refused before its store is asked for.
#include <png.h>

#include <cstdlib>

#include "runtime/platform/image_formats.h"

namespace zef::OS_image::formats {

namespace {

// Frees what libpng holds on every way out, a language error included.
struct png_guard {
    png_image* image;
    ~png_guard() { png_image_free(image); }
};

png_image new_image() {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    return image;
}

}  // namespace

node decode_png(const uint8_t* data, size_t length) {
    png_image image = new_image();
    png_guard guard{&image};
    if (!png_image_begin_read_from_memory(&image, data, length)) return 0;
    if (!fits(image.width, image.height)) return 0;
    image.format = PNG_FORMAT_BGRA;
    pending out;
    out.n = blank(image.width, image.height);
    if (!png_image_finish_read(&image, nullptr, pixels_of(out.n), 0, nullptr)) return 0;
    return out.keep();
}

// The largest file libpng may write for the picture is reserved first, so
// it writes straight into our buffer.
bool encode_png(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out) {
    png_image image = new_image();
    png_guard guard{&image};
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t most = PNG_IMAGE_PNG_SIZE_MAX(image);
    if (!out.reserve(size_t(most))) return false;
    png_alloc_size_t written = most;
    if (!png_image_write_to_memory(&image, out.data + out.length, &written, 0, pixels, 0, nullptr))
        return false;
    out.length += written;
    return true;
}

}  // namespace zef::OS_image::formats
