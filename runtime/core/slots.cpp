/*
 * Keeps cells in one block and threads the unused ones into a free list through their own integer
 * values. store takes the head of the list and doubles the table when the list is empty; free puts
 * a cell back at the head, so the slot freed last is reused first. init must run before the
 * others.
 */
#include "runtime/core/slots.h"

#include "runtime/core/block.h"

namespace zef::slots {

state sl{cell{TYPE_UNSET, 0, 0, 0}, -1};

namespace {

// A free slot holds integer! of the next free slot's index, -1 for the last.
void chain(memory::series_buffer* b, uint32_t from, uint32_t to) {
    // For cells 0 to 99, cell 0 holds 1, cell 98 holds 99 and cell 99 holds -1. The tail is then
    // set past the last cell, so free cells count as part of the block too.
    cell* c = reinterpret_cast<cell*>(b->data());
    for (uint32_t i = from; i < to; i++) c[i] = cell{TYPE_INTEGER, 0, i + 1 < to ? i + 1 : uint32_t(-1), 0};
    b->tail = to * 16;
}

}  // namespace

void init() {
    block::make_at_alloc(&sl.table, FIRST_CAPACITY, false);
    chain(series_buffer_of(&sl.table), 0, FIRST_CAPACITY);
    sl.free_head = 0;
}

uint32_t store(const cell* value) {
    // Copied before the table can grow, as value may point into the table itself.
    cell v = *value;
    if (sl.free_head < 0) {
        memory::series_buffer* b = series_buffer_of(&sl.table);
        // Sizes are in bytes, 16 to a cell: a full table of 100 cells grows to 200, cells 100 to
        // 199 are chained, and the next handle is 101.
        uint32_t old = b->size / 16;
        b = memory::expand_copy(b, int64_t(b->size) * 2);
        chain(b, old, b->size / 16);
        sl.free_head = int32_t(old);
    }
    cell* slot = reinterpret_cast<cell*>(series_buffer_of(&sl.table)->data()) + sl.free_head;
    uint32_t handle = uint32_t(sl.free_head) + 1;
    // The link must be read before the value overwrites it.
    sl.free_head = integer_value(slot);
    *slot = v;
    return handle;
}

// Expects a handle from store, not 0. The pointer holds only until a later store makes the table
// grow.
cell* get(uint32_t handle) { return reinterpret_cast<cell*>(series_buffer_of(&sl.table)->data()) + handle - 1; }

void free(uint32_t handle) {
    // Handle 0 stands for no slot, so it may be passed without a check.
    if (handle == 0) return;
    *get(handle) = cell{TYPE_INTEGER, 0, uint32_t(sl.free_head), 0};
    sl.free_head = int32_t(handle - 1);
}

}  // namespace zef::slots
