// BMP, our own: reading 1-, 4-, 8-, 16-, 24- and 32-bit pictures, BI_RGB
// and BI_BITFIELDS, bottom-up and top-down, with the core (12-byte), info
// (40-byte) and later (52- to 124-byte) headers; writing 32-bit BI_RGB
// with a 40-byte info header, bottom-up, the fourth byte holding A.
//
// Every read is checked against the length before it is made: the pixel
// rows must all be there before the node is asked for, so a truncated
// file never costs an allocation. A 32-bit BI_RGB picture whose fourth
// bytes are all 0 is opaque (writers that leave them 0 mean no alpha).
#include <cstring>

#include "runtime/codecs/image_formats.h"

namespace zef::OS_image::formats {

namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t FILE_HEADER = 14;
constexpr uint32_t INFO_HEADER = 40;

uint32_t u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t u32(const uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

// A channel of a BI_BITFIELDS pixel: its mask's bits, scaled to 0..255.
struct channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t max = 0;  // the mask's value once shifted down
    explicit channel(uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!(m & 1)) m >>= 1, shift++;
        max = m;
    }
    uint32_t value(uint32_t pixel, uint32_t absent) const {
        if (!mask) return absent;
        return (((pixel & mask) >> shift) * 255 + max / 2) / max;
    }
};

struct header {
    int64_t width = 0, height = 0;  // height negative: top-down
    uint32_t bits = 0, compression = BI_RGB, colours = 0;
    uint32_t palette_entry = 4;  // bytes per palette entry
    uint32_t header_bytes = 0;
    channel r, g, b, a;
    bool masks = false;
};

bool read_header(const uint8_t* d, size_t n, header& h) {
    if (n < FILE_HEADER + 12) return false;
    h.header_bytes = u32(d + FILE_HEADER);
    const uint8_t* i = d + FILE_HEADER;
    if (h.header_bytes == 12) {
        h.width = u16(i + 4);
        h.height = int16_t(u16(i + 6));
        h.bits = u16(i + 10);
        h.palette_entry = 3;
        return u16(i + 8) == 1;
    }
    if (h.header_bytes < INFO_HEADER || n < FILE_HEADER + uint64_t(h.header_bytes)) return false;
    h.width = int32_t(u32(i + 4));
    h.height = int32_t(u32(i + 8));
    h.bits = u16(i + 14);
    h.compression = u32(i + 16);
    h.colours = u32(i + 32);
    if (u16(i + 12) != 1) return false;
    if (h.compression == BI_BITFIELDS) {
        // The masks follow a 40-byte header and lie inside the later ones;
        // only those from 56 bytes on carry an alpha mask.
        const uint8_t* m = i + INFO_HEADER;
        if (n < FILE_HEADER + uint64_t(INFO_HEADER) + 12) return false;
        h.r = channel(u32(m));
        h.g = channel(u32(m + 4));
        h.b = channel(u32(m + 8));
        if (h.header_bytes >= 56) h.a = channel(u32(m + 12));
        h.masks = true;
    }
    return true;
}

// The default masks of BI_RGB 16- and 32-bit pixels.
void default_masks(header& h) {
    if (h.masks) return;
    if (h.bits == 16) h.r = channel(0x7C00), h.g = channel(0x03E0), h.b = channel(0x001F);
    if (h.bits == 32) h.r = channel(0xFF0000), h.g = channel(0xFF00), h.b = channel(0xFF);
}

bool valid(const header& h) {
    switch (h.bits) {
        case 1: case 4: case 8: case 24:
            if (h.compression != BI_RGB) return false;
            break;
        case 16: case 32:
            if (h.compression != BI_RGB && h.compression != BI_BITFIELDS) return false;
            if (h.masks && (!h.r.mask || !h.g.mask || !h.b.mask)) return false;
            break;
        default: return false;
    }
    return fits(uint64_t(h.width < 0 ? 0 : h.width), uint64_t(h.height < 0 ? -h.height : h.height));
}

uint32_t pixel_bits(const uint8_t* row, uint64_t x, uint32_t bits) {
    switch (bits) {
        case 1: return row[x >> 3] >> (7 - (x & 7)) & 1;
        case 4: return row[x >> 1] >> (x & 1 ? 0 : 4) & 0xF;
        case 8: return row[x];
        case 16: return u16(row + 2 * x);
        default: return u32(row + 4 * x);
    }
}

}  // namespace

node decode_bmp(const uint8_t* d, size_t n) {
    header h;
    if (!read_header(d, n, h) || !valid(h)) return 0;
    default_masks(h);
    uint32_t width = uint32_t(h.width);
    bool top_down = h.height < 0;
    uint32_t height = uint32_t(top_down ? -h.height : h.height);

    // The palette follows the headers and the masks of a 40-byte header.
    uint32_t palette_size = 0;
    uint32_t palette[256];
    if (h.bits <= 8) {
        uint32_t most = 1u << h.bits;
        palette_size = h.colours && h.colours < most ? h.colours : most;
        uint64_t at = FILE_HEADER + uint64_t(h.header_bytes) +
                      (h.masks && h.header_bytes == INFO_HEADER ? 12 : 0);
        if (at + uint64_t(palette_size) * h.palette_entry > n) return 0;
        for (uint32_t k = 0; k < palette_size; k++) {
            const uint8_t* e = d + at + uint64_t(k) * h.palette_entry;
            palette[k] = bgra(e[2], e[1], e[0]);
        }
    }
    uint64_t offset = u32(d + 10);
    uint64_t stride = (uint64_t(width) * h.bits + 31) / 32 * 4;
    if (offset > n || stride * height > n - offset) return 0;

    // 32-bit BI_RGB: the fourth bytes are alpha unless every one is 0.
    bool alpha = h.a.mask != 0;
    if (h.bits == 32 && h.compression == BI_RGB) {
        h.a = channel(0xFF000000u);
        alpha = false;
        for (uint32_t y = 0; y < height && !alpha; y++) {
            const uint8_t* row = d + offset + y * stride;
            for (uint32_t x = 0; x < width; x++)
                if (row[4 * x + 3]) {
                    alpha = true;
                    break;
                }
        }
    }

    node out = blank(width, height);
    uint32_t* pixels = pixels_of(out);
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t* row = d + offset + uint64_t(top_down ? y : height - 1 - y) * stride;
        uint32_t* line = pixels + uint64_t(y) * width;
        for (uint32_t x = 0; x < width; x++) {
            if (h.bits == 24) {
                const uint8_t* p = row + 3 * uint64_t(x);
                line[x] = bgra(p[2], p[1], p[0]);
                continue;
            }
            uint32_t v = pixel_bits(row, x, h.bits);
            if (h.bits <= 8) {
                line[x] = v < palette_size ? palette[v] : bgra(0, 0, 0);
                continue;
            }
            line[x] = bgra(h.r.value(v, 0), h.g.value(v, 0), h.b.value(v, 0),
                           alpha ? h.a.value(v, 255) : 255);
        }
    }
    return out;
}

bool encode_bmp(const uint32_t* pixels, uint32_t width, uint32_t height, encoded& out) {
    uint64_t data = uint64_t(width) * height * 4;
    uint64_t total = FILE_HEADER + INFO_HEADER + data;
    if (total > 0xFFFFFFFFu || !out.reserve(size_t(total))) return false;
    uint8_t head[FILE_HEADER + INFO_HEADER] = {'B', 'M'};
    auto put32 = [&](uint32_t at, uint32_t v) {
        for (int k = 0; k < 4; k++) head[at + k] = uint8_t(v >> (8 * k));
    };
    put32(2, uint32_t(total));
    put32(10, FILE_HEADER + INFO_HEADER);
    put32(14, INFO_HEADER);
    put32(18, width);
    put32(22, height);
    head[26] = 1;   // planes
    head[28] = 32;  // bits per pixel
    put32(34, uint32_t(data));
    put32(38, 2835);  // 72 dots per inch, in dots per metre
    put32(42, 2835);
    out.append(head, sizeof head);
    // The pixel words are already B, G, R, A in memory.
    for (uint32_t y = height; y-- > 0;) out.append(pixels + uint64_t(y) * width, uint64_t(width) * 4);
    return true;
}

}  // namespace zef::OS_image::formats
