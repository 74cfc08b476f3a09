/*
 * Keeps a table of C++ entry points numbered from 1 and builds routine values that refer to them
 * by number. An entry is added first, and the number it gets is then passed to make_at with a spec
 * and an optional body. make_at lays the value out in the same more-block as a function and has
 * set_arity write the argument count into the header. The text and comparison actions at the end
 * are installed by register_type.
 */
#include "runtime/datatypes/objects/routine.h"

#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/base/memory.h"
#include "runtime/base/series.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/function.h"
#include "runtime/datatypes/text/string.h"

namespace zef::routine {

namespace {

// The routine table: C++ entries by number from 1. Routines are entered
// once, at start-up, and never leave.
struct state {
    entry_fn* entries;
    uint32_t count;
    uint32_t capacity;
};
state table;

}  // namespace

uint32_t add_entry(entry_fn fn) {
    // The table starts with no storage: the first entry allocates 256 slots, and entry 257 doubles
    // that to 512.
    if (table.count == table.capacity) {
        table.capacity = table.capacity ? table.capacity * 2 : 256;
        table.entries = static_cast<entry_fn*>(
            memory::tracked_resize(table.entries, table.capacity * sizeof(entry_fn)));
    }
    table.entries[table.count++] = fn;
    // The count after the increment is the new number, so the entry at index 0 gets number 1.
    // Number 0 is never given out, and entry answers null for it.
    return table.count;
}

entry_fn entry(uint32_t number) {
    return number >= 1 && number <= table.count ? table.entries[number - 1] : nullptr;
}

void set_arity(cell* r) {
    memory::series_buffer* b = memory::buffer(function_spec(r));
    uint32_t n = 0;
    for (uint32_t i = 0; i < b->length(); i++)
        if (type_of(b->cells() + i) == TYPE_WORD) n++;
    // The old arity is cleared first, so a repeated call replaces it. The field has five bits: a
    // spec such as [a [integer!] b] stores 2, as the type block is not a word.
    r->header = (r->header & ~ARITY_MASK) | ((n << ARITY_SHIFT) & ARITY_MASK);
}

cell* make_at(cell* spec, cell* body, uint32_t entry_number, int32_t return_type,
              bool cell_arguments) {
    cell spec_block = *spec;
    node context = _context::make_from_spec(&spec_block, true, false, _context::KIND_FUNCTION);
    node more = memory::alloc_cells(function::MORE_CELLS);
    cell* m = memory::buffer(more)->cells();
    m[function::MORE_BODY] = body ? *body : NONE_CELL;
    m[function::MORE_ARGS_CACHE] = UNSET_CELL;
    m[function::MORE_CODE] = cell{TYPE_INTEGER, 0, entry_number, 0};
    m[function::MORE_SPARE] = UNSET_CELL;
    // In a routine this slot holds the return type.
    m[function::MORE_OWNER] = cell{TYPE_INTEGER, 0, uint32_t(return_type), 0};
    // The cells were written straight into the buffer, so the tail, counted in bytes, is set by
    // hand to cover them.
    memory::buffer(more)->tail = function::MORE_CELLS * sizeof(cell);

    cell* r = stack::push_star();
    *r = cell{TYPE_ROUTINE | (cell_arguments ? FLAG_CELL_ARGUMENTS : 0), context,
              series_node(&spec_block), more};
    memory::buffer(context)->cells()[1] = *r;
    set_arity(r);
    return r;
}

namespace {

int32_t form(cell*, cell* buffer, cell*, int32_t part) {
    string::append_text(buffer, "?routine?");
    // The text has nine characters, which come off the remaining part.
    return part - 9;
}

int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent) {
    string::append_text(buffer, "routine ");
    part -= 8;
    cell spec{TYPE_BLOCK, 0, function_spec(value), 0};
    part = actions::dispatch_mold(&spec, buffer, only, all, flat, arg, part, indent);
    cell body = *function::more_cell(value, function::MORE_BODY);
    // A body that is not a block, such as none, needs a space to part it from the spec.
    if (type_of(&body) != TYPE_BLOCK) {
        string::append_text(buffer, " ");
        part--;
    }
    return actions::dispatch_mold(&body, buffer, only, all, flat, arg, part, indent);
}

int compare(cell* value, cell* other, int op) {
    return function::compare_identity(value, other, op);
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_ROUTINE, TYPE_FUNCTION, "routine!", {
        .make = nullptr,
        .form = form,
        .mold = mold,
        .compare = compare,
    });
}

}  // namespace zef::routine
