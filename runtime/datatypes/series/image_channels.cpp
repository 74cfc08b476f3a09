// image!: the pixels as tuples and as channel binaries, the foreach step,
// and the buffer access of the codecs and the GUI.
#include <algorithm>
#include <cstring>

#include "runtime/core/block.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/series/image_internal.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/core/stack.h"
#include "runtime/base/fire.h"
#include "runtime/core/names/word.h"

namespace zef::image {

cell* pixel_tuple(const cell* img, int64_t offset, cell* out) {
    if (offset < 0 || offset >= pixel_count(img)) {
        *out = NONE_CELL;
        return out;
    }
    return pixel_to_tuple(OS_image::get_pixel(node_of(img), uint64_t(offset)), out);
}

namespace {

constexpr uint32_t BYTES_PER_PIXEL[] = {1, 3, 4};  // alpha, rgb, argb

// Fills `count` pixels from a colour or a byte: each channel keeps the
// bits the others own.
void fill_channel(uint32_t* p, uint64_t count, channel kind, uint32_t pixel) {
    switch (kind) {
        case ARGB:
            std::fill_n(p, count, pixel);
            break;
        case RGB:
            for (uint64_t i = 0; i < count; i++) p[i] = (p[i] & 0xFF000000u) | (pixel & 0xFFFFFF);
            break;
        case ALPHA:
            for (uint64_t i = 0; i < count; i++) p[i] = (p[i] & 0xFFFFFF) | (pixel & 0xFF000000u);
            break;
    }
}

// Writes the bytes over as many pixels as they cover whole.
void write_bytes(uint32_t* p, uint64_t count, channel kind, const uint8_t* bytes, uint64_t length) {
    switch (kind) {
        case ARGB:
            std::memcpy(p, bytes, size_t(std::min(count * 4, length)));
            break;
        case RGB: {
            uint64_t n = std::min(count, length / 3);
            for (uint64_t i = 0; i < n; i++, bytes += 3)
                p[i] = (p[i] & 0xFF000000u) | uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 |
                       bytes[2];
            break;
        }
        case ALPHA: {
            uint64_t n = std::min(count, length);
            for (uint64_t i = 0; i < n; i++) p[i] = (p[i] & 0xFFFFFF) | (255u - bytes[i]) << 24;
            break;
        }
    }
}

}  // namespace

// Every pixel from the first, wherever the position is.
cell* get_channel(const cell* img, channel kind, cell* result) {
    cell source = *img;
    uint64_t count = uint64_t(pixel_count(&source));
    uint64_t bytes = count * BYTES_PER_PIXEL[kind];
    if (bytes > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    binary::make_at(result, uint32_t(bytes));
    if (bytes == 0) return result;
    memory::series_buffer* b = series_buffer_of(result);
    uint8_t* out = b->head_ptr();
    const uint32_t* p = OS_image::pixels_of(node_of(&source));
    switch (kind) {
        case ARGB:
            std::memcpy(out, p, size_t(bytes));
            break;
        case RGB:
            for (uint64_t i = 0; i < count; i++, out += 3) {
                out[0] = uint8_t(p[i] >> 16);
                out[1] = uint8_t(p[i] >> 8);
                out[2] = uint8_t(p[i]);
            }
            break;
        case ALPHA:
            for (uint64_t i = 0; i < count; i++) out[i] = uint8_t(255 - (p[i] >> 24));
            break;
    }
    b->tail = b->offset + uint32_t(bytes);
    return result;
}

// A tuple is a colour (A = 255 - T), an integer a pixel word as it is;
// alpha takes 255 less the tuple's first byte or the integer's low one.
void set_channel(cell* img, const cell* value, channel kind) {
    uint32_t t = type_of(value);
    if (t != TYPE_BINARY && t != TYPE_TUPLE && t != TYPE_INTEGER)
        fire(err::script_invalid_arg, value);
    uint64_t count = uint64_t(pixel_count(img));
    if (count == 0) return;
    uint32_t* p = OS_image::pixels_of(node_of(img));
    if (t == TYPE_BINARY) {
        cell b = *value;
        uint64_t length = uint64_t(binary::zs_length(&b));
        write_bytes(p, count, kind, binary::zs_head(&b), length);
    } else {
        uint32_t pixel = t == TYPE_TUPLE ? tuple_to_pixel(value) : uint32_t(integer_value(value));
        if (kind == ALPHA) {
            uint32_t byte =
                t == TYPE_TUPLE ? tuple_bytes(value)[0] : (uint32_t(integer_value(value)) & 0xFF);
            pixel = (255u - byte) << 24;
        }
        fill_channel(p, count, kind, pixel);
    }
    OS_image::record_of(node_of(img))->flags |= OS_image::FLAG_CHANGED;
    cell written = *value;
    notify(img, series::change::poke, position(img), 0, &written);
}

// Setting a word may run an owner's handler, so each pixel is read afresh.
void foreach_step(const cell* words, const cell* img, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        cell word = *block::zs_abs_at(words, uint32_t(series_head(words) + i));
        if (type_of(&word) < TYPE_WORD || type_of(&word) > TYPE_GET_WORD)
            fire(err::script_invalid_arg, &word);
        cell value;
        pixel_tuple(img, int64_t(position(img)) + i, &value);
        word::set(&word, &value);
    }
}

uint32_t* acquire_buffer(const cell* img, OS_image::lock* out) {
    *out = OS_image::lock_bitmap(node_of(img), true);
    return OS_image::get_data(*out, nullptr);
}

void release_buffer(cell* img, OS_image::lock lock, bool modified) {
    OS_image::unlock_bitmap(lock);
    if (!modified) return;
    cell written = *img;
    notify(img, series::change::poke, 0, 0, &written);
}

cell* make_from_buffer(const uint32_t* pixels, uint32_t width, uint32_t height, uint64_t stride) {
    if (width > OS_image::MAX_SIDE || height > OS_image::MAX_SIDE) fire(err::internal_no_memory);
    node n = OS_image::copy(pixels, width, height, stride);
    return init_image(stack::push_star(), n, width, height);
}

void store_call(const cell* img) {
    if (node_of(img)) OS_image::drop_locks(node_of(img));
}

}  // namespace zef::image
