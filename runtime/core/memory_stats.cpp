#include "runtime/core/memory_stats.h"

#include "runtime/base/memory.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"

namespace zef::memory {

namespace {

constexpr int32_t ENTRY_CELLS = 8;

void append_figure(cell* block, double value, bool new_line) {
    cell c;
    make_figure(&c, value);
    if (new_line) c.header |= FLAG_NEW_LINE;
    block::append_copy(block, &c);
}

// A block of three figures on a line of its own, appended to the list.
void append_triple(cell* list, uint64_t a, uint64_t b, uint64_t c) {
    cell* entry = block::make_in(list, ENTRY_CELLS);
    entry->header |= FLAG_NEW_LINE;
    cell copy = *entry;  // the list may move as the entry fills: keep the value
    append_figure(&copy, double(a), false);
    append_figure(&copy, double(b), false);
    append_figure(&copy, double(c), false);
}

// The block just appended to the parent, fetched again after any growth.
cell* last_of(cell* parent) { return block::zs_tail(parent) - 1; }

}  // namespace

void make_figure(cell* c, double value) {
    if (value <= 2147483647.0) {
        *c = cell{TYPE_INTEGER, 0, uint32_t(int32_t(value)), 0};
    } else {
        *c = cell{TYPE_FLOAT, 0, 0, 0};
        cell_ops::set_double(c, value);
    }
}

double stats(cell* block, stats_mode mode) {
    bool was_active = collector::gc.active;
    collector::gc.active = false;
    double result = 0;
    if (mode == STATS_BYTES_IN_USE) {
        for (node_frame* f = mem.first_node_frame; f; f = f->next) result += double(f->in_use) * NODE_SIZE;
        for (series_frame* f = mem.first_series_frame; f; f = f->next) result += double(f->free - f->data_start());
        for (big_block* b = mem.first_big; b; b = b->next) result += double(b->buffer()->size + BUFFER_OVERHEAD);
    } else {
        uint64_t from_system = 0;
        block::make_in(block, ENTRY_CELLS);
        for (node_frame* f = mem.first_node_frame; f; f = f->next) {
            cell list = *last_of(block);
            append_triple(&list, f->count - f->in_use, f->in_use, f->count);
            from_system += uint64_t(f->count) * NODE_SIZE + NODE_FRAME_HEADER;
        }
        block::make_in(block, ENTRY_CELLS);
        for (series_frame* f = mem.first_series_frame; f; f = f->next) {
            cell list = *last_of(block);
            append_triple(&list, uint64_t(f->end - f->free), uint64_t(f->free - f->data_start()),
                          uint64_t(f->end - f->data_start()));
            from_system += uint64_t(f->end - f->data_start()) + SERIES_FRAME_HEADER;
        }
        block::make_in(block, ENTRY_CELLS);
        for (big_block* b = mem.first_big; b; b = b->next) {
            cell list = *last_of(block);
            append_figure(&list, double(b->total), true);
            from_system += uint64_t(b->total) + BIG_BLOCK_HEADER;
        }
        append_figure(block, double(from_system + mem.tracked), false);
        append_figure(block, double(mem.tracked), false);
    }
    collector::gc.active = was_active;
    return result;
}

}  // namespace zef::memory
