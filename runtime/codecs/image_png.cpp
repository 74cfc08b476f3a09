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
//
// libpng is loaded at the first PNG read or written (shared_library.h).
#include <png.h>

#include <csetjmp>
#include <cstdlib>

#include "runtime/codecs/image_formats.h"
#include "runtime/core/shared_library.h"

namespace zef::OS_image::formats {

namespace {

constexpr int COMPRESSION_LEVEL = 3;

struct png_library {
    decltype(&::png_image_begin_read_from_memory) png_image_begin_read_from_memory;
    decltype(&::png_image_finish_read) png_image_finish_read;
    decltype(&::png_image_free) png_image_free;
    decltype(&::png_create_write_struct) png_create_write_struct;
    decltype(&::png_create_info_struct) png_create_info_struct;
    decltype(&::png_destroy_write_struct) png_destroy_write_struct;
    decltype(&::png_set_longjmp_fn) png_set_longjmp_fn;
    decltype(&::png_longjmp) png_longjmp;
    decltype(&::png_error) png_error;
    decltype(&::png_get_io_ptr) png_get_io_ptr;
    decltype(&::png_set_write_fn) png_set_write_fn;
    decltype(&::png_set_IHDR) png_set_IHDR;
    decltype(&::png_set_filter) png_set_filter;
    decltype(&::png_set_compression_level) png_set_compression_level;
    decltype(&::png_write_info) png_write_info;
    decltype(&::png_set_bgr) png_set_bgr;
    decltype(&::png_write_row) png_write_row;
    decltype(&::png_write_end) png_write_end;
};

bool bind_all(void* lib, png_library& api) {
    return ZEF_BIND(lib, api, png_image_begin_read_from_memory) &&
           ZEF_BIND(lib, api, png_image_finish_read) && ZEF_BIND(lib, api, png_image_free) &&
           ZEF_BIND(lib, api, png_create_write_struct) && ZEF_BIND(lib, api, png_create_info_struct) &&
           ZEF_BIND(lib, api, png_destroy_write_struct) &&
           ZEF_BIND(lib, api, png_set_longjmp_fn) && ZEF_BIND(lib, api, png_longjmp) &&
           ZEF_BIND(lib, api, png_error) && ZEF_BIND(lib, api, png_get_io_ptr) &&
           ZEF_BIND(lib, api, png_set_write_fn) && ZEF_BIND(lib, api, png_set_IHDR) &&
           ZEF_BIND(lib, api, png_set_filter) && ZEF_BIND(lib, api, png_set_compression_level) &&
           ZEF_BIND(lib, api, png_write_info) && ZEF_BIND(lib, api, png_set_bgr) &&
           ZEF_BIND(lib, api, png_write_row) && ZEF_BIND(lib, api, png_write_end);
}

const png_library& libpng() { return shared_library::require<png_library, bind_all>("libpng16.so.16"); }

// Frees what libpng holds on every way out, a language error included.
struct png_guard {
    const png_library& lib;
    png_image* image;
    ~png_guard() { lib.png_image_free(image); }
};

}  // namespace

node decode_png(const uint8_t* data, size_t length) {
    const png_library& lib = libpng();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_guard guard{lib, &image};
    if (!lib.png_image_begin_read_from_memory(&image, data, length)) return 0;
    if (!fits(image.width, image.height)) return 0;
    image.format = PNG_FORMAT_BGRA;
    pending out;
    out.n = blank(image.width, image.height);
    if (!lib.png_image_finish_read(&image, nullptr, pixels_of(out.n), 0, nullptr)) return 0;
    return out.keep();
}

namespace {

// Writing goes through libpng's full API, which alone lets the filters and
// the compression level be chosen. Its errors jump back to write_file; the
// jump crosses only libpng's frames and our write callback, which hold no
// C++ object with a destructor. The callbacks run inside libpng, so its
// table is loaded by then. The table's png_longjmp does not return either,
// but a pointer's type cannot say so.
[[noreturn]] void write_error(png_structp png, png_const_charp) {
    libpng().png_longjmp(png, 1);
    std::abort();
}
void write_warning(png_structp, png_const_charp) {}

void write_bytes(png_structp png, png_bytep bytes, png_size_t count) {
    const png_library& lib = libpng();
    auto* out = static_cast<encoded*>(lib.png_get_io_ptr(png));
    if (!out->append(bytes, count)) lib.png_error(png, "no memory");
}
void flush_bytes(png_structp) {}

struct write_guard {
    const png_library& lib;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~write_guard() { lib.png_destroy_write_struct(&png, &info); }
};

// png_jmpbuf spelled out, since the macro calls png_set_longjmp_fn by name.
bool write_file(const png_library& lib, png_structp png, png_infop info, const uint32_t* pixels,
                uint32_t width, uint32_t height, encoded* out) {
    if (setjmp(*lib.png_set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf)))) return false;
    lib.png_set_write_fn(png, out, write_bytes, flush_bytes);
    lib.png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    lib.png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP);
    lib.png_set_compression_level(png, COMPRESSION_LEVEL);
    lib.png_write_info(png, info);
    lib.png_set_bgr(png);
    for (uint32_t y = 0; y < height; y++)
        lib.png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + uint64_t(y) * width));
    lib.png_write_end(png, info);
    return true;
}

}  // namespace

// Each row is filtered by the cheapest of None, Sub and Up, and compressed
// at zlib level 3: photographs come out smaller than unfiltered rows at
// level 6 would, in about half the time. libpng copies a row before it
// turns B, G, R, A into R, G, B, A, so the pixels are only read.
bool encode_png(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out) {
    const png_library& lib = libpng();
    write_guard g{lib};
    g.png = lib.png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, write_error, write_warning);
    if (!g.png) return false;
    g.info = lib.png_create_info_struct(g.png);
    if (!g.info) return false;
    return write_file(lib, g.png, g.info, pixels, width, height, &out);
}

}  // namespace zef::OS_image::formats
