#include "runtime/core/collector/collector.h"

#include <cstdlib>
#include <cstring>

#include "runtime/base/externals.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector_internal.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/slots.h"

namespace zef::collector {

state gc;

namespace {

void mark_roots() {
    begin_marking();
    // The stacks' fixed blocks first: their cells above the top are stale
    // and must not be scanned through the root block that holds them.
    mark_node(&gc.argument_stack);
    mark_node(&gc.call_stack);
    mark_block_cell(&root_cell);
    drain_marking();
    for (uint32_t g = ROOT_SYMBOL_TABLE; g <= ROOT_OWNERSHIP_TABLE; g++)
        if (gc.root_groups[g]) gc.root_groups[g]();
    drain_marking();
    for (uint32_t g = ROOT_ARGUMENT_STACK; g < ROOT_GROUP_COUNT; g++) {
        if (gc.root_groups[g]) gc.root_groups[g]();
        drain_marking();
    }
    mark_block(&slots::sl.table.data2);
    drain_marking();
    for (uint32_t i = 0; i < gc.root_marker_count; i++) {
        if (gc.root_markers[i]) gc.root_markers[i]();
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
    bool asked = stress && std::strcmp(stress, "0") != 0 && *stress;
    gc.stress_after_boot = asked && std::strcmp(stress, "after-boot") == 0;
    gc.stress = asked && !gc.stress_after_boot;
}

void boot_done() {
    if (gc.stress_after_boot) gc.stress = true;
}

void set_root_group(root_group group, marker_fn marker) { gc.root_groups[group] = marker; }

void add_root_marker(marker_fn marker) {
    if (gc.root_marker_count < MAX_ROOT_MARKERS) gc.root_markers[gc.root_marker_count++] = marker;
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

    hashtable::ht.gc.running = true;
    // A table rebuild that reads node numbers holds node compaction off.
    if (gc.allow_node_compaction && hashtable::ht.gc.allow_node_compaction) compact_node_frames();
    hashtable::ht.gc.nodes_cycles = gc.nodes_cycles;
    mark_roots();
    if (gc.forwarding) {
        mold::cycle_forward(forwarded);
        externals::forward_owners(forwarded);
    }
    externals::sweep();
    if (gc.purge_weak) gc.purge_weak();
    compact_series_frames();
    free_unmarked_big();
    memory::note_collection();
    memory::release_node_frames();
    gc.forwarding = false;
    clear_fixed_marks();

    gc.cycles++;
    memory::set_node_frame_cycle(gc.cycles);
    gc.collecting = false;
    hashtable::ht.gc.running = false;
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
