// The codecs' front: recognising a format by its first bytes, choosing the
// decoder or encoder, and the growing byte buffer the encoders write to.
#include "runtime/codecs/image_codecs.h"

#include <cstdlib>
#include <cstring>

#include "runtime/codecs/image_formats.h"

namespace zef::OS_image {

namespace {

bool starts_with(const uint8_t* data, size_t length, const char* bytes, size_t count) {
    return length >= count && std::memcmp(data, bytes, count) == 0;
}

}  // namespace

// The signatures, in the order they are tried: PNG, JPEG, BMP, GIF87a and
// GIF89a, little- and big-endian TIFF.
int32_t sniff(const uint8_t* d, size_t n) {
    if (starts_with(d, n, "\x89PNG", 4)) return FORMAT_PNG;
    if (starts_with(d, n, "\xFF\xD8\xFF", 3)) return FORMAT_JPEG;
    if (starts_with(d, n, "BM", 2)) return FORMAT_BMP;
    if (starts_with(d, n, "GIF8", 4) && n >= 6 && (d[4] == '7' || d[4] == '9') && d[5] == 'a')
        return FORMAT_GIF;
    if (starts_with(d, n, "II*\0", 4) || starts_with(d, n, "MM\0*", 4)) return FORMAT_TIFF;
    return NO_FORMAT;
}

node from_bytes(const uint8_t* data, size_t length) {
    switch (sniff(data, length)) {
        case FORMAT_BMP: return formats::decode_bmp(data, length);
        case FORMAT_PNG: return formats::decode_png(data, length);
        case FORMAT_GIF: return formats::decode_gif(data, length);
        case FORMAT_JPEG: return formats::decode_jpeg(data, length);
        case FORMAT_TIFF: return formats::decode_tiff(data, length);
        default: return 0;
    }
}

bool encode(node n, int32_t format, encoded& out) {
    store* s = n ? store_of(n) : nullptr;
    if (!s) return false;
    lock held = lock_bitmap(n, false);
    const uint32_t* p = s->pixels;
    bool done = false;
    switch (format) {
        case FORMAT_BMP: done = formats::encode_bmp(p, s->width, s->height, out); break;
        case FORMAT_PNG: done = formats::encode_png(p, s->width, s->height, out); break;
        case FORMAT_GIF: done = formats::encode_gif(p, s->width, s->height, out); break;
        case FORMAT_JPEG: done = formats::encode_jpeg(p, s->width, s->height, out); break;
        case FORMAT_TIFF: done = formats::encode_tiff(p, s->width, s->height, out); break;
        default: break;
    }
    unlock_bitmap(held);
    return done;
}

encoded::~encoded() { std::free(data); }

// Doubling keeps appends amortised constant; the sum is checked so that a
// huge request fails instead of wrapping.
bool encoded::reserve(size_t more) {
    if (more > SIZE_MAX / 2 - length) return false;
    size_t need = length + more;
    if (need <= capacity) return true;
    size_t grown = capacity ? capacity : 4096;
    while (grown < need) grown *= 2;
    auto* p = static_cast<uint8_t*>(std::realloc(data, grown));
    if (!p) return false;
    data = p;
    capacity = grown;
    return true;
}

bool encoded::append(const void* bytes, size_t count) {
    if (!reserve(count)) return false;
    if (count) std::memcpy(data + length, bytes, count);
    length += count;
    return true;
}

}  // namespace zef::OS_image
