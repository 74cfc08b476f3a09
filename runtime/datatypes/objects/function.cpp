#include "runtime/datatypes/objects/function.h"

#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"

namespace zef::function {

namespace {

inline cell block_of(node n, uint32_t head = 0) { return cell{TYPE_BLOCK, head, n, 0}; }

inline void clamp_head(cell* b) {
    int32_t len = int32_t(series_buffer_of(b)->length());
    if (series_head(b) > len) set_series_head(b, uint32_t(len));
}

}  // namespace

// The spec is shared with the caller when it starts at its head, else a
// shallow copy from the head; the body is always deep-copied, so the
// function never changes when the caller's body block does.
node build(cell* spec_in, cell* body_in, node context, uint32_t code, node owner, uint32_t flags) {
    cell spec = *spec_in;
    clamp_head(&spec);
    if (series_head(&spec) > 0) {
        spec = *block::clone(&spec, false, false);
        stack::pop(1);
    }
    cell body = NONE_CELL;
    if (body_in) {
        cell given = *body_in;
        clamp_head(&given);
        body = *block::clone(&given, true, true);
        stack::pop(1);
    }

    node more = memory::alloc_cells(MORE_CELLS);
    bool made_here = context == 0;
    if (made_here) context = _context::make_from_spec(&spec, true, false, _context::KIND_FUNCTION);

    cell* more_cells = memory::buffer(more)->cells();
    more_cells[MORE_BODY] = body;
    more_cells[MORE_ARGS_CACHE] = UNSET_CELL;
    more_cells[MORE_CODE] = code != 0 ? integer_cell(int32_t(code)) : UNSET_CELL;
    more_cells[MORE_SPARE] = UNSET_CELL;
    more_cells[MORE_OWNER] = owner != 0 ? integer_cell(int32_t(owner)) : UNSET_CELL;
    memory::buffer(more)->tail = MORE_CELLS * sizeof(cell);

    cell* fn = stack::push_star();
    *fn = cell{TYPE_FUNCTION | flags, context, series_node(&spec), more};
    memory::buffer(context)->cells()[1] = *fn;

    if (made_here && body_in)
        _context::bind_block(&body, context, false);
    return context;
}

void remake_for_object(cell* fn, node object_context) {
    cell old = *fn;
    cell body = *more_cell(&old, MORE_BODY);
    if (type_of(&body) != TYPE_BLOCK) fire(err::script_bad_func_def, &old);

    cell spec = block_of(function_spec(&old));
    // The copy has a word table of its own, its words naming the copy: a
    // table shared with the old context would keep words naming that one,
    // which the collector does not keep alive through them. The copy may
    // be made while the old function runs (a method copying its own
    // object): the new function has no call running, so no values.
    node from = function_context(&old);
    uint32_t header = _context::context_cell(from)->header;
    node context = _context::make(_context::word_count(from), (header & _context::FLAG_STACK) != 0,
                                  (header & _context::FLAG_OBJECT) != 0, from, _context::kind_of(from));
    _context::context_cell(context)->header = header;
    set_context_values(_context::context_cell(context), 0);
    memory::series_buffer* words = _context::words_buffer(context);
    for (cell* w = words->cells(); w < words->cells_tail(); w++) set_word_context(w, context);
    cell* copy = block::clone(&body, true, true);
    _context::bind_block(copy, object_context, true);
    _context::bind_block(copy, context, false);
    build(&spec, copy, context, 0, 0, old.header & ~TYPE_MASK);
    *fn = *(stack::top() - 1);
    stack::pop(2);
    *more_cell(fn, MORE_CODE) = UNSET_CELL;
}

// Two values are equal exactly when they share one more-block: copies of
// one value. The order is by that identity, stable within a run.
int compare_identity(cell* value, cell* other, int op) {
    if (type_of(other) != type_of(value)) return COMPARE_NOT_COMPARABLE;
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SAME:
        case COMP_FIND_KEY: case COMP_SORT: case COMP_CASE_SORT: {
            int32_t a = int32_t(function_more(value)), b = int32_t(function_more(other));
            return a < b ? -1 : a > b ? 1 : 0;
        }
        default:
            return COMPARE_NOT_COMPARABLE;
    }
}

namespace {

// make function! [spec body]
cell* make(cell*, cell* spec, int) {
    if (type_of(spec) != TYPE_BLOCK || block::zs_length(spec) < 2)
        fire(err::script_bad_func_def, spec);
    cell* first = block::zs_head(spec);
    if (type_of(first) != TYPE_BLOCK) fire(err::script_bad_func_def, spec);
    cell fspec = *first;
    cell fbody = *(first + 1);
    if (type_of(&fbody) != TYPE_BLOCK) fire(err::script_bad_func_def, spec);
    uint32_t flags = validate_spec(&fspec);
    build(&fspec, &fbody, 0, 0, 0, flags);
    return stack::top() - 1;
}

cell* reflect(cell* value, int field) {
    uint32_t s = symbol::resolve(uint32_t(field));
    if (s == symbol::resolve(words::symbol(words::SYM_SPEC))) {
        cell spec = block_of(function_spec(value));
        return stack::push(&spec);
    }
    if (s == symbol::resolve(words::symbol(words::SYM_BODY)))
        return stack::push(more_cell(value, MORE_BODY));
    if (s == symbol::resolve(words::symbol(words::SYM_WORDS))) {
        cell words = block_of(_context::field(function_context(value)));
        return block::clone(&words, false, false);
    }
    fire(err::internal_not_done);
}

int32_t form(cell*, cell* buffer, cell*, int32_t part) {
    string::append_text(buffer, "?function?");
    return part - 10;
}

int32_t mold(cell* value, cell* buffer, bool, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent) {
    string::append_text(buffer, "func ");
    part -= 5;
    cell spec = block_of(function_spec(value));
    part = actions::dispatch_mold(&spec, buffer, false, all, flat, arg, part, indent);
    cell body = *more_cell(value, MORE_BODY);
    if (type_of(&body) == TYPE_NONE) {
        string::append_text(buffer, " none");
        return part - 5;
    }
    return actions::dispatch_mold(&body, buffer, false, all, flat, arg, part, indent);
}

int compare(cell* value, cell* other, int op) { return compare_identity(value, other, op); }

}  // namespace

void register_type() {
    datatype::register_type(TYPE_FUNCTION, TYPE_CONTEXT, "function!", {
        .make = make,
        .reflect = reflect,
        .form = form,
        .mold = mold,
        .compare = compare,
    });
}

}  // namespace zef::function
