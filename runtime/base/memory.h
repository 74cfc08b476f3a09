// Memory manager: series buffers in series frames (bumped, compacted by the
// collector), big buffers in OS blocks of their own, fixed buffers in the
// process heap, and node handles that map to a buffer's current address.
//
// Values never hold a buffer's address. They hold a node handle; the node
// table maps the handle to wherever the buffer is now, so buffers can grow
// into a new place or be slid down by the compactor while every value stays
// valid. A raw address into a buffer is good only until that series grows or
// the collector runs (at a safe point): fetch it again through the node.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::memory {

// Series-buffer flag bits.
constexpr uint32_t UNIT_MASK = 0x1Fu;
constexpr uint32_t FLAG_OWNED = 1u << 17;       // changes are reported to an owner
constexpr uint32_t FLAG_UTF16 = 1u << 18;       // made by the UTF-16 decoder
constexpr uint32_t FLAG_COMPLEMENT = 1u << 19;  // complemented bitset
constexpr uint32_t FLAG_FIXED = 1u << 20;       // process heap, never moves
constexpr uint32_t FLAG_BIG = 1u << 24;         // OS block of its own
constexpr uint32_t FLAG_MARK = 1u << 27;        // collector mark
constexpr uint32_t FLAG_MIDDLE = 1u << 28;      // head allocated in the middle
constexpr uint32_t FLAG_ALLOCATED = 1u << 29;   // set on every allocation
constexpr uint32_t FLAG_IN_USE = 1u << 31;      // cleared on a buffer left by an expansion

constexpr int32_t HEAD_MIDDLE = -1;

// A buffer header: flags, the owning node, the capacity in bytes (a multiple
// of 16), and the head and tail as byte offsets from the data start, so that
// moving a buffer never needs its header fixed up. The data follows at once
// and is 8-byte aligned; buffers of a series frame lie `size` + OVERHEAD
// bytes apart.
struct series_buffer {
    uint32_t flags;
    node owner;
    uint32_t size;
    uint32_t offset;
    uint32_t tail;
    // Derived from the cells, forgotten when they change: the number of a
    // block's plan (see eval/plan.h).
    uint32_t reserved;

    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
    uint8_t* head_ptr() { return data() + offset; }
    uint8_t* tail_ptr() { return data() + tail; }
    uint8_t* end_ptr() { return data() + size; }
    cell* cells() { return reinterpret_cast<cell*>(head_ptr()); }
    cell* cells_tail() { return reinterpret_cast<cell*>(tail_ptr()); }
    uint32_t unit() const { return flags & UNIT_MASK; }
    uint32_t used() const { return tail - offset; }
    // Units from the first unit in use to the tail.
    uint32_t length() const { return used() / unit(); }
    bool full() const { return tail >= size; }
};

constexpr uint32_t BUFFER_OVERHEAD = sizeof(series_buffer);
static_assert(BUFFER_OVERHEAD == 24);

constexpr uint32_t NODES_PER_FRAME = 10000;
constexpr uint32_t NODE_FRAME_STRIDE = 16384;  // handle space reserved per node frame
constexpr uint32_t MAX_NODE_FRAMES = 8192;
// Node frames whose handles the table first has address space for; it
// doubles as frames beyond them are made, up to MAX_NODE_FRAMES.
constexpr uint32_t FIRST_NODE_TABLE_FRAMES = 64;
constexpr uint32_t FIRST_SERIES_FRAME_SIZE = 1u << 20;
constexpr uint32_t MAX_SERIES_FRAME_SIZE = 2u << 20;  // also the big-buffer threshold
// Growth allowed before the first collection: more than start-up makes.
constexpr uint64_t FIRST_GROWTH_ALLOWANCE = 16u << 20;
constexpr uint32_t NEW_FRAME_ROOM = 52428;             // a found frame with less free room is not used
constexpr uint32_t PAGE_SIZE = 4096;
constexpr uint32_t NODE_SIZE = sizeof(void*);

// Largest data area a single buffer may ask for; beyond it a request is
// refused with internal/no-memory rather than wrapping around.
constexpr uint64_t MAX_BUFFER_BYTES = 0x7FFFFFF0u;

struct node_frame {
    node_frame* next;
    node_frame* prev;
    uint32_t count;
    node free_head;  // 0 when the frame is full
    uint32_t in_use;
    uint32_t cycle;
    uint32_t previous_in_use;
    uint32_t history;
    uint32_t evacuated;
    uint32_t index;  // handles of this frame are index * NODE_FRAME_STRIDE + slot
};
// Figure reported by the statistics for one node frame's header.
constexpr uint32_t NODE_FRAME_HEADER = sizeof(node_frame);

struct series_frame {
    series_frame* next;
    series_frame* prev;
    uint8_t* free;  // first free byte
    uint8_t* end;   // end of the data area
    uint32_t frame_size;  // data-area size + header
    uint32_t reserved;

    uint8_t* data_start() { return reinterpret_cast<uint8_t*>(this + 1); }
};
constexpr uint32_t SERIES_FRAME_HEADER = sizeof(series_frame);
static_assert(SERIES_FRAME_HEADER % 8 == 0);

struct big_block {
    big_block* next;
    big_block* prev;
    uint32_t total;  // buffer size + BUFFER_OVERHEAD
    uint32_t reserved;

    series_buffer* buffer() { return reinterpret_cast<series_buffer*>(this + 1); }
};
constexpr uint32_t BIG_BLOCK_HEADER = sizeof(big_block);

struct state {
    uint64_t committed;  // bytes of every OS block held, page-rounded
    uint64_t tracked;    // bytes of the tracked process heap (requests + 16 each)
    node_frame* first_node_frame;
    node_frame* last_node_frame;
    node_frame* current_node_frame;
    series_frame* first_series_frame;
    series_frame* current_series_frame;
    series_frame* last_series_frame;
    uint32_t first_frame_size;
    uint32_t next_frame_size;
    uint32_t max_frame_size;
    big_block* first_big;
    big_block* last_big;
    // Set when an allocation found no room: the collector runs at the next
    // safe point, never inside the allocation itself.
    bool collection_due;
    // Bytes of new frames and big buffers taken since the last collection,
    // and how many may be taken before the next one is due: as many as that
    // collection left live. A collection marks and moves the whole live
    // heap, so its cost stays in proportion to what was allocated since,
    // however large the heap has grown.
    uint64_t grown;
    uint64_t growth_allowance;
    // Frames of the largest size that a collection emptied, kept for the
    // growth the allowance lets come before the next one: memory let go
    // and taken again at once is then not handed back to the system and
    // faulted in anew. Given back when the system refuses a request.
    series_frame* spare_frames;
    uint64_t spare_bytes;
};

extern state mem;
// Indexed by handle. Its address space grows with the node frames, so the
// table may move when a node frame is made: read it afresh after an
// allocation, never keep an address into it.
extern series_buffer** node_table;

// The buffer a node refers to now.
inline series_buffer* buffer(node n) { return node_table[n]; }
inline void set_node(node n, series_buffer* b) { node_table[n] = b; }

void init();
// From now on a request the system refuses raises internal/no-memory; until
// the error catalog exists there is nothing to raise, and a refusal ends
// the process with runtime error 94.
void refusals_raise();

// A free node's table entry holds the next free handle of its frame,
// tagged with bit 0 so that it differs from a buffer's (8-aligned) address.
inline series_buffer* encode_free(node next) {
    return reinterpret_cast<series_buffer*>((uintptr_t(next) << 1) | 1);
}
inline node decode_free(series_buffer* p) { return node(reinterpret_cast<uintptr_t>(p) >> 1); }

series_buffer* alloc_buffer(int64_t count, uint32_t unit, int32_t head_offset);
// Any request: a big block past the frame size, a new series frame or node
// frame when the current ones are full, a head in the middle.
node alloc_series_general(int64_t count, uint32_t unit, int32_t head_offset);
node alloc_node_general();

// Requests below this many units fit a series frame whatever their unit.
constexpr uint64_t FAST_MAX_COUNT = 1u << 15;

// Nearly every series a program makes is small: a word's text, a piece of
// a split, a short block. Those take the current series frame's free end
// and the current node frame's first free node here, with no call; the
// rest (a big or middle-headed buffer, a frame without room, a node frame
// without a free node) take the general path, which makes the same buffer.
inline node alloc_series(int64_t count, uint32_t unit, int32_t head_offset) {
    series_frame* f = mem.current_series_frame;
    node_frame* nodes = mem.current_node_frame;
    if (uint64_t(count) < FAST_MAX_COUNT && head_offset >= 0 && f && nodes && nodes->free_head != 0)
        [[likely]] {
        uint32_t size = (uint32_t(count) * unit + 15) & ~15u;
        uint32_t total = size + BUFFER_OVERHEAD;
        if (f->free + total < f->end) [[likely]] {
            auto* b = reinterpret_cast<series_buffer*>(f->free);
            f->free += total;
            node n = nodes->free_head;
            nodes->free_head = decode_free(node_table[n]);
            nodes->in_use++;
            node_table[n] = b;
            b->flags = unit | FLAG_IN_USE | FLAG_ALLOCATED;
            b->owner = n;
            b->size = size;
            b->offset = b->tail = uint32_t(head_offset);
            b->reserved = 0;
            return n;
        }
    }
    return alloc_series_general(count, unit, head_offset);
}

node alloc_fixed(int64_t count, uint32_t unit, int32_t head_offset);
inline node alloc_cells(int64_t n) { return alloc_series(n, 16, 0); }
node alloc_unset_cells(int64_t n);
// An empty request gets 16 bytes of room.
inline node alloc_bytes(int64_t n) { return alloc_series(n == 0 ? 16 : n, 1, 0); }
inline node alloc_string(int64_t n, uint32_t unit) { return alloc_series(n == 0 ? 16 / unit : n, unit, 0); }
node alloc_bytes_filled(int64_t n, uint8_t byte);

// Growth moves the buffer: the node follows, the returned buffer is the one
// to use from now on. A new size of 0 doubles the capacity.
series_buffer* expand(series_buffer* b, int64_t new_size);
series_buffer* expand_copy(series_buffer* b, int64_t new_size);
series_buffer* expand_fill(series_buffer* b, int64_t new_size, uint8_t byte);
node clone_series(series_buffer* b);

// The current node frame's first free node, or the general path's search
// for a frame with one (a new frame when there is none).
inline node alloc_node() {
    node_frame* f = mem.current_node_frame;
    if (!f || f->free_head == 0) [[unlikely]] return alloc_node_general();
    node n = f->free_head;
    f->free_head = decode_free(node_table[n]);
    node_table[n] = nullptr;
    f->in_use++;
    return n;
}
// Node frames by the index their handles carry (handle / NODE_FRAME_STRIDE);
// null where there is none.
extern node_frame* frames_by_index[MAX_NODE_FRAMES];

// Back to the front of its frame's free list: the collector frees every
// dead buffer's node this way, so it stays a few instructions.
inline void free_node(node n) {
    node_frame* f = frames_by_index[n / NODE_FRAME_STRIDE];
    node_table[n] = encode_free(f->free_head);
    f->free_head = n;
    f->in_use--;
}
node_frame* new_node_frame(uint32_t n);
void release_node_frame(node_frame* f);
void release_node_frames();
// The collection count stamped on node frames made from now on.
void set_node_frame_cycle(uint32_t cycle);
// The frame that owns a node handle (null for a handle outside every frame).
node_frame* frame_of_node(node n);
inline bool node_free_q(node n) { return (reinterpret_cast<uintptr_t>(node_table[n]) & 1) != 0; }

// What a collection leaves: the live bytes become the next allowance.
void note_collection();

series_frame* new_series_frame();
void release_series_frame(series_frame* f);
// An emptied frame leaves the list: a spare when it is of the largest
// size, else back to the system.
void retire_series_frame(series_frame* f);
series_frame* find_series_frame(uint32_t total);

big_block* alloc_big(uint32_t total);
void free_big(series_buffer* b);

// OS blocks, page-rounded, with their size kept in a hidden header.
void* allocate_virtual(size_t n, bool executable = false);
void free_virtual(void* address);

// The tracked process heap: fixed buffers and the runtime's own tables.
// A refused request is fatal (runtime error 94).
void* tracked_alloc(size_t n);
void* tracked_resize(void* p, size_t n);
void tracked_free(void* p);

}  // namespace zef::memory
