/*
 * Fills the native call table and registers the print buffer with the collector.
 */
#include "runtime/eval/natives.h"

#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"

namespace zef::natives {

namespace {

void mark_print_buffer() { collector::mark_block_cell(&nt.print_buffer); }

}  // namespace

void init_table() {
    // Slot 0 is skipped, so DEFINITIONS[0] lands at index 1, matching INDEX_IF.
    nt.count = 1;
    block::make_at(&nt.print_buffer, int32_t(PRINT_BUFFER_CELLS));
    collector::add_root_marker(mark_print_buffer);
    for (const definition& d : DEFINITIONS) nt.table[nt.count++] = d.entry;
}

}  // namespace zef::natives
