// WebP through libwebp. Decoding reads the header alone first
// (WebPGetInfo), so a picture too large is refused before its store is
// asked for, then decodes straight into the store as B, G, R, A bytes with
// straight alpha, which are exactly the pixel words. Encoding imports the
// pixels the same way into a libwebp picture and writes through a callback
// that appends to our buffer.
//
// libwebp is loaded at the first WebP read or written (shared_library.h);
// recognising a WebP file needs none of it.
#include "runtime/codecs/image_webp.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>

#include "runtime/codecs/image_formats.h"
#include "runtime/core/shared_library.h"

namespace zef::OS_image::webp {

namespace {

constexpr size_t RIFF_HEADER = 12;

// WebPPictureInit and WebPConfigInit are inline wrappers of the Internal
// functions, which check the encoder's ABI version.
struct webp_library {
    decltype(&::WebPGetInfo) WebPGetInfo;
    decltype(&::WebPDecodeBGRAInto) WebPDecodeBGRAInto;
    decltype(&::WebPConfigInitInternal) WebPConfigInitInternal;
    decltype(&::WebPPictureInitInternal) WebPPictureInitInternal;
    decltype(&::WebPPictureImportBGRA) WebPPictureImportBGRA;
    decltype(&::WebPPictureFree) WebPPictureFree;
    decltype(&::WebPEncode) WebPEncode;

    int WebPPictureInit(WebPPicture* picture) const {
        return WebPPictureInitInternal(picture, WEBP_ENCODER_ABI_VERSION);
    }
    int WebPConfigInit(WebPConfig* config) const {
        return WebPConfigInitInternal(config, WEBP_PRESET_DEFAULT, 75.f, WEBP_ENCODER_ABI_VERSION);
    }
};

bool bind_all(void* lib, webp_library& api) {
    return ZEF_BIND(lib, api, WebPGetInfo) && ZEF_BIND(lib, api, WebPDecodeBGRAInto) &&
           ZEF_BIND(lib, api, WebPConfigInitInternal) && ZEF_BIND(lib, api, WebPPictureInitInternal) &&
           ZEF_BIND(lib, api, WebPPictureImportBGRA) && ZEF_BIND(lib, api, WebPPictureFree) &&
           ZEF_BIND(lib, api, WebPEncode);
}

const webp_library& libwebp() { return shared_library::require<webp_library, bind_all>("libwebp.so.7"); }

int append_bytes(const uint8_t* data, size_t size, const WebPPicture* picture) {
    return static_cast<encoded*>(picture->custom_ptr)->append(data, size) ? 1 : 0;
}

// Frees the picture's own buffers (the imported pixels, the converted
// planes) on every way out.
struct picture_guard {
    const webp_library& lib;
    WebPPicture picture;
    explicit picture_guard(const webp_library& api) : lib(api) { lib.WebPPictureInit(&picture); }
    picture_guard(const picture_guard&) = delete;
    picture_guard& operator=(const picture_guard&) = delete;
    ~picture_guard() { lib.WebPPictureFree(&picture); }
};

// One encoding of the pixels with the configuration; what a failed one
// wrote is dropped.
bool encode_with(const webp_library& lib, const WebPConfig& config, const uint32_t* pixels,
                 uint32_t width, uint32_t height, encoded& out) {
    size_t start = out.length;
    picture_guard held(lib);
    WebPPicture& p = held.picture;
    p.width = int(width);
    p.height = int(height);
    p.use_argb = 1;
    p.writer = append_bytes;
    p.custom_ptr = &out;
    bool done = lib.WebPPictureImportBGRA(&p, reinterpret_cast<const uint8_t*>(pixels), int(width * 4)) &&
                lib.WebPEncode(&config, &p);
    if (!done) out.length = start;
    return done;
}

}  // namespace

bool webp_q(const uint8_t* data, size_t length) {
    return length >= RIFF_HEADER && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

// libwebp takes a bare VP8 or VP8L bitstream as well: only a container is
// a WebP file here.
node decode(const uint8_t* data, size_t length) {
    if (!webp_q(data, length)) return 0;
    const webp_library& lib = libwebp();
    int width = 0, height = 0;
    if (!lib.WebPGetInfo(data, length, &width, &height)) return 0;
    if (width < 1 || height < 1 || uint32_t(width) > MAX_SIDE || uint32_t(height) > MAX_SIDE ||
        !formats::fits(uint32_t(width), uint32_t(height)))
        return 0;
    formats::pending out;
    out.n = formats::blank(uint32_t(width), uint32_t(height));
    size_t stride = size_t(width) * 4;
    if (!lib.WebPDecodeBGRAInto(data, length, reinterpret_cast<uint8_t*>(pixels_of(out.n)),
                                stride * size_t(height), int(stride)))
        return 0;
    return out.keep();
}

// Lossless pictures keep the colour of fully transparent pixels (`exact`),
// so that they decode to the very pixels given.
bool encode(node n, int32_t quality, encoded& out) {
    store* s = n ? store_of(n) : nullptr;
    if (!s || s->width > MAX_SIDE || s->height > MAX_SIDE) return false;
    const webp_library& lib = libwebp();
    WebPConfig lossless;
    if (!lib.WebPConfigInit(&lossless)) return false;
    lossless.lossless = 1;
    lossless.exact = 1;
    lock held = lock_bitmap(n, false);
    bool done = false;
    if (quality >= 0) {
        WebPConfig lossy;
        lib.WebPConfigInit(&lossy);
        lossy.quality = float(std::min(quality, 100));
        done = encode_with(lib, lossy, s->pixels, s->width, s->height, out);
    }
    if (!done) done = encode_with(lib, lossless, s->pixels, s->width, s->height, out);
    unlock_bitmap(held);
    return done;
}

}  // namespace zef::OS_image::webp
