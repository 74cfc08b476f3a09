// image!: the source form "make image! [WxH #{RRGGBB...} #{TT...}]", which
// make reads back: the pixels from the position on as R, G, B, then their
// transparency when any pixel is not opaque.
#include <cstdio>

#include "runtime/core/mold.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/series/image_internal.h"
#include "runtime/datatypes/text/string.h"

namespace zef::image {

namespace {

const char HEX[] = "0123456789ABCDEF";

// Pixels a line holds once the data breaks into lines.
constexpr int64_t PIXELS_PER_LINE = 10;
// The data breaks into lines when it takes more than this many bytes.
constexpr int64_t ONE_LINE_BYTES = 30;

void line_break(cell* out, int32_t level) {
    string::append_char(out, '\n');
    mold::indent(out, level, 0);
}

void append_hex(cell* out, uint32_t value, int digits) {
    char text[8];
    for (int i = 0; i < digits; i++) text[i] = HEX[(value >> (4 * (digits - 1 - i))) & 15];
    text[digits] = 0;
    string::append_text(out, text);
}

// Form runs it at level 0, mold at the caller's level + 1. The text grows
// as it is written, so every pixel is read again through the node. Each
// pixel costs 6 of the limit and each transparency byte 1; with a /part
// the writing stops once the limit is spent.
int32_t serialize(cell* v, cell* out, bool only, bool flat, bool has_part, int32_t part,
                  int32_t level) {
    if (!only) {
        string::append_text(out, "make image! [");
        part -= 13;
    }
    char size[32];
    std::snprintf(size, sizeof size, "%ux%u", width_of(v), height_of(v));
    string::append_text(out, size);
    int64_t from = position(v), n = pixel_count(v) - from;
    if (pixel_count(v) == 0 || n < 0) n = 0;
    if (pixel_count(v) == 0) {
        string::append_text(out, " #{}");
        if (!only) string::append_char(out, ']');
        return part;
    }
    bool broken = !flat && n * 4 > ONE_LINE_BYTES;
    bool transparent = false;
    string::append_text(out, " #{");
    if (broken) line_break(out, level);
    for (int64_t i = 0; i < n; i++) {
        uint32_t pixel = OS_image::get_pixel(node_of(v), uint64_t(from + i));
        if (pixel >> 24 != 255) transparent = true;
        append_hex(out, pixel & 0xFFFFFF, 6);
        part -= 6;
        if (broken && (i + 1) % PIXELS_PER_LINE == 0) line_break(out, level);
        if (has_part && part <= 0) return part;
    }
    if (broken && n % PIXELS_PER_LINE != 0) line_break(out, level - 1);
    string::append_char(out, '}');
    if (transparent) {
        string::append_text(out, " #{");
        line_break(out, level);
        for (int64_t i = 0; i < n; i++) {
            uint32_t pixel = OS_image::get_pixel(node_of(v), uint64_t(from + i));
            append_hex(out, 255 - (pixel >> 24), 2);
            part -= 1;
            if (!flat && (i + 1) % PIXELS_PER_LINE == 0) line_break(out, level);
            if (has_part && part <= 0) return part;
        }
        line_break(out, level - 1);
        string::append_char(out, '}');
    }
    if (!only) string::append_char(out, ']');
    return part;
}

}  // namespace

int32_t form(cell* value, cell* buffer, cell* arg, int32_t part) {
    cell v = *value;
    return serialize(&v, buffer, false, false, arg != nullptr, part, 0);
}

int32_t mold(cell* value, cell* buffer, bool only, bool, bool flat, cell* arg, int32_t part,
             int32_t indent) {
    cell v = *value;
    return serialize(&v, buffer, only, flat, arg != nullptr, part, indent + 1);
}

}  // namespace zef::image
