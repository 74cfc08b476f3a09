#include "runtime/collector.h"

#include <cstdlib>
#include <cstring>

#include "runtime/block.h"
#include "runtime/collector_internal.h"
#include "runtime/eval/stack.h"
#include "runtime/externals.h"
#include "runtime/hashtable.h"
#include "runtime/mold.h"
#include "runtime/ownership.h"
#include "runtime/slots.h"

namespace zef::collector {

state gc;

namespace {

marker_fn root_groups[ROOT_GROUP_COUNT];
marker_fn root_markers[MAX_ROOT_MARKERS];
uint32_t root_marker_count = 0;

void mark_roots() {
    // The stacks' fixed blocks first: their cells above the top are stale
    // and must not be scanned through the root block that holds them.
    mark_node(&gc.argument_stack);
    mark_node(&gc.call_stack);
    mark_block_cell(&root_cell);
    drain_marking();
    for (uint32_t g = ROOT_SYMBOL_TABLE; g <= ROOT_OWNERSHIP_TABLE; g++)
        if (root_groups[g]) root_groups[g]();
    drain_marking();
    mark_cells(stack::st.bottom, stack::st.top);
    drain_marking();
    for (uint32_t g = ROOT_CALL_FRAMES; g < ROOT_GROUP_COUNT; g++) {
        if (root_groups[g]) root_groups[g]();
        drain_marking();
    }
    mark_block(&slots::sl.table.data2);
    drain_marking();
    for (uint32_t i = 0; i < root_marker_count; i++) {
        if (root_markers[i]) root_markers[i]();
        drain_marking();
    }
    root_guard::mark_all();
    drain_marking();
}

}  // namespace

void init() {
    gc.cycles = 0;
    gc.nodes_cycles = 0;
    gc.node_frame_age = DEFAULT_NODE_FRAME_AGE;
    gc.allow_node_compaction = true;
    const char* stress = std::getenv("ZEF_GC_STRESS");
    gc.stress = stress && std::strcmp(stress, "0") != 0 && *stress;
}

void set_root_group(root_group group, marker_fn marker) { root_groups[group] = marker; }

void add_root_marker(marker_fn marker) {
    if (root_marker_count < MAX_ROOT_MARKERS) root_markers[root_marker_count++] = marker;
}

void update_forwarded(node* first, node* end) {
    if (!gc.forwarding) return;
    for (node* n = first; n < end; n++)
        if (*n) *n = forwarded(*n);
}

void collect() {
    if (gc.collecting) return;
    gc.collecting = true;
    memory::mem.collection_due = false;

    hashtable::gc.running = true;
    // A table rebuild that reads node numbers holds node compaction off.
    if (gc.allow_node_compaction && hashtable::gc.allow_node_compaction) compact_node_frames();
    hashtable::gc.nodes_cycles = gc.nodes_cycles;
    mark_roots();
    if (gc.forwarding) {
        mold::cycle_forward(forwarded);
        externals::forward_owners(forwarded);
    }
    externals::sweep();
    ownership::purge();
    compact_series_frames();
    free_unmarked_big();
    memory::release_node_frames();
    gc.forwarding = false;
    clear_fixed_marks();

    gc.cycles++;
    memory::set_node_frame_cycle(gc.cycles);
    gc.collecting = false;
    hashtable::gc.running = false;
}

// The request is read after the collection, which clears the due flag: a
// signal that comes during it raises the flag again for the next safe point.
void at_safe_point() {
    collect();
    if (!gc.interrupt_requested) return;
    gc.interrupt_requested = 0;
    if (gc.on_interrupt) gc.on_interrupt();
}

void root_guard::mark_all() {
    for (root_guard* g = root_guard::innermost; g; g = g->previous) mark_cells(g->guarded, g->guarded + 1);
}

}  // namespace zef::collector
