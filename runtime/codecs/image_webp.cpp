// WebP through libwebp. Decoding reads the header alone first
// (WebPGetInfo), so a picture too large is refused before its store is
// asked for, then decodes straight into the store as B, G, R, A bytes with
// straight alpha, which are exactly the pixel words. Encoding imports the
// pixels the same way into a libwebp picture and writes through a callback
// that appends to our buffer.
#include "runtime/codecs/image_webp.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>

#include "runtime/codecs/image_formats.h"

namespace zef::OS_image::webp {

namespace {

constexpr size_t RIFF_HEADER = 12;

int append_bytes(const uint8_t* data, size_t size, const WebPPicture* picture) {
    return static_cast<encoded*>(picture->custom_ptr)->append(data, size) ? 1 : 0;
}

// Frees the picture's own buffers (the imported pixels, the converted
// planes) on every way out.
struct picture_guard {
    WebPPicture picture;
    picture_guard() { WebPPictureInit(&picture); }
    picture_guard(const picture_guard&) = delete;
    picture_guard& operator=(const picture_guard&) = delete;
    ~picture_guard() { WebPPictureFree(&picture); }
};

// One encoding of the pixels with the configuration; what a failed one
// wrote is dropped.
bool encode_with(const WebPConfig& config, const uint32_t* pixels, uint32_t width, uint32_t height,
                 encoded& out) {
    size_t start = out.length;
    picture_guard held;
    WebPPicture& p = held.picture;
    p.width = int(width);
    p.height = int(height);
    p.use_argb = 1;
    p.writer = append_bytes;
    p.custom_ptr = &out;
    bool done = WebPPictureImportBGRA(&p, reinterpret_cast<const uint8_t*>(pixels), int(width * 4)) &&
                WebPEncode(&config, &p);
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
    int width = 0, height = 0;
    if (!webp_q(data, length) || !WebPGetInfo(data, length, &width, &height)) return 0;
    if (width < 1 || height < 1 || uint32_t(width) > MAX_SIDE || uint32_t(height) > MAX_SIDE ||
        !formats::fits(uint32_t(width), uint32_t(height)))
        return 0;
    formats::pending out;
    out.n = formats::blank(uint32_t(width), uint32_t(height));
    size_t stride = size_t(width) * 4;
    if (!WebPDecodeBGRAInto(data, length, reinterpret_cast<uint8_t*>(pixels_of(out.n)), stride * size_t(height),
                            int(stride)))
        return 0;
    return out.keep();
}

// Lossless pictures keep the colour of fully transparent pixels (`exact`),
// so that they decode to the very pixels given.
bool encode(node n, int32_t quality, encoded& out) {
    store* s = n ? store_of(n) : nullptr;
    if (!s || s->width > MAX_SIDE || s->height > MAX_SIDE) return false;
    WebPConfig lossless;
    if (!WebPConfigInit(&lossless)) return false;
    lossless.lossless = 1;
    lossless.exact = 1;
    lock held = lock_bitmap(n, false);
    bool done = false;
    if (quality >= 0) {
        WebPConfig lossy;
        WebPConfigInit(&lossy);
        lossy.quality = float(std::min(quality, 100));
        done = encode_with(lossy, s->pixels, s->width, s->height, out);
    }
    if (!done) done = encode_with(lossless, s->pixels, s->width, s->height, out);
    unlock_bitmap(held);
    return done;
}

}  // namespace zef::OS_image::webp
