// Image buffers: the pixels behind image! values, in our own memory.
//
// An image node is a small byte series (the node an image! cell holds);
// its record points to a pixel store outside the compacting heap: one
// block of width x height 32-bit words A << 24 | R << 16 | G << 8 | B,
// rows top to bottom without gaps (stride = width x 4), straight alpha,
// 255 opaque. Large blocks are mapped from the system on their own, so
// that freeing one gives its pages back, but for the few freed last, kept
// for the next stores of their size: a loop that makes and drops images
// of one size then reuses pages already in memory.
//
// The node is entered in the external-resource table under the kind
// "image"; the collector marks the record while an image! value reaches
// the node (gc_mark), and when none does, the kind's release callback
// (release_locks) frees the store. A lock counts the users that hold the
// pixels' address (the codecs, the GUI): a store whose node dies while it
// is locked is freed at its last unlock instead, so an address handed out
// stays good until it is given back.
//
// The store never moves, but it belongs to its node: code that evaluates
// or lets the collector run keeps the image! value on the argument stack
// and reads the address again afterwards (pixels_of).
//
// Every store's bytes count toward a budget of their own: once the bytes
// made since the last collection pass the bytes alive then (or 8 MiB), a
// collection is due, so a loop that drops image after image lets the
// collector give their pixels back.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"

namespace zef::OS_image {

// A side of an image fits 16 bits, and the pixel count a 32-bit position.
constexpr uint32_t MAX_SIDE = 0xFFFF;
constexpr uint64_t MAX_PIXELS = 0x7FFFFFFF;
// Blocks from this size on are mapped on their own.
constexpr uint64_t MAPPED_BYTES = 64 * 1024;
// Freed mapped blocks kept for reuse: at most this many, of this many bytes.
constexpr uint32_t KEPT_BLOCKS = 4;
constexpr uint64_t KEPT_BYTES = 16u << 20;
constexpr uint64_t MIN_BUDGET = 8u << 20;

// Flag bits of a node's record.
constexpr uint32_t FLAG_STORE = 1u << 0;    // the pixel store exists
constexpr uint32_t FLAG_CHANGED = 1u << 1;  // pixels written since the node was made

struct store {
    uint32_t* pixels;
    uint64_t bytes;  // the whole block, this header included
    uint32_t width;
    uint32_t height;
    uint32_t locks;
    bool mapped;
    bool orphaned;  // the node died while locked
};

// The payload of an image node.
struct node_record {
    uint32_t flags;
    uint32_t size;   // width in bits 0-15, height in bits 16-31
    int32_t record;  // index in the external-resource table
    uint32_t reserved;
    store* pixels;
};
static_assert(sizeof(node_record) == 24);

// A lock on a store: the address stays good until unlock_bitmap.
struct lock {
    store* held;
};

struct kept_block {
    void* address;  // null for an empty slot
    uint64_t bytes;
};

struct state {
    uint32_t kind;         // the external-resource kind "image"
    uint64_t live_bytes;   // of every store not yet freed
    uint64_t made_bytes;   // since the collection counted in `cycle`
    uint64_t threshold;    // made_bytes that make a collection due
    uint32_t cycle;
    uint32_t stores;       // stores not yet freed
    kept_block kept[KEPT_BLOCKS];
    uint64_t kept_bytes;
};
extern state images;

// Registers the "image" kind; image! calls it when it registers.
void init();

// A node over a new width x height store, or 0 when a side is 0. Without
// data every pixel is opaque white; the rgb bytes (whole triples) set R, G
// and B pixel by pixel and the alpha bytes A = 255 - byte, missing ones
// staying white and opaque; a colour (R, G, B, transparency; a negative
// transparency for a 3-byte tuple) fills every pixel instead. A store that
// cannot be had raises internal/no-memory.
struct fill {
    const uint8_t* rgb = nullptr;
    uint64_t rgb_length = 0;
    const uint8_t* alpha = nullptr;
    uint64_t alpha_length = 0;
    const uint8_t* colour = nullptr;  // 3 bytes
    int32_t transparency = -1;
    bool blank = false;  // pixels left unset: a decoder writes every one
};
node make_image(uint32_t width, uint32_t height, const fill& with);
// A node over a store whose pixels are copied from rows of `stride` bytes.
node copy(const uint32_t* pixels, uint32_t width, uint32_t height, uint64_t stride);

inline node_record* record_of(node n) {
    return reinterpret_cast<node_record*>(memory::buffer(n)->data());
}
inline store* store_of(node n) { return record_of(n)->pixels; }
inline uint32_t width(node n) { return record_of(n)->size & 0xFFFF; }
inline uint32_t height(node n) { return record_of(n)->size >> 16; }

// The first pixel of the node's store (null without one).
inline uint32_t* pixels_of(node n) {
    store* s = store_of(n);
    return s ? s->pixels : nullptr;
}
// One pixel by its offset from the first, row by row; the caller has
// checked the offset against width x height.
inline uint32_t get_pixel(node n, uint64_t index) { return store_of(n)->pixels[index]; }
inline void set_pixel(node n, uint64_t index, uint32_t pixel) {
    node_record* r = record_of(n);
    r->flags |= FLAG_CHANGED;
    r->pixels->pixels[index] = pixel;
}

// The node's store, locked; raises access/bad-media when there is none
// (an empty image). With `write` the node records that its pixels changed.
lock lock_bitmap(node n, bool write);
uint32_t* get_data(lock l, uint32_t* stride);
void unlock_bitmap(lock l);

// New nodes over copies: of every pixel, or of the rectangle at column x,
// row y (inside the image); 0 for a rectangle without pixels.
node new_from_source(node n);
node copy_rect(node n, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
// A new node holding the image scaled to the new size, nearest neighbour;
// 0 for a side of 0.
node resize(node n, uint32_t width, uint32_t height);

// The collector's side: marks the node's record (true the first time in
// a cycle); the kind's release callback frees the store, or leaves it to
// the last unlock.
bool gc_mark(node n);
void release_locks(node n);
// Lets go of every lock on the node's store (a user that will not give
// its locks back, such as a drawing backend after a frame).
void drop_locks(node n);

}  // namespace zef::OS_image
