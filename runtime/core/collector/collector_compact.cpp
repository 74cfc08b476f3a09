// Reclaiming after marking: live buffers of the series frames slide down
// (into the free end of the frame before when it has room), dead buffers
// give their nodes back, dead big buffers return to the system, and sparse
// stable node frames are emptied so that they can be released.
#include <cstring>

#include "runtime/core/collector/collector.h"
#include "runtime/core/collector/collector_internal.h"

namespace zef::collector {

using memory::series_buffer;
using memory::series_frame;
using memory::node_frame;

namespace {

constexpr uint32_t EVACUATION_MAX_IN_USE = 5000;
constexpr uint32_t EVACUATION_FREE_RESERVE = 10000;

inline series_buffer* at(uint8_t* p) { return reinterpret_cast<series_buffer*>(p); }
inline uint8_t* next_buffer(uint8_t* p) { return p + at(p)->size + memory::BUFFER_OVERHEAD; }
inline bool marked(uint8_t* p) { return (at(p)->flags & memory::FLAG_MARK) != 0; }

// A dead buffer still named by its node gives the node back; one left by an
// expansion has no owner, and a node already reused elsewhere is not ours.
void release_dead(series_buffer* b) {
    if (b->owner != 0 && memory::node_table[b->owner] == b) memory::free_node(b->owner);
}

// Moves a run of live buffers (their marks already cleared) with one move,
// then points each one's node at its new place. Offsets are relative to the
// data start, so nothing inside a buffer needs correcting.
void move_run(uint8_t* from, uint8_t* to, size_t length) {
    if (from == to) return;
    std::memmove(to, from, length);
    for (uint8_t* p = to; p < to + length; p = next_buffer(p)) memory::set_node(at(p)->owner, at(p));
}

// Gathers the live run starting at p, clearing marks; with a room limit the
// run ends as soon as it reaches the room.
uint8_t* gather_run(uint8_t* p, uint8_t* end, size_t room_limit) {
    uint8_t* start = p;
    while (p < end && marked(p)) {
        at(p)->flags &= ~memory::FLAG_MARK;
        p = next_buffer(p);
        if (size_t(p - start) >= room_limit) break;
    }
    return p;
}

void compact_frame(series_frame* f, series_frame* previous) {
    size_t room = previous ? size_t(previous->end - previous->free) : 0;
    if (room < memory::NEW_FRAME_ROOM) previous = nullptr;
    uint8_t* gap = nullptr;  // first free byte of this frame once compacted
    uint8_t* p = f->data_start();
    uint8_t* end = f->free;
    while (p < end) {
        if (!marked(p)) {
            // Dead buffers come in long runs (the pieces of a result let go
            // at once): each costs only its node's return.
            if (!gap) gap = p;
            do {
                release_dead(at(p));
                p = next_buffer(p);
            } while (p < end && !marked(p));
            continue;
        }
        uint8_t* run_end = gather_run(p, end, previous ? room : SIZE_MAX);
        size_t length = size_t(run_end - p);
        if (previous && length > room) {
            // Cut the run back by its last buffer, which starts the next run.
            uint8_t* last = p;
            while (next_buffer(last) < run_end) last = next_buffer(last);
            if (last != p) {
                at(last)->flags |= memory::FLAG_MARK;
                run_end = last;
                length = size_t(run_end - p);
            }
        }
        if (previous && length <= room) {
            move_run(p, previous->free, length);
            previous->free += length;
            room -= length;
            if (room < memory::NEW_FRAME_ROOM) previous = nullptr;
            if (!gap) gap = p;
        } else if (gap) {
            move_run(p, gap, length);
            gap += length;
        } else {
            previous = nullptr;  // the run stays: nothing later may jump over it
        }
        p = run_end;
    }
    if (gap) f->free = gap;
}

}  // namespace

void compact_series_frames() {
    series_frame* f = memory::mem.first_series_frame;
    while (f) {
        series_frame* next = f->next;
        compact_frame(f, f->prev);
        bool empty = f->free == f->data_start();
        if (empty && f->prev && f != memory::mem.last_series_frame) memory::retire_series_frame(f);
        f = next;
    }
    // New buffers go to the first frame with room to spare.
    memory::mem.current_series_frame = memory::mem.last_series_frame;
    for (series_frame* g = memory::mem.first_series_frame; g; g = g->next) {
        if (size_t(g->end - g->free) >= memory::NEW_FRAME_ROOM) {
            memory::mem.current_series_frame = g;
            break;
        }
    }
}

void free_unmarked_big() {
    for (memory::big_block* big = memory::mem.first_big; big;) {
        memory::big_block* next = big->next;
        series_buffer* b = big->buffer();
        if (b->flags & memory::FLAG_MARK) {
            b->flags &= ~memory::FLAG_MARK;
        } else {
            release_dead(b);
            memory::free_big(b);
        }
        big = next;
    }
}

node forwarded(node n) {
    uintptr_t raw = reinterpret_cast<uintptr_t>(memory::node_table[n]);
    return (raw & 7) == FORWARD_TAG ? node(raw >> 3) : n;
}

namespace {

node_frame* next_target(node_frame* from, node_frame* emptied) {
    for (node_frame* t = from; t; t = t->next)
        if (t->free_head != 0 && !t->evacuated && t != emptied) return t;
    return nullptr;
}

void evacuate(node_frame* f) {
    gc.forwarding = true;
    node base = f->index * memory::NODE_FRAME_STRIDE;
    node_frame* target = nullptr;
    for (uint32_t i = 0; i < f->count; i++) {
        node old = base + i;
        uintptr_t raw = reinterpret_cast<uintptr_t>(memory::node_table[old]);
        if (raw == 0 || (raw & 7) != 0) continue;  // free, or allocated and not yet set
        if (!target || target->free_head == 0) {
            target = next_target(memory::mem.current_node_frame, f);
            if (!target) target = next_target(memory::mem.first_node_frame, f);
            if (!target) return;  // no room left: the rest stays
            memory::mem.current_node_frame = target;
        }
        node moved = memory::alloc_node();
        series_buffer* b = memory::node_table[old];
        memory::set_node(moved, b);
        b->owner = moved;
        memory::node_table[old] = reinterpret_cast<series_buffer*>((uintptr_t(moved) << 3) | FORWARD_TAG);
        f->in_use--;
    }
    f->evacuated = 1;
}

}  // namespace

void compact_node_frames() {
    node_frame* current = memory::mem.first_node_frame;
    while (current && current->free_head == 0) current = current->next;
    if (!current) return;
    memory::mem.current_node_frame = current;

    uint64_t free_nodes = 0;
    for (node_frame* f = memory::mem.first_node_frame; f; f = f->next)
        if (f->free_head != 0 && !f->evacuated) free_nodes += f->count - f->in_use;

    uint32_t mask = (1u << (gc.node_frame_age + 1)) - 1;
    bool any = false;
    for (node_frame* f = memory::mem.last_node_frame; f; f = f->prev) {
        // An empty frame has nothing to move: release_node_frames decides
        // whether it stays.
        if ((f->history & mask) == mask && f->in_use != 0 && f->in_use < EVACUATION_MAX_IN_USE &&
            free_nodes > EVACUATION_FREE_RESERVE && f != memory::mem.current_node_frame && !f->evacuated) {
            evacuate(f);
            free_nodes -= EVACUATION_FREE_RESERVE;
            any = true;
        }
    }
    if (any) gc.nodes_cycles++;
}

}  // namespace zef::collector
