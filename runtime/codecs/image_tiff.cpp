// TIFF through libtiff, opened with TIFFClientOpen over bytes in memory:
// decoding the first directory through the RGBA interface (any layout
// libtiff reads, oriented top-left; its premultiplied alpha made straight
// again), encoding 8-bit RGBA with unassociated alpha, LZW-compressed.
//
// libtiff's errors and warnings go to our handlers, both the per-file ones
// and the process-wide ones that some paths still call; nothing is
// printed. A single allocation inside libtiff is capped, and the picture's
// size is checked before the store is asked for.
//
// libtiff is loaded at the first TIFF read or written (shared_library.h).
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "runtime/codecs/image_formats.h"
#include "runtime/core/shared_library.h"

namespace zef::OS_image::formats {

namespace {

constexpr tmsize_t MOST_LIBRARY_ALLOCATION = tmsize_t(256) << 20;

struct tiff_library {
    decltype(&::TIFFSetErrorHandler) TIFFSetErrorHandler;
    decltype(&::TIFFSetWarningHandler) TIFFSetWarningHandler;
    decltype(&::TIFFOpenOptionsAlloc) TIFFOpenOptionsAlloc;
    decltype(&::TIFFOpenOptionsFree) TIFFOpenOptionsFree;
    decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc;
    decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) TIFFOpenOptionsSetErrorHandlerExtR;
    decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) TIFFOpenOptionsSetWarningHandlerExtR;
    decltype(&::TIFFClientOpenExt) TIFFClientOpenExt;
    decltype(&::TIFFClose) TIFFClose;
    decltype(&::TIFFRGBAImageOK) TIFFRGBAImageOK;
    decltype(&::TIFFGetField) TIFFGetField;
    decltype(&::TIFFReadRGBAImageOriented) TIFFReadRGBAImageOriented;
    decltype(&::TIFFSetField) TIFFSetField;
    decltype(&::TIFFDefaultStripSize) TIFFDefaultStripSize;
    decltype(&::TIFFWriteScanline) TIFFWriteScanline;
    decltype(&::TIFFFlush) TIFFFlush;
};

bool bind_all(void* lib, tiff_library& api) {
    return ZEF_BIND(lib, api, TIFFSetErrorHandler) && ZEF_BIND(lib, api, TIFFSetWarningHandler) &&
           ZEF_BIND(lib, api, TIFFOpenOptionsAlloc) && ZEF_BIND(lib, api, TIFFOpenOptionsFree) &&
           ZEF_BIND(lib, api, TIFFOpenOptionsSetMaxSingleMemAlloc) &&
           ZEF_BIND(lib, api, TIFFOpenOptionsSetErrorHandlerExtR) &&
           ZEF_BIND(lib, api, TIFFOpenOptionsSetWarningHandlerExtR) &&
           ZEF_BIND(lib, api, TIFFClientOpenExt) &&
           ZEF_BIND(lib, api, TIFFClose) && ZEF_BIND(lib, api, TIFFRGBAImageOK) &&
           ZEF_BIND(lib, api, TIFFGetField) && ZEF_BIND(lib, api, TIFFReadRGBAImageOriented) &&
           ZEF_BIND(lib, api, TIFFSetField) && ZEF_BIND(lib, api, TIFFDefaultStripSize) &&
           ZEF_BIND(lib, api, TIFFWriteScanline) && ZEF_BIND(lib, api, TIFFFlush);
}

const tiff_library& libtiff() { return shared_library::require<tiff_library, bind_all>("libtiff.so.6"); }

// A file in memory: reading from the caller's bytes, writing into an
// encoded buffer that grows (a seek past the end is filled with zeros
// when something is written there).
struct memory_file {
    const uint8_t* data;
    size_t length;
    encoded* out;
    size_t at = 0;
};

memory_file* file_of(thandle_t h) { return static_cast<memory_file*>(h); }
size_t size_of(memory_file* f) { return f->out ? f->out->length : f->length; }

tmsize_t read_proc(thandle_t h, void* to, tmsize_t count) {
    memory_file* f = file_of(h);
    if (f->out || count < 0) return 0;
    size_t n = std::min(size_t(count), f->at < f->length ? f->length - f->at : 0);
    std::memcpy(to, f->data + f->at, n);
    f->at += n;
    return tmsize_t(n);
}

tmsize_t write_proc(thandle_t h, void* from, tmsize_t count) {
    memory_file* f = file_of(h);
    if (!f->out || count < 0) return 0;
    encoded& out = *f->out;
    size_t end = f->at + size_t(count);
    if (end < f->at || (end > out.length && !out.reserve(end - out.length))) return 0;
    if (f->at > out.length) std::memset(out.data + out.length, 0, f->at - out.length);
    std::memcpy(out.data + f->at, from, size_t(count));
    f->at = end;
    out.length = std::max(out.length, end);
    return count;
}

toff_t seek_proc(thandle_t h, toff_t offset, int whence) {
    memory_file* f = file_of(h);
    uint64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? size_of(f) : 0;
    uint64_t to = base + offset;
    if (to > memory::MAX_BUFFER_BYTES) return toff_t(-1);
    f->at = size_t(to);
    return to;
}

int close_proc(thandle_t) { return 0; }
toff_t size_proc(thandle_t h) { return size_of(file_of(h)); }

// Reading maps the bytes as they are, so libtiff copies nothing.
int map_proc(thandle_t h, void** base, toff_t* size) {
    memory_file* f = file_of(h);
    if (f->out) return 0;
    *base = const_cast<uint8_t*>(f->data);
    *size = f->length;
    return 1;
}
void unmap_proc(thandle_t, void*, toff_t) {}

int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }
void quiet_global(const char*, const char*, va_list) {}

// Loading libtiff comes first: the options are asked of it.
struct tiff_guard {
    const tiff_library& lib = libtiff();
    TIFFOpenOptions* options = lib.TIFFOpenOptionsAlloc();
    TIFF* tif = nullptr;
    ~tiff_guard() {
        if (tif) lib.TIFFClose(tif);
        lib.TIFFOpenOptionsFree(options);
    }
};

TIFF* open(tiff_guard& g, memory_file& f, const char* mode) {
    const tiff_library& lib = g.lib;
    static bool silenced = [&lib] {
        lib.TIFFSetErrorHandler(quiet_global);
        lib.TIFFSetWarningHandler(quiet_global);
        return true;
    }();
    (void)silenced;
    if (!g.options) return nullptr;
    lib.TIFFOpenOptionsSetMaxSingleMemAlloc(g.options, MOST_LIBRARY_ALLOCATION);
    lib.TIFFOpenOptionsSetErrorHandlerExtR(g.options, quiet, nullptr);
    lib.TIFFOpenOptionsSetWarningHandlerExtR(g.options, quiet, nullptr);
    g.tif = lib.TIFFClientOpenExt("zef", mode, &f, read_proc, write_proc, seek_proc, close_proc,
                                  size_proc, map_proc, unmap_proc, g.options);
    return g.tif;
}

// libtiff answers R, G, B, A bytes with A multiplied in.
void to_straight_bgra(uint32_t* pixels, uint64_t n) {
    auto* p = reinterpret_cast<uint8_t*>(pixels);
    for (uint64_t i = 0; i < n; i++, p += 4) {
        uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
        if (a != 0 && a != 255) {
            r = std::min(255u, (r * 255 + a / 2) / a);
            g = std::min(255u, (g * 255 + a / 2) / a);
            b = std::min(255u, (b * 255 + a / 2) / a);
        }
        pixels[i] = bgra(r, g, b, a);
    }
}

}  // namespace

node decode_tiff(const uint8_t* data, size_t length) {
    memory_file f{data, length, nullptr};
    tiff_guard g;
    const tiff_library& lib = g.lib;
    TIFF* tif = open(g, f, "r");
    if (!tif) return 0;
    char message[1024];
    if (!lib.TIFFRGBAImageOK(tif, message)) return 0;
    uint32_t width = 0, height = 0;
    if (!lib.TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
        !lib.TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        return 0;
    if (!fits(width, height)) return 0;
    pending out;
    out.n = blank(width, height);
    uint32_t* pixels = pixels_of(out.n);
    if (!lib.TIFFReadRGBAImageOriented(tif, width, height, pixels, ORIENTATION_TOPLEFT, 1)) return 0;
    to_straight_bgra(pixels, uint64_t(width) * height);
    return out.keep();
}

bool encode_tiff(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out) {
    memory_file f{nullptr, 0, &out};
    tiff_guard g;
    const tiff_library& lib = g.lib;
    TIFF* tif = open(g, f, "w");
    if (!tif) return false;
    uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    auto set = lib.TIFFSetField;
    bool ok = set(tif, TIFFTAG_IMAGEWIDTH, width) && set(tif, TIFFTAG_IMAGELENGTH, height) &&
              set(tif, TIFFTAG_BITSPERSAMPLE, 8) && set(tif, TIFFTAG_SAMPLESPERPIXEL, 4) &&
              set(tif, TIFFTAG_EXTRASAMPLES, 1, extra) && set(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              set(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              set(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              set(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              set(tif, TIFFTAG_ROWSPERSTRIP, lib.TIFFDefaultStripSize(tif, 0));
    encoded row;
    ok = ok && row.reserve(size_t(width) * 4);
    for (uint32_t y = 0; ok && y < height; y++) {
        const uint32_t* line = pixels + uint64_t(y) * width;
        for (uint32_t x = 0; x < width; x++) {
            uint32_t p = line[x];
            uint8_t* o = row.data + 4 * size_t(x);
            o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p), o[3] = uint8_t(p >> 24);
        }
        ok = lib.TIFFWriteScanline(tif, row.data, y, 0) == 1;
    }
    ok = ok && lib.TIFFFlush(tif) == 1;
    return ok;
}

}  // namespace zef::OS_image::formats
