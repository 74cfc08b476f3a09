// PNG through libpng, in our memory order. Reading uses the simplified API
// with PNG_FORMAT_BGRA (B, G, R, A bytes with straight alpha, exactly the
// pixel words), writing the full API, 8-bit RGBA with libpng turning the
// bytes around.
//
// The simplified API catches libpng's errors and warnings itself (they go
// to the image's message, never to stderr) and reports failure by its
// answers, which are all examined; the writer installs handlers of its own
// that print nothing. The header is read first, so a picture that does not
// fit is refused before its store is asked for.
#include <png.h>

#include <cstdlib>

#include "runtime/codecs/image_formats.h"

namespace zef::OS_image::formats {

namespace {

constexpr int COMPRESSION_LEVEL = 3;

// Frees what libpng holds on every way out, a language error included.
struct png_guard {
    png_image* image;
    ~png_guard() { png_image_free(image); }
};

}  // namespace

node decode_png(const uint8_t* data, size_t length) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_guard guard{&image};
    if (!png_image_begin_read_from_memory(&image, data, length)) return 0;
    if (!fits(image.width, image.height)) return 0;
    image.format = PNG_FORMAT_BGRA;
    pending out;
    out.n = blank(image.width, image.height);
    if (!png_image_finish_read(&image, nullptr, pixels_of(out.n), 0, nullptr)) return 0;
    return out.keep();
}

namespace {

// Writing goes through libpng's full API, which alone lets the filters and
// the compression level be chosen. Its errors jump back to write_file; the
// jump crosses only libpng's frames and our write callback, which hold no
// C++ object with a destructor.
[[noreturn]] void write_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void write_warning(png_structp, png_const_charp) {}

void write_bytes(png_structp png, png_bytep bytes, png_size_t count) {
    if (!static_cast<encoded*>(png_get_io_ptr(png))->append(bytes, count)) png_error(png, "no memory");
}
void flush_bytes(png_structp) {}

struct write_guard {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~write_guard() { png_destroy_write_struct(&png, &info); }
};

bool write_file(png_structp png, png_infop info, const uint32_t* pixels, uint32_t width,
                uint32_t height, encoded* out) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, write_bytes, flush_bytes);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP);
    png_set_compression_level(png, COMPRESSION_LEVEL);
    png_write_info(png, info);
    png_set_bgr(png);
    for (uint32_t y = 0; y < height; y++)
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + uint64_t(y) * width));
    png_write_end(png, info);
    return true;
}

}  // namespace

// Each row is filtered by the cheapest of None, Sub and Up, and compressed
// at zlib level 3: photographs come out smaller than unfiltered rows at
// level 6 would, in about half the time. libpng copies a row before it
// turns B, G, R, A into R, G, B, A, so the pixels are only read.
bool encode_png(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out) {
    write_guard g;
    g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, write_error, write_warning);
    if (!g.png) return false;
    g.info = png_create_info_struct(g.png);
    if (!g.info) return false;
    return write_file(g.png, g.info, pixels, width, height, &out);
}

}  // namespace zef::OS_image::formats
