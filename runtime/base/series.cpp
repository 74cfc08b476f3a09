/*
 * Appends cells or raw bytes at a buffer's tail, growing the buffer first when it lacks room.
 */
#include "runtime/base/series.h"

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
    if (uint64_t(b->tail) + n > b->size) {
        // Either choice fits because tail never passes size: with size 64 and tail 60, n = 10
        // grows to 128 and n = 100 to 200.
        int64_t grown = n > b->size ? int64_t(n) * 2 : int64_t(b->size) * 2;
        b = expand_copy(b, grown);
    }
    uint8_t* old_tail = b->tail_ptr();
    b->tail += n;
    return old_tail;
}

}  // namespace memory

namespace sys_series {

void append_bytes(node n, const void* bytes, uint32_t count) {
    memory::series_buffer* b = memory::buffer(n);
    // The source must not lie in this same series, as reserve_tail may move the buffer before the
    // copy reads it.
    std::memcpy(memory::reserve_tail(b, count), bytes, count);
}

void append_byte(node n, uint8_t byte) { append_bytes(n, &byte, 1); }
void append_int32(node n, int32_t value) { append_bytes(n, &value, sizeof value); }

}  // namespace sys_series
}  // namespace zef
