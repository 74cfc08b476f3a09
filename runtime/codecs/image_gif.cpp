// GIF through giflib: decoding the first frame (its own rectangle, the
// transparent index of its graphics control block giving A = 0), encoding
// one frame with an exact palette when the picture has at most 256 colours
// (255 when some pixel is fully transparent, A = 0, which then takes the
// transparent index), else with a fixed 6 x 7 x 6 colour cube.
//
// giflib reports failures by its answers and prints nothing; every answer
// is examined. The frame is read line by line into the node's store rather
// than slurped, so no second copy of the picture is made, and its size is
// checked before the store is asked for.
//
// giflib is loaded at the first GIF read or written (shared_library.h).
#include <gif_lib.h>

#include <cstring>

#include "runtime/codecs/image_formats.h"
#include "runtime/core/shared_library.h"

namespace zef::OS_image::formats {

namespace {

struct gif_library {
    decltype(&::DGifOpen) DGifOpen;
    decltype(&::DGifCloseFile) DGifCloseFile;
    decltype(&::DGifGetRecordType) DGifGetRecordType;
    decltype(&::DGifGetExtension) DGifGetExtension;
    decltype(&::DGifGetExtensionNext) DGifGetExtensionNext;
    decltype(&::DGifExtensionToGCB) DGifExtensionToGCB;
    decltype(&::DGifGetImageDesc) DGifGetImageDesc;
    decltype(&::DGifGetLine) DGifGetLine;
    decltype(&::EGifOpen) EGifOpen;
    decltype(&::EGifCloseFile) EGifCloseFile;
    decltype(&::EGifSetGifVersion) EGifSetGifVersion;
    decltype(&::EGifPutScreenDesc) EGifPutScreenDesc;
    decltype(&::EGifGCBToExtension) EGifGCBToExtension;
    decltype(&::EGifPutExtension) EGifPutExtension;
    decltype(&::EGifPutImageDesc) EGifPutImageDesc;
    decltype(&::EGifPutLine) EGifPutLine;
    decltype(&::GifMakeMapObject) GifMakeMapObject;
    decltype(&::GifFreeMapObject) GifFreeMapObject;
};

bool bind_all(void* lib, gif_library& api) {
    return ZEF_BIND(lib, api, DGifOpen) && ZEF_BIND(lib, api, DGifCloseFile) &&
           ZEF_BIND(lib, api, DGifGetRecordType) && ZEF_BIND(lib, api, DGifGetExtension) &&
           ZEF_BIND(lib, api, DGifGetExtensionNext) && ZEF_BIND(lib, api, DGifExtensionToGCB) &&
           ZEF_BIND(lib, api, DGifGetImageDesc) && ZEF_BIND(lib, api, DGifGetLine) &&
           ZEF_BIND(lib, api, EGifOpen) && ZEF_BIND(lib, api, EGifCloseFile) &&
           ZEF_BIND(lib, api, EGifSetGifVersion) && ZEF_BIND(lib, api, EGifPutScreenDesc) &&
           ZEF_BIND(lib, api, EGifGCBToExtension) && ZEF_BIND(lib, api, EGifPutExtension) &&
           ZEF_BIND(lib, api, EGifPutImageDesc) && ZEF_BIND(lib, api, EGifPutLine) &&
           ZEF_BIND(lib, api, GifMakeMapObject) && ZEF_BIND(lib, api, GifFreeMapObject);
}

const gif_library& giflib() { return shared_library::require<gif_library, bind_all>("libgif.so.7"); }

struct memory_input {
    const uint8_t* data;
    size_t length;
    size_t at;
};

int read_input(GifFileType* gif, GifByteType* to, int count) {
    auto* in = static_cast<memory_input*>(gif->UserData);
    size_t n = count < 0 ? 0 : size_t(count);
    if (n > in->length - in->at) n = in->length - in->at;
    std::memcpy(to, in->data + in->at, n);
    in->at += n;
    return int(n);
}

int write_output(GifFileType* gif, const GifByteType* from, int count) {
    auto* out = static_cast<encoded*>(gif->UserData);
    return count >= 0 && out->append(from, size_t(count)) ? count : 0;
}

struct gif_guard {
    const gif_library& lib;
    GifFileType* gif;
    bool writing;
    ~gif_guard() {
        int error = 0;
        if (gif) writing ? lib.EGifCloseFile(gif, &error) : lib.DGifCloseFile(gif, &error);
    }
    // Closing a file being written puts its trailer; false when that fails.
    bool close() {
        int error = 0;
        GifFileType* g = gif;
        gif = nullptr;
        return lib.EGifCloseFile(g, &error) == GIF_OK;
    }
};

// Skips an extension's blocks; a graphics control block sets the
// transparent index.
bool read_extension(const gif_library& lib, GifFileType* gif, int* transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (lib.DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block) {
        GraphicsControlBlock gcb;
        if (lib.DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) *transparent = gcb.TransparentColor;
    }
    while (block) {
        if (lib.DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
    }
    return true;
}

// The frame's rows, in the order an interlaced frame stores them.
bool read_frame(const gif_library& lib, GifFileType* gif, int transparent, pending& out) {
    if (lib.DGifGetImageDesc(gif) != GIF_OK) return false;
    const GifImageDesc& d = gif->Image;
    if (d.Width < 0 || d.Height < 0 || !fits(uint64_t(d.Width), uint64_t(d.Height))) return false;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return false;
    uint32_t palette[256];
    for (int k = 0; k < 256; k++) {
        const GifColorType* c = k < map->ColorCount ? &map->Colors[k] : nullptr;
        palette[k] = c ? bgra(c->Red, c->Green, c->Blue, k == transparent ? 0 : 255)
                       : bgra(0, 0, 0, k == transparent ? 0 : 255);
    }
    uint32_t width = uint32_t(d.Width), height = uint32_t(d.Height);
    out.n = blank(width, height);
    uint32_t* pixels = pixels_of(out.n);
    // Each row's indices are read into the first quarter of its own
    // pixels, then widened from the right end: no index is overwritten
    // before it is read.
    struct pass {
        uint32_t first, step;
    };
    static constexpr pass PLAIN[] = {{0, 1}};
    static constexpr pass INTERLACED[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
    const pass* passes = d.Interlace ? INTERLACED : PLAIN;
    int count = d.Interlace ? 4 : 1;
    for (int p = 0; p < count; p++) {
        for (uint32_t y = passes[p].first; y < height; y += passes[p].step) {
            uint32_t* line = pixels + uint64_t(y) * width;
            auto* indices = reinterpret_cast<GifPixelType*>(line);
            if (lib.DGifGetLine(gif, indices, int(width)) != GIF_OK) return false;
            for (uint32_t x = width; x-- > 0;) line[x] = palette[indices[x]];
        }
    }
    return true;
}

// The colours of the picture and each pixel's index.
struct palette {
    GifColorType colours[256];
    int count = 0;
    int transparent = -1;
};

// An exact palette when the colours fit; false otherwise.
bool exact_palette(const uint32_t* pixels, uint64_t n, palette& p, uint8_t* indices) {
    constexpr uint32_t SLOTS = 1024, EMPTY = 0xFFFFFFFFu;
    uint32_t keys[SLOTS];
    uint8_t values[SLOTS];
    std::memset(keys, 0xFF, sizeof keys);
    bool transparent = false;
    for (uint64_t i = 0; i < n; i++)
        if (pixels[i] >> 24 == 0) transparent = true;
    int most = transparent ? 255 : 256;
    for (uint64_t i = 0; i < n; i++) {
        if (pixels[i] >> 24 == 0) continue;
        uint32_t rgb = pixels[i] & 0xFFFFFF;
        uint32_t slot = (rgb * 2654435761u) >> 22;
        while (keys[slot] != EMPTY && keys[slot] != rgb) slot = (slot + 1) & (SLOTS - 1);
        if (keys[slot] == EMPTY) {
            if (p.count == most) return false;
            keys[slot] = rgb;
            values[slot] = uint8_t(p.count);
            p.colours[p.count++] = GifColorType{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
        }
        indices[i] = values[slot];
    }
    if (transparent) {
        p.transparent = p.count;
        p.colours[p.count++] = GifColorType{0, 0, 0};
        for (uint64_t i = 0; i < n; i++)
            if (pixels[i] >> 24 == 0) indices[i] = uint8_t(p.transparent);
    }
    return true;
}

// 6 levels of red, 7 of green, 6 of blue, each pixel to its nearest
// level; index 252 is the transparent one.
void cube_palette(const uint32_t* pixels, uint64_t n, palette& p, uint8_t* indices) {
    p.count = 0;
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 7; g++)
            for (int b = 0; b < 6; b++)
                p.colours[p.count++] =
                    GifColorType{uint8_t(r * 255 / 5), uint8_t(g * 255 / 6), uint8_t(b * 255 / 5)};
    p.transparent = p.count;
    p.colours[p.count++] = GifColorType{0, 0, 0};
    for (uint64_t i = 0; i < n; i++) {
        uint32_t px = pixels[i];
        if (px >> 24 == 0) {
            indices[i] = uint8_t(p.transparent);
            continue;
        }
        uint32_t r = ((px >> 16 & 0xFF) * 5 + 127) / 255, g = ((px >> 8 & 0xFF) * 6 + 127) / 255,
                 b = ((px & 0xFF) * 5 + 127) / 255;
        indices[i] = uint8_t((r * 7 + g) * 6 + b);
    }
}

bool write_frame(const gif_library& lib, GifFileType* gif, const palette& p, const uint8_t* indices,
                 uint32_t width, uint32_t height) {
    int size = 2;
    while (size < p.count) size *= 2;
    GifColorType colours[256] = {};
    std::memcpy(colours, p.colours, sizeof(GifColorType) * size_t(p.count));
    ColorMapObject* map = lib.GifMakeMapObject(size, colours);
    if (!map) return false;
    lib.EGifSetGifVersion(gif, true);
    bool ok = lib.EGifPutScreenDesc(gif, int(width), int(height), 8, 0, map) == GIF_OK;
    lib.GifFreeMapObject(map);
    if (ok && p.transparent >= 0) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, p.transparent};
        GifByteType ext[4];
        lib.EGifGCBToExtension(&gcb, ext);
        ok = lib.EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
    }
    ok = ok && lib.EGifPutImageDesc(gif, 0, 0, int(width), int(height), false, nullptr) == GIF_OK;
    for (uint32_t y = 0; ok && y < height; y++)
        ok = lib.EGifPutLine(gif, const_cast<GifPixelType*>(indices + uint64_t(y) * width), int(width)) ==
             GIF_OK;
    return ok;
}

}  // namespace

node decode_gif(const uint8_t* data, size_t length) {
    const gif_library& lib = giflib();
    memory_input in{data, length, 0};
    int error = 0;
    gif_guard guard{lib, lib.DGifOpen(&in, read_input, &error), false};
    GifFileType* gif = guard.gif;
    if (!gif) return 0;
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (lib.DGifGetRecordType(gif, &type) != GIF_OK) return 0;
        switch (type) {
            case EXTENSION_RECORD_TYPE:
                if (!read_extension(lib, gif, &transparent)) return 0;
                break;
            case IMAGE_DESC_RECORD_TYPE: {
                pending out;
                return read_frame(lib, gif, transparent, out) ? out.keep() : 0;
            }
            default: return 0;  // the trailer before any frame, or a bad record
        }
    }
}

bool encode_gif(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out) {
    const gif_library& lib = giflib();
    uint64_t n = uint64_t(width) * height;
    encoded indices;
    if (!indices.reserve(size_t(n))) return false;
    palette p;
    if (!exact_palette(pixels, n, p, indices.data)) cube_palette(pixels, n, p, indices.data);
    int error = 0;
    gif_guard guard{lib, lib.EGifOpen(&out, write_output, &error), true};
    if (!guard.gif) return false;
    if (!write_frame(lib, guard.gif, p, indices.data, width, height)) return false;
    return guard.close();
}

}  // namespace zef::OS_image::formats
