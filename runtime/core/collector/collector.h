// The collector: precise mark-and-compact over the series heap. It runs at
// safe points only (the interpreter between expressions and at function and
// loop steps, and `recycle`), never inside an allocation: an allocation that
// finds no room only raises `memory::mem.collection_due`.
//
// Every live value must be reachable at a safe point from a root: the root
// block, the stacks, the contexts, the slot table, the root groups that
// components install, or a `root_guard`. Marking visits node words by
// address, so that node-frame compaction can renumber a handle where it is
// kept.
#pragma once

#include <csignal>
#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"

namespace zef::collector {

// Header bit of a context! cell: the values live on the argument stack.
constexpr uint32_t CONTEXT_STACK_VALUES = 1u << 22;
constexpr uint32_t EVENT_HOLDS_BLOCK = 1u << 12;
constexpr uint32_t MAX_ROOT_MARKERS = 100;
constexpr uint32_t DEFAULT_NODE_FRAME_AGE = 5;

// Root groups, marked in this order after the root block.
enum root_group : uint32_t {
    ROOT_SYMBOL_TABLE,
    ROOT_OWNERSHIP_TABLE,
    ROOT_ARGUMENT_STACK,
    ROOT_CALL_FRAMES,
    ROOT_GLOBAL_CONTEXT,
    ROOT_INTERPRETER_POSITION,
    ROOT_LEXER,
    ROOT_GROUP_COUNT,
};
using marker_fn = void (*)();

struct state {
    bool active;  // collections may run at safe points
    bool collecting;
    bool allow_node_compaction;
    // ZEF_GC_STRESS: collect at every safe point. "1" stresses from the
    // first safe point on; "after-boot" from the end of start-up on, so
    // that a suite of many short runs does not collect through the same
    // boot sequence in every one of them.
    bool stress;
    bool stress_after_boot;
    uint32_t node_frame_age;
    uint32_t cycles;
    uint32_t nodes_cycles;  // collections that evacuated a node frame
    bool forwarding;        // node handles moved in this cycle
    node argument_stack;    // fixed buffers marked without scanning their cells
    node call_stack;
    uint32_t self_symbol;  // symbol id of `self`: a word holding it is bound to a bare block
    // An interruption asked for from outside (Ctrl-C at the console), and
    // what takes it at the next safe point; set from a signal handler.
    volatile sig_atomic_t interrupt_requested;
    void (*on_interrupt)();
    // What the components install: a marker per root group, the callbacks
    // of add_root_marker, and the purge that drops what marking found dead
    // from a table that holds its keys weakly (the ownership table).
    marker_fn root_groups[ROOT_GROUP_COUNT];
    marker_fn root_markers[MAX_ROOT_MARKERS];
    uint32_t root_marker_count;
    marker_fn purge_weak;
};
extern state gc;

void set_root_group(root_group group, marker_fn marker);

// Callbacks that mark what a component keeps outside every root.
void add_root_marker(marker_fn marker);

// Marks a hash table's own buffers and keys.
void mark_hashtable(node* table);

void init();
void collect();

// Start-up is over: the stress that was asked for after it begins.
void boot_done();

// What a safe point does once its one test has passed: the due collection,
// then an interruption asked for meanwhile, which `on_interrupt` raises.
void at_safe_point();

// The check at every safe point: cheap when no collection is due.
inline void safe_point() {
    if ((memory::mem.collection_due || gc.stress) && gc.active) at_safe_point();
}

// Safe in a signal handler: asks for an interruption at the next safe
// point. The request raises the due flag too, so that the safe points keep
// their one test; the collection that then runs is an extra one, harmless.
inline void request_interrupt() {
    gc.interrupt_requested = 1;
    memory::mem.collection_due = true;
}

// Marking primitives for markers. Each returns true when the buffer was not
// marked before in this cycle; the node word is corrected when its handle
// moved.
bool mark_node(node* word);
bool mark_block(node* word);
void mark_block_cell(cell* c);
void mark_context(node* word);
void mark_cells(cell* first, cell* end);
void clear_mark(node n);
// Corrects node words that marking does not visit.
void update_forwarded(node* first, node* end);
// Brings the handles a cell holds up to date, the slots mark_cells reads,
// without marking anything: for weak tables whose entries must not keep
// what they name alive.
void forward_cell(cell* c);

// Keeps a cell that C++ code holds outside the stacks alive, and its node
// word corrected, for the guard's lifetime.
class root_guard {
public:
    explicit root_guard(cell* c) : guarded(c), previous(innermost) { innermost = this; }
    // Guards live in C++ scopes, so they end in the reverse order of their start.
    ~root_guard() { innermost = previous; }
    root_guard(const root_guard&) = delete;
    root_guard& operator=(const root_guard&) = delete;

    static void mark_all();
    static inline root_guard* innermost = nullptr;

private:
    cell* guarded;
    root_guard* previous;
};

}  // namespace zef::collector
