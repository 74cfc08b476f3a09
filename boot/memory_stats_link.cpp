#include "boot/memory_stats_link.h"

#include "runtime/core/collector/collector.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/callbacks.h"
#include "runtime/eval/stack.h"
#include "runtime/eval/trace.h"
#include "runtime/natives/natives_memory.h"

namespace zef::boot {

namespace {

// The function value, kept alive and its node words corrected by a marker
// of its own: no word or block of the library needs to keep holding it.
struct printer_state {
    cell function = NONE_CELL;
    bool marked = false;
};
printer_state printer;

void mark_printer() { collector::mark_cells(&printer.function, &printer.function + 1); }

// The figures block lies on the argument stack, so it stays reachable while
// the library prints it; the result slot above it is dropped again.
void print_figures(cell* figures) {
    cell name{TYPE_WORD, 0, symbol::make("show-memory-stats"), uint32_t(-1)};
    cell fn = printer.function;
    collector::root_guard guard(&fn);
    cell* result = stack::push(&NONE_CELL);
    callbacks::run(&fn, &name, figures, 1, result, trace::CAT_NONE);
    stack::pop(1);
}

}  // namespace

void link_memory_stats() {
    const cell* value = _context::global_value_cell(symbol::make("show-memory-stats"));
    if (!value || type_of(value) != TYPE_FUNCTION) return;
    printer.function = *value;
    if (!printer.marked) collector::add_root_marker(mark_printer);
    printer.marked = true;
    natives::show_memory_stats = print_figures;
}

}  // namespace zef::boot
