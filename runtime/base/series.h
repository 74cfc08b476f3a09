// Low-level helpers over series buffers: slots appended to cell buffers,
// room reserved at a byte buffer's tail, and the raw series of bytes,
// 32-bit integers and pointers that runtime components keep for themselves.
#pragma once

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"

namespace zef {

// A search by records of `size` units (/skip) tries only record starts:
// positions a whole number of records away from the index it starts at,
// the same going forward or back. This is the last record start at or
// before p, possibly before the first unit.
inline int64_t record_start_at_or_before(int64_t p, int32_t index, int32_t size) {
    int64_t off = (p - index) % size;
    return p - (off < 0 ? off + size : off);
}

namespace cell_ops {

// Appends an unset! slot at the tail of a cell buffer, doubling a full
// buffer first; the returned cell is good until the next growth.
cell* alloc_tail(memory::series_buffer* b);
cell* append_slot(cell* block);

}  // namespace cell_ops

namespace memory {

// Moves the tail on by n bytes, growing the buffer with its contents when
// they do not fit (to 2 x n when n passes the capacity, else to twice the
// capacity); returns the old tail address in the possibly moved buffer.
uint8_t* reserve_tail(series_buffer*& b, uint32_t n);

}  // namespace memory

namespace sys_series {

inline void clear(node n) { memory::buffer(n)->tail = memory::buffer(n)->offset; }
inline node clone(node n) { return memory::clone_series(memory::buffer(n)); }

void append_byte(node n, uint8_t byte);
void append_bytes(node n, const void* bytes, uint32_t count);
void append_int32(node n, int32_t value);

}  // namespace sys_series
}  // namespace zef
