/*
 * Grows and edits the buffers behind blocks and packed data. An append checks the room first and,
 * when short, moves on to the buffer that expand_copy returns, so pointers taken before it may be
 * stale. The node functions look their buffer up afresh and copy words with memcpy, which needs no
 * alignment. Picks and pokes count words from 1, while finds answer byte offsets, the form
 * remove_bytes takes.
 */
#include "runtime/series.h"

#include <cstring>

namespace zef {

namespace cell_ops {

cell* alloc_tail(memory::series_buffer* b) {
    if (b->full()) b = memory::expand_copy(b, int64_t(b->size) * 2);
    cell* c = b->cells_tail();
    c->header = TYPE_UNSET;
    b->tail += sizeof(cell);
    return c;
}

cell* append_slot(cell* block) { return alloc_tail(series_buffer_of(block)); }

}  // namespace cell_ops

namespace memory {

uint8_t* reserve_tail(series_buffer*& b, uint32_t n) {
    // The sum is taken in 64 bits so that a large n cannot wrap past the check.
    if (uint64_t(b->tail) + n > b->size) {
        // Doubling the larger of n and the size covers the request: size 16, tail 12, n 8 asks for
        // 32, and n 40 asks for 80.
        int64_t grown = n > b->size ? int64_t(n) * 2 : int64_t(b->size) * 2;
        b = expand_copy(b, grown);
    }
    uint8_t* old_tail = b->tail_ptr();
    b->tail += n;
    return old_tail;
}

}  // namespace memory

namespace sys_series {

node make(uint32_t n, uint32_t unit) {
    node nd = memory::alloc_bytes(int64_t(n) * unit);
    memory::series_buffer* b = memory::buffer(nd);
    b->flags = (b->flags & ~memory::UNIT_MASK) | unit;
    return nd;
}

void append_bytes(node n, const void* bytes, uint32_t count) {
    memory::series_buffer* b = memory::buffer(n);
    std::memcpy(memory::reserve_tail(b, count), bytes, count);
}

void append_byte(node n, uint8_t byte) { append_bytes(n, &byte, 1); }
void append_int32(node n, int32_t value) { append_bytes(n, &value, sizeof value); }
void append_ptr(node n, void* p) { append_bytes(n, &p, sizeof p); }

int32_t pick_int32(node n, uint32_t i) {
    int32_t v;
    std::memcpy(&v, memory::buffer(n)->head_ptr() + (i - 1) * sizeof v, sizeof v);
    return v;
}

void* pick_ptr(node n, uint32_t i) {
    void* p;
    std::memcpy(&p, memory::buffer(n)->head_ptr() + (i - 1) * sizeof p, sizeof p);
    return p;
}

void poke_int32(node n, uint32_t i, int32_t value) {
    std::memcpy(memory::buffer(n)->head_ptr() + (i - 1) * sizeof value, &value, sizeof value);
}

namespace {

template <typename T>
int32_t find_word(node n, T value) {
    memory::series_buffer* b = memory::buffer(n);
    for (uint32_t off = 0; off + sizeof(T) <= b->used(); off += sizeof(T)) {
        T v;
        std::memcpy(&v, b->head_ptr() + off, sizeof v);
        if (v == value) return int32_t(off);
    }
    return -1;
}

}  // namespace

int32_t find_int32(node n, int32_t value) { return find_word(n, value); }
int32_t find_ptr(node n, void* p) { return find_word(n, p); }

void remove_bytes(node n, uint32_t offset, uint32_t count) {
    memory::series_buffer* b = memory::buffer(n);
    uint8_t* at = b->head_ptr() + offset;
    // The ranges overlap when more than count bytes follow the gap, hence memmove.
    std::memmove(at, at + count, b->tail_ptr() - (at + count));
    b->tail -= count;
}

void remove_ptr(node n, void* p) {
    int32_t off = find_ptr(n, p);
    if (off >= 0) remove_bytes(n, uint32_t(off), sizeof p);
}

}  // namespace sys_series
}  // namespace zef
