// image!: a rectangle of 32-bit pixels navigated like a series of pixels.
//
// The cell: word 1 the position (a 0-based pixel offset, the series
// index), word 2 the image node (0 for an image without pixels, whose
// width or height is 0), word 3 the size, height << 16 | width. The node
// holds the pixel store (runtime/core/image_buffer.h); copies of a cell share
// it, so a pixel written through one is seen through all.
//
// The language shows a pixel A << 24 | R << 16 | G << 8 | B as the tuple
// R.G.B.T with T = 255 - A (transparency); a 3-byte tuple counts as T = 0.
// The channels as binaries: alpha one byte 255 - A per pixel, rgb three
// bytes R, G, B, argb the pixel words as they lie in memory (B, G, R, A).
//
// Writes tell an owner object `poke` once, after the change; change tells
// it `change` before and `changed` after. An owner's handler runs code, so
// the pixel address is read again after every report.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/base/cell.h"
#include "runtime/base/value.h"
#include "runtime/core/image_buffer.h"

namespace zef::image {

inline int32_t position(const cell* c) { return int32_t(c->data1); }
inline node node_of(const cell* c) { return c->data2; }
inline uint32_t width_of(const cell* c) { return c->data3 & 0xFFFF; }
inline uint32_t height_of(const cell* c) { return c->data3 >> 16; }
inline int64_t pixel_count(const cell* c) { return int64_t(width_of(c)) * height_of(c); }
inline bool tail_q(const cell* c) { return position(c) >= pixel_count(c); }

// The cell becomes an image! at position 0 over the node, with the node's
// size; a node of 0 makes an empty image of the given size.
cell* init_image(cell* c, node n, uint32_t width = 0, uint32_t height = 0);

// A pixel word and its tuple: the cell becomes R.G.B.T.
inline cell* pixel_to_tuple(uint32_t pixel, cell* out) {
    uint32_t t = 255 - (pixel >> 24);
    *out = cell{TYPE_TUPLE | 4u << TUPLE_LENGTH_SHIFT,
                (pixel >> 16 & 0xFF) | (pixel & 0xFF00) | (pixel & 0xFF) << 16 | t << 24, 0, 0};
    return out;
}
inline uint32_t tuple_to_pixel(const cell* tuple) {
    uint32_t bytes;
    std::memcpy(&bytes, tuple_bytes(tuple), sizeof bytes);
    uint32_t a = tuple_length(tuple) >= 4 ? 255 - (bytes >> 24) : 255;
    return a << 24 | (bytes & 0xFF) << 16 | (bytes & 0xFF00) | (bytes >> 16 & 0xFF);
}

// The pixel at an offset as R.G.B.T written to out; an offset at the
// pixel count gives none.
cell* pixel_tuple(const cell* image, int64_t offset, cell* out);

// The pixel offset of an index (integer or pair) for pick, poke and at
// (base 1) or skip (base 0), clamped to 0 .. pixel count. With `out`, it
// tells whether the index lies outside the pixels.
int64_t resolve_index(const cell* image, const cell* index, int base, bool* out);

// Channels: 0 alpha, 1 rgb, 2 argb.
enum channel : int { ALPHA = 0, RGB = 1, ARGB = 2 };
// A new binary! with the channel of every pixel, in the result cell.
cell* get_channel(const cell* image, channel kind, cell* result);
// Writes a binary!, tuple! or integer! into the channel of every pixel;
// anything else raises script/invalid-arg with it.
void set_channel(cell* image, const cell* value, channel kind);

// Sets `count` words of the block to the pixels from the position on,
// none past the last one (a multi-word foreach step).
void foreach_step(const cell* words, const cell* image, int32_t count);

// The codecs' and the GUI's access to the pixels: the address of the
// first pixel of a locked store (rows of width x 4 bytes), good until the
// lock is given back. With `modified` the owner is told `poke`.
uint32_t* acquire_buffer(const cell* image, OS_image::lock* out);
void release_buffer(cell* image, OS_image::lock lock, bool modified);

// Pushes a new image! made from rows of pixels (the GUI's snapshots).
cell* make_from_buffer(const uint32_t* pixels, uint32_t width, uint32_t height, uint64_t stride);

// Encoded pictures (PNG, JPEG, BMP, GIF, TIFF), known by their first
// bytes from the binary's position. decode-binary answers none for bytes
// of no known format and raises access/bad-media for known ones that do
// not decode; load-file reads the file whole and raises access/cannot-open
// with it when it cannot be read or decoded; decode takes a binary! or a
// file!. encode writes the whole picture in a format of codecs/
// image_codecs.h into a new binary!, access/bad-media for an empty image
// or a failed step. The result goes to `out`.
bool known_format_q(cell* binary);
cell* decode_binary(cell* binary, cell* out);
cell* load_file(cell* out, cell* file);
cell* decode(cell* data, cell* out);
cell* encode(const cell* image, int32_t format, cell* out);

// The collector's hook for a marked image node.
inline void mark_store(node n) { OS_image::gc_mark(n); }
// Lets go of every lock the image's store holds (the GUI after drawing).
void store_call(const cell* image);

void register_type();

}  // namespace zef::image
