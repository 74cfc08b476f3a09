// JPEG through libjpeg-turbo: decoding to JCS_EXT_BGRA (grey and colour
// pictures alike; CMYK and YCCK are read as CMYK and converted here),
// encoding from JCS_EXT_BGRA at quality 90, the alpha dropped.
//
// libjpeg's default error handler prints and then calls exit(): ours
// prints nothing and jumps back to the call that started the work, which
// then answers failure. The jump crosses only libjpeg's own frames: the
// functions that set the jump point hold no C++ object with a destructor,
// and what must be freed is freed by the guard of their caller.
//
// Warnings are ignored except the two that say data is missing (the file
// ends early, a marker interrupts the compressed data), which fail the
// decode: libjpeg would go on and make up the rest of the picture. The
// memory libjpeg may use for a whole-picture buffer (progressive files)
// is capped; beyond it libjpeg finds no backing store and fails.
//
// libjpeg is loaded at the first JPEG read or written (shared_library.h).
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include "runtime/codecs/image_formats.h"
#include "runtime/core/shared_library.h"

namespace zef::OS_image::formats {

namespace {

constexpr long MOST_WORKING_MEMORY = 1L << 30;
constexpr int QUALITY = 90;

// jpeg_create_compress and jpeg_create_decompress are macros over the
// Create functions, which check the version and structure size.
struct jpeg_library {
    decltype(&::jpeg_std_error) jpeg_std_error;
    decltype(&::jpeg_CreateDecompress) jpeg_CreateDecompress;
    decltype(&::jpeg_destroy_decompress) jpeg_destroy_decompress;
    decltype(&::jpeg_mem_src) jpeg_mem_src;
    decltype(&::jpeg_read_header) jpeg_read_header;
    decltype(&::jpeg_calc_output_dimensions) jpeg_calc_output_dimensions;
    decltype(&::jpeg_start_decompress) jpeg_start_decompress;
    decltype(&::jpeg_read_scanlines) jpeg_read_scanlines;
    decltype(&::jpeg_finish_decompress) jpeg_finish_decompress;
    decltype(&::jpeg_CreateCompress) jpeg_CreateCompress;
    decltype(&::jpeg_destroy_compress) jpeg_destroy_compress;
    decltype(&::jpeg_mem_dest) jpeg_mem_dest;
    decltype(&::jpeg_set_defaults) jpeg_set_defaults;
    decltype(&::jpeg_set_quality) jpeg_set_quality;
    decltype(&::jpeg_start_compress) jpeg_start_compress;
    decltype(&::jpeg_write_scanlines) jpeg_write_scanlines;
    decltype(&::jpeg_finish_compress) jpeg_finish_compress;
};

bool bind_all(void* lib, jpeg_library& api) {
    return ZEF_BIND(lib, api, jpeg_std_error) && ZEF_BIND(lib, api, jpeg_CreateDecompress) &&
           ZEF_BIND(lib, api, jpeg_destroy_decompress) && ZEF_BIND(lib, api, jpeg_mem_src) &&
           ZEF_BIND(lib, api, jpeg_read_header) && ZEF_BIND(lib, api, jpeg_calc_output_dimensions) &&
           ZEF_BIND(lib, api, jpeg_start_decompress) && ZEF_BIND(lib, api, jpeg_read_scanlines) &&
           ZEF_BIND(lib, api, jpeg_finish_decompress) && ZEF_BIND(lib, api, jpeg_CreateCompress) &&
           ZEF_BIND(lib, api, jpeg_destroy_compress) && ZEF_BIND(lib, api, jpeg_mem_dest) &&
           ZEF_BIND(lib, api, jpeg_set_defaults) && ZEF_BIND(lib, api, jpeg_set_quality) &&
           ZEF_BIND(lib, api, jpeg_start_compress) && ZEF_BIND(lib, api, jpeg_write_scanlines) &&
           ZEF_BIND(lib, api, jpeg_finish_compress);
}

const jpeg_library& libjpeg() { return shared_library::require<jpeg_library, bind_all>("libjpeg.so.62"); }

struct error_manager {
    jpeg_error_mgr base;
    std::jmp_buf back;
};

[[noreturn]] void error_exit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<error_manager*>(info->err)->back, 1);
}

void emit_message(j_common_ptr info, int level) {
    int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) error_exit(info);
}

void output_message(j_common_ptr) {}

void install(const jpeg_library& lib, error_manager& e) {
    lib.jpeg_std_error(&e.base);
    e.base.error_exit = error_exit;
    e.base.emit_message = emit_message;
    e.base.output_message = output_message;
}

// Creating the structures may fail too (memory refused).
bool create(const jpeg_library& lib, jpeg_decompress_struct* info, error_manager* e) {
    if (setjmp(e->back)) return false;
    lib.jpeg_CreateDecompress(info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    return true;
}
bool create(const jpeg_library& lib, jpeg_compress_struct* info, error_manager* e) {
    if (setjmp(e->back)) return false;
    lib.jpeg_CreateCompress(info, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    return true;
}

struct decompress_guard {
    const jpeg_library& lib;
    jpeg_decompress_struct* info;
    ~decompress_guard() { lib.jpeg_destroy_decompress(info); }
};

// The header, up to the output size and colour space. False on any error.
bool read_header(const jpeg_library& lib, jpeg_decompress_struct* info, error_manager* e,
                 const uint8_t* data, size_t length) {
    if (setjmp(e->back)) return false;
    lib.jpeg_mem_src(info, data, static_cast<unsigned long>(length));
    info->mem->max_memory_to_use = MOST_WORKING_MEMORY;
    if (lib.jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    lib.jpeg_calc_output_dimensions(info);
    return true;
}

// Adobe's writers store CMYK inverted; others store it as it is.
void cmyk_to_bgra(uint32_t* line, uint32_t width, bool inverted) {
    const auto* p = reinterpret_cast<const uint8_t*>(line);
    for (uint32_t x = 0; x < width; x++) {
        uint32_t c = p[4 * x], m = p[4 * x + 1], y = p[4 * x + 2], k = p[4 * x + 3];
        if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
        line[x] = bgra((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
    }
}

// Every row, straight into the node's store. False on any error.
bool read_pixels(const jpeg_library& lib, jpeg_decompress_struct* info, error_manager* e,
                 uint32_t* pixels) {
    if (setjmp(e->back)) return false;
    lib.jpeg_start_decompress(info);
    bool cmyk = info->out_color_space == JCS_CMYK;
    while (info->output_scanline < info->output_height) {
        uint32_t* line = pixels + uint64_t(info->output_scanline) * info->output_width;
        JSAMPROW row = reinterpret_cast<JSAMPROW>(line);
        if (lib.jpeg_read_scanlines(info, &row, 1) != 1) return false;
        if (cmyk) cmyk_to_bgra(line, info->output_width, info->saw_Adobe_marker);
    }
    lib.jpeg_finish_decompress(info);
    return true;
}

struct compress_guard {
    const jpeg_library& lib;
    jpeg_compress_struct* info;
    unsigned char* buffer = nullptr;
    ~compress_guard() {
        lib.jpeg_destroy_compress(info);
        std::free(buffer);
    }
};

bool write_pixels(const jpeg_library& lib, jpeg_compress_struct* info, error_manager* e,
                  const uint32_t* pixels, uint32_t width, uint32_t height, unsigned char** buffer,
                  unsigned long* size) {
    if (setjmp(e->back)) return false;
    lib.jpeg_mem_dest(info, buffer, size);
    info->image_width = width;
    info->image_height = height;
    info->input_components = 4;
    info->in_color_space = JCS_EXT_BGRA;
    lib.jpeg_set_defaults(info);
    lib.jpeg_set_quality(info, QUALITY, TRUE);
    lib.jpeg_start_compress(info, TRUE);
    while (info->next_scanline < height) {
        const uint32_t* line = pixels + uint64_t(info->next_scanline) * width;
        JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(line));
        lib.jpeg_write_scanlines(info, &row, 1);
    }
    lib.jpeg_finish_compress(info);
    return true;
}

}  // namespace

node decode_jpeg(const uint8_t* data, size_t length) {
    const jpeg_library& lib = libjpeg();
    jpeg_decompress_struct info{};
    error_manager e;
    install(lib, e);
    info.err = &e.base;
    decompress_guard guard{lib, &info};
    if (!create(lib, &info, &e)) return 0;
    if (!read_header(lib, &info, &e, data, length)) return 0;
    if (!fits(info.output_width, info.output_height)) return 0;
    pending out;
    out.n = blank(info.output_width, info.output_height);
    if (!read_pixels(lib, &info, &e, pixels_of(out.n))) return 0;
    return out.keep();
}

bool encode_jpeg(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out) {
    const jpeg_library& lib = libjpeg();
    jpeg_compress_struct info{};
    error_manager e;
    install(lib, e);
    info.err = &e.base;
    compress_guard guard{lib, &info};
    if (!create(lib, &info, &e)) return false;
    unsigned long size = 0;
    if (!write_pixels(lib, &info, &e, pixels, width, height, &guard.buffer, &size)) return false;
    return out.append(guard.buffer, size);
}

}  // namespace zef::OS_image::formats
