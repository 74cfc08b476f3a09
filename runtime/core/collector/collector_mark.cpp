// Marking: every reachable buffer gets its mark bit once. Buffers of cells
// and contexts are scanned from an explicit work stack, never by recursion,
// so a structure nested a million deep marks in constant native stack.
#include <cstdio>
#include <cstdlib>

#include "runtime/base/externals.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/collector/collector_internal.h"
#include "runtime/core/image_buffer.h"
#include "runtime/core/names/hashtable.h"

namespace zef::collector {

namespace {

enum work_kind : uint32_t { SCAN_CELLS, SCAN_CONTEXT };
struct work_item {
    node n;
    work_kind kind;
};

struct growing_array {
    void* items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    template <typename T>
    T* at() { return static_cast<T*>(items); }
    template <typename T>
    void push(const T& value) {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 1024;
            items = memory::tracked_resize(items, size_t(capacity) * sizeof(T));
        }
        at<T>()[count++] = value;
    }
};

growing_array work;
growing_array fixed_marked;  // fixed buffers marked in this cycle: compaction never visits them

void push_work(node n, work_kind kind);
bool dangling(node n);

// The marking primitives, inlined into the scan of cells that meets them at
// nearly every cell of the heap.
[[gnu::always_inline]] inline bool mark_one(node* word) {
    node n = *word;
    if (n == 0) return false;
    if (gc.forwarding) {
        n = forwarded(n);
        *word = n;
    }
    uintptr_t raw = reinterpret_cast<uintptr_t>(memory::node_table[n]);
    if (raw == 0 || (raw & 7) != 0) return dangling(n);
    memory::series_buffer* b = reinterpret_cast<memory::series_buffer*>(raw);
    if (b->flags & memory::FLAG_MARK) return false;
    b->flags |= memory::FLAG_MARK;
    if (b->flags & memory::FLAG_FIXED) fixed_marked.push(n);
    return true;
}

[[gnu::always_inline]] inline bool mark_block_one(node* word) {
    if (!mark_one(word)) return false;
    push_work(*word, SCAN_CELLS);
    return true;
}

[[gnu::always_inline]] inline void mark_context_one(node* word) {
    if (mark_one(word)) push_work(*word, SCAN_CONTEXT);
}

// The context that the last word met was bound to, as its node word read
// and as marking left it: the words of a body are mostly bound to one or
// two contexts, and a run of them then costs no look-up in the node table.
// Valid for one cycle only, since handles are renumbered between cycles.
node last_context_seen = 0;
node last_context_marked = 0;

void mark_word_context(node* word) {
    if (*word == last_context_seen) {
        *word = last_context_marked;
        return;
    }
    last_context_seen = *word;
    mark_context_one(word);
    last_context_marked = *word;
}

// A handle that marking meets must name a live buffer; a free one means a
// value escaped its roots. Under stress testing that must stop the run at
// once rather than corrupt it later.
bool dangling(node n) {
    if (gc.stress) {
        std::fprintf(stderr, "*** collector: value refers to the free node %u\n", n);
        std::abort();
    }
    return false;
}

void push_work(node n, work_kind kind) { work.push(work_item{n, kind}); }

void scan_key_cells(node n) { push_work(n, SCAN_CELLS); }

// A table marks its own buffers; the cells of a value-keyed table's data
// block hold node words too (a word table's words name their context), and
// when handles move in this cycle those must be corrected as well.
void mark_table(node* table) {
    hashtable::gc_mark(table, mark_node, scan_key_cells);
    if (!gc.forwarding || *table == 0) return;
    hashtable::record* r = hashtable::rec(*table);
    if (r->kind <= hashtable::KIND_WORDS && r->data) {
        memory::series_buffer* b = memory::buffer(r->data);
        mark_cells(b->cells(), b->cells_tail());
    }
}

void scan_context(node n) {
    cell* ctx = reinterpret_cast<cell*>(memory::buffer(n)->data());
    mark_hashtable(&ctx->data1);
    if (!(ctx->header & CONTEXT_STACK_VALUES)) mark_block(&ctx->data2);
    mark_cells(ctx + 1, ctx + 2);
}

}  // namespace

void mark_hashtable(node* table) { mark_table(table); }

void begin_marking() { last_context_seen = last_context_marked = 0; }

bool mark_node(node* word) { return mark_one(word); }

bool mark_block(node* word) { return mark_block_one(word); }

void mark_block_cell(cell* c) { mark_block(&c->data2); }

void mark_context(node* word) { mark_context_one(word); }

void mark_cells(cell* first, cell* end) {
    for (cell* c = first; c < end; c++) {
        switch (c->header & TYPE_MASK) {
            case TYPE_BLOCK: case TYPE_PAREN: case TYPE_PATH: case TYPE_LIT_PATH:
            case TYPE_SET_PATH: case TYPE_GET_PATH:
                mark_block_one(&c->data2);
                break;
            case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_TAG: case TYPE_EMAIL:
            case TYPE_REF:
                mark_one(&c->data2);
                mark_one(&c->data3);  // the side buffer, when there is one
                break;
            case TYPE_SYMBOL:
                mark_one(&c->data3);
                mark_one(&c->data2);
                break;
            case TYPE_CONTEXT:
                mark_hashtable(&c->data1);
                if (!(c->header & CONTEXT_STACK_VALUES)) mark_block_one(&c->data2);
                break;
            case TYPE_WORD: case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD:
            case TYPE_REFINEMENT:
                if (c->data1 == 0) break;
                // `self` is bound to the owner's bare values block, not a context.
                if (gc.self_symbol != 0 && c->data2 == gc.self_symbol) mark_block_one(&c->data1);
                else mark_word_context(&c->data1);
                break;
            case TYPE_OP: {
                uint32_t made_from = (c->header >> 16) & 0xFFu;
                if (made_from == TYPE_FUNCTION || made_from == TYPE_ROUTINE) mark_context_one(&c->data1);
                mark_block_one(&c->data2);
                mark_block_one(&c->data3);
                break;
            }
            case TYPE_NATIVE: case TYPE_ACTION:
                mark_block_one(&c->data2);
                mark_block_one(&c->data3);
                break;
            case TYPE_FUNCTION: case TYPE_ROUTINE:
                mark_context_one(&c->data1);
                mark_block_one(&c->data2);
                mark_block_one(&c->data3);
                break;
            case TYPE_BITSET: case TYPE_VECTOR: case TYPE_BINARY:
                mark_one(&c->data2);
                break;
            case TYPE_OBJECT: case TYPE_ERROR: case TYPE_PORT:
                mark_context_one(&c->data1);
                mark_one(&c->data3);
                break;
            case TYPE_HASH: case TYPE_MAP:
                mark_block_one(&c->data2);
                mark_hashtable(&c->data3);
                break;
            case TYPE_HANDLE:
                if (int32_t(c->data3) >= 0) externals::mark(int32_t(c->data3), 0);
                break;
            case TYPE_IMAGE:
                // The record is marked at every image cell: the node may
                // have been marked already through a table that keys on it.
                mark_one(&c->data2);
                if (c->data2) OS_image::gc_mark(c->data2);
                break;
            case TYPE_EVENT:
                if (c->header & EVENT_HOLDS_BLOCK) mark_block_one(&c->data2);
                break;
            default:
                break;
        }
    }
}

void forward_cell(cell* c) {
    auto forward = [](uint32_t* handle) { update_forwarded(handle, handle + 1); };
    switch (c->header & TYPE_MASK) {
        case TYPE_OBJECT: case TYPE_ERROR: case TYPE_PORT:
            forward(&c->data1);
            forward(&c->data3);
            break;
        case TYPE_WORD: case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD:
        case TYPE_REFINEMENT:
            forward(&c->data1);
            break;
        case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_TAG: case TYPE_EMAIL:
        case TYPE_REF: case TYPE_HASH: case TYPE_MAP:
            forward(&c->data2);
            forward(&c->data3);
            break;
        case TYPE_NONE: case TYPE_UNSET:
            break;
        case TYPE_EVENT:
            // A native event's word 2 names a record of the backend, no node.
            if (c->header & EVENT_HOLDS_BLOCK) forward(&c->data2);
            break;
        default:
            forward(&c->data2);
            break;
    }
}

void drain_marking() {
    while (work.count > 0) {
        work_item item = work.at<work_item>()[--work.count];
        if (item.kind == SCAN_CONTEXT) {
            scan_context(item.n);
        } else {
            memory::series_buffer* b = memory::buffer(item.n);
            mark_cells(b->cells(), b->cells_tail());
        }
    }
}

void clear_mark(node n) { memory::buffer(n)->flags &= ~memory::FLAG_MARK; }

void clear_fixed_marks() {
    for (uint32_t i = 0; i < fixed_marked.count; i++) clear_mark(fixed_marked.at<node>()[i]);
    fixed_marked.count = 0;
}

}  // namespace zef::collector
