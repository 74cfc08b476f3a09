// Keeping a hash!'s table (kind 0) in step with its block when cells are
// removed from it, inserted into it or moved inside it: the stored
// positions are shifted instead of the table being rebuilt, up to a limit
// past which a rebuild is cheaper.
#include <cstring>
#include <vector>

#include "runtime/core/block.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/hashtable_internal.h"

namespace zef::hashtable {

using namespace detail;

namespace {

constexpr int32_t SHIFT_LIMIT = 30000;

// The duplicate lists already shifted during one update, so that a list
// met through several of its cells is shifted once. Held through a map!
// cell in the root block so that the collector keeps it; the cell is kept
// by its index (ht.shifted_holder), since the root block moves once it
// outgrows its room.

node visited_table() {
    if (ht.shifted_holder < 0) {
        node t = make_table(1024, nullptr, KIND_NODES, 0);
        ht.shifted_holder = int32_t(series_buffer_of(&root_cell)->length());
        *cell_ops::append_slot(&root_cell) = cell{TYPE_MAP, 0, rec(t)->data, t};
    }
    return hash_table(block::zs_abs_at(&root_cell, uint32_t(ht.shifted_holder)));
}

// Sends every stored position p in [lo, hi) to remap(p): the plain
// positions through their buckets, each duplicate list once.
template <typename F>
void remap_positions(node table, int32_t lo, int32_t hi, F remap) {
    node visited = visited_table();
    for (int32_t p = lo; p < hi; p++) {
        record* r = rec(table);
        int32_t b = bucket_of_position(r, p) - 1;
        if (b < 0) continue;
        int32_t stored = key_slots(r)[b];
        if (stored >= 0) {
            // The position moves; the hash bits beside it stay.
            key_slots(r)[b] = int32_t(uint32_t(stored) & SLOT_TAG_MASK) | remap(slot_position(stored));
            continue;
        }
        node list = nodes_of(r->dup_lists)[-stored - 1];
        if (get_node_key(visited, list)) continue;
        put_node_key(visited, list);
        int32_t* items = int32s(list);
        for (int32_t i = 0; i < int32_count(list); i++)
            if (items[i] >= lo && items[i] < hi) items[i] = remap(items[i]);
    }
    reset_series_table(visited);
}

// Makes room in `positions` for n entries, new ones meaning "no bucket".
void reserve_positions(node table, int32_t n) {
    record* r = rec(table);
    memory::series_buffer* b = memory::buffer(r->positions);
    if (int32_count(r->positions) >= n) return;
    int64_t bytes = int64_t(n) * 2 * 4;
    uint32_t old_tail = b->tail;
    if (uint64_t(bytes) > b->size - b->offset) b = memory::expand_fill(b, bytes, 0xFF);
    b->tail = b->offset + uint32_t(bytes);
    std::memset(b->head_ptr() + (old_tail - b->offset), 0xFF, b->tail - old_tail);
}

}  // namespace

void remove_range(node table, int32_t start, int32_t count) {
    record* r = rec(table);
    if (start <= 0 && count >= data_length(r)) {
        memory::series_buffer* f = memory::buffer(r->flags);
        std::memset(f->data(), 0xAA, f->size);
        clear_slots(r);
        memory::series_buffer* pb = memory::buffer(r->positions);
        std::memset(pb->head_ptr(), 0xFF, pb->used());
        memory::buffer(r->dup_lists)->tail = memory::buffer(r->dup_lists)->offset;
        r->count = 0;
        r->occupied = 0;
        return;
    }
    for (int32_t p = start; p < start + count; p++) forget_position(table, p);
}

int bulk_update(node table, int32_t shift, int32_t start, int32_t count, bool move_positions) {
    if (count > SHIFT_LIMIT) return 1;
    if (move_positions && shift < 0)
        for (int32_t p = start + shift; p < start; p++) forget_position(table, p);
    remap_positions(table, start, start + count, [shift](int32_t p) { return p + shift; });
    if (!move_positions || shift == 0) return 0;

    reserve_positions(table, start + count + (shift > 0 ? shift : 0));
    int32_t* pos = int32s(rec(table)->positions);
    std::memmove(pos + start + shift, pos + start, size_t(count) * 4);
    // Entries left behind belong to cells not entered yet (an insertion)
    // or to no cell at all (past the new tail).
    if (shift > 0) std::memset(pos + start, 0xFF, size_t(shift) * 4);
    else std::memset(pos + start + count + shift, 0xFF, size_t(-shift) * 4);
    return 0;
}

// The moved cells end up at [destination, destination + count); the cells
// they pass over shift by count the other way. Both shifts are computed
// from the positions before the move, in one pass.
void move_range(node table, int32_t destination, int32_t start, int32_t count) {
    if (destination == start || count <= 0) return;
    int32_t lo = destination < start ? destination : start;
    int32_t hi = (destination < start ? start : destination) + count;
    if (hi - lo > SHIFT_LIMIT) {
        resize(table, data_length(rec(table)));
        return;
    }
    int32_t end = start + count;
    auto moved_to = [=](int32_t p) {
        if (p >= start && p < end) return p + (destination - start);
        return destination > start ? p - count : p + count;
    };
    remap_positions(table, lo, hi, moved_to);
    reserve_positions(table, hi);
    int32_t* pos = int32s(rec(table)->positions);
    std::vector<int32_t> before(pos + lo, pos + hi);
    for (int32_t p = lo; p < hi; p++) pos[moved_to(p)] = before[size_t(p - lo)];
}

}  // namespace zef::hashtable
