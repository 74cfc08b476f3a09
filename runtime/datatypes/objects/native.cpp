#include "runtime/datatypes/objects/native.h"

#include <cstring>

#include "runtime/base/actions.h"
#include "runtime/base/evaluator.h"
#include "runtime/base/fire.h"
#include "runtime/base/native_table.h"
#include "runtime/base/series.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"

namespace zef::native {

cell* push(uint32_t type, const cell* spec, uint32_t number) {
    cell spec_block = *spec;
    node more = memory::alloc_cells(2);
    node context = _context::make_from_spec(&spec_block, true, false, _context::KIND_FUNCTION);
    cell* m = memory::buffer(more)->cells();
    m[0] = memory::buffer(context)->cells()[0];
    m[1] = NONE_CELL;
    // Only the copy of the context cell is kept: the words of its word
    // block would otherwise stay bound to a context node nothing holds,
    // which the collector frees and may hand to another series.
    memory::series_buffer* words = _context::words_buffer(context);
    for (cell* w = words->cells(); w < words->cells_tail(); w++) set_word_context(w, 0);
    memory::buffer(more)->tail = 2 * sizeof(cell);
    cell* c = stack::push_star();
    *c = cell{type, number, series_node(&spec_block), more};
    return c;
}

namespace {

// The frame an argument block lays out, read as the call reads it: the
// count of its arguments, then after a colon the count of arguments of
// each of its refinements, in order. False when it does not fit the
// buffer.
bool frame_shape(node spec, char* out, uint32_t size) {
    // Words of any kind but set-words are arguments; /local and the words
    // after it, up to a set-word, are not.
    uint32_t local = symbol::resolve(word_symbol(words::refinements[words::R_LOCAL]));
    uint32_t n = 0, refinements = 0;
    bool locals = false;
    out[n++] = '0';
    memory::series_buffer* b = memory::buffer(spec);
    for (uint32_t i = 0; i < b->length(); i++) {
        const cell* item = b->cells() + i;
        uint32_t t = type_of(item);
        if (locals) {
            locals = t != TYPE_SET_WORD;
        } else if (t == TYPE_REFINEMENT) {
            if (symbol::resolve(word_symbol(item)) == local) {
                locals = true;
                continue;
            }
            if (n + 2 >= size) return false;
            if (refinements++ == 0) out[n++] = ':';
            out[n++] = '0';
        } else if (t == TYPE_WORD || t == TYPE_GET_WORD || t == TYPE_LIT_WORD) {
            if (out[n - 1] == '9') return false;
            out[n - 1]++;
        }
    }
    out[n] = 0;
    return true;
}

constexpr uint32_t SHAPE_SIZE = 64;
// Natives take cells 1-120 of the kept values, actions the cells after.
constexpr uint32_t ACTIONS_AT = natives::TABLE_SLOTS + 1;
constexpr uint32_t KEPT_CELLS = ACTIONS_AT + ACTION_COUNT + 1;

struct startup_state {
    cell values;  // block: the start-up value of each table number, else none!
    char shapes[KEPT_CELLS][SHAPE_SIZE];
    bool kept;
};
startup_state su;

void mark_startup_values() { collector::mark_block_cell(&su.values); }

// The kept cell of a table number of native! or action!, or -1.
int32_t kept_index(uint32_t type, uint32_t number) {
    if (type == TYPE_NATIVE) return number >= 1 && number <= natives::TABLE_SLOTS ? int32_t(number) : -1;
    return number >= 1 && number <= ACTION_COUNT ? int32_t(ACTIONS_AT + number) : -1;
}

}  // namespace

void keep_startup_value(const cell* value) {
    cell v = *value;
    int32_t i = kept_index(type_of(&v), native_entry(&v));
    if (i < 0) return;
    if (!su.kept) {
        block::make_at(&su.values, int32_t(KEPT_CELLS));
        for (uint32_t k = 0; k < KEPT_CELLS; k++) block::append_copy(&su.values, &NONE_CELL);
        collector::add_root_marker(mark_startup_values);
        su.kept = true;
    }
    // A shape too large to record leaves the number without a value: the
    // values made from it are refused.
    if (frame_shape(function_spec(&v), su.shapes[i], SHAPE_SIZE)) *block::zs_abs_at(&su.values, uint32_t(i)) = v;
}

void settle_startup_values() {
    if (!su.kept) return;
    for (uint32_t i = 1; i <= natives::TABLE_SLOTS; i++) {
        const cell* v = block::zs_abs_at(&su.values, i);
        if (type_of(v) == TYPE_NATIVE) evaluator::hooks.cached_spec(v);
    }
}

const cell* startup_value(uint32_t type, uint32_t number) {
    int32_t i = kept_index(type, number);
    if (!su.kept || i < 0) return nullptr;
    const cell* v = block::zs_abs_at(&su.values, uint32_t(i));
    return type_of(v) == type ? v : nullptr;
}

bool startup_shape_q(uint32_t type, const cell* value) {
    if (!su.kept) return true;  // no start-up ran: nothing to hold it to
    if (!startup_value(type, native_entry(value))) return false;
    char shape[SHAPE_SIZE];
    return frame_shape(function_spec(value), shape, SHAPE_SIZE) &&
           std::strcmp(shape, su.shapes[kept_index(type, native_entry(value))]) == 0;
}

int compare_entries(cell* value, cell* other, int op) {
    if (type_of(other) != type_of(value)) return COMPARE_NOT_COMPARABLE;
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SAME:
        case COMP_FIND_KEY: case COMP_SORT: case COMP_CASE_SORT: {
            int32_t a = int32_t(native_entry(value)), b = int32_t(native_entry(other));
            return a < b ? -1 : a > b ? 1 : 0;
        }
        default:
            return COMPARE_NOT_COMPARABLE;
    }
}

int32_t mold_spec(const cell* value, cell* buffer, bool all, bool flat, cell* arg, int32_t part,
                  int32_t indent) {
    cell spec{TYPE_BLOCK, 0, function_spec(value), 0};
    return actions::dispatch_mold(&spec, buffer, false, all, flat, arg, part, indent);
}

int32_t write_text(cell* buffer, const char* text, int32_t part) {
    string::append_text(buffer, text);
    return part - int32_t(std::strlen(text));
}

namespace {

// make native! [spec number] and make action! [spec number]: the block is
// read from the start of its buffer, whatever its head. A number whose
// table slot holds no entry (the empty native slots, set-path and compare
// among the actions) is refused like one outside the table, so that no
// value can call a missing entry. A spec that does not lay out what the
// entry reads is refused at the first call.
cell* make_entry(cell* spec, uint32_t type) {
    cell type_cell{TYPE_DATATYPE, type, 0, 0};
    cell given = *spec;
    if (type_of(&given) != TYPE_BLOCK || series_buffer_of(&given)->length() != 2)
        fire(err::script_bad_make_arg, &type_cell, &given);
    cell first = *block::zs_abs_at(&given, 0);
    cell number = *block::zs_abs_at(&given, 1);
    if (type_of(&first) != TYPE_BLOCK) fire(err::script_bad_make_arg, &type_cell, &given);
    if (type_of(&number) != TYPE_INTEGER) fire(err::script_bad_make_arg, &type_cell, &given);
    int32_t n = cell_ops::get_int(&number);
    bool present = n >= 1 && (type == TYPE_NATIVE ? natives::entry(uint32_t(n)) != nullptr
                                                  : actions::entry(uint32_t(n)) != nullptr);
    if (!present) fire(err::script_bad_make_arg, &type_cell, &given);
    return push(type, &first, uint32_t(n));
}

cell* make(cell*, cell* spec, int) { return make_entry(spec, TYPE_NATIVE); }
cell* make_action(cell*, cell* spec, int) { return make_entry(spec, TYPE_ACTION); }

// Shared by action! and op!: spec, body (the table number, or an
// operator's function body) and nothing else.
cell* reflect(cell* value, int field) {
    uint32_t s = symbol::resolve(uint32_t(field));
    if (s == symbol::resolve(words::symbol(words::SYM_SPEC))) {
        cell spec{TYPE_BLOCK, 0, function_spec(value), 0};
        return stack::push(&spec);
    }
    if (s == symbol::resolve(words::symbol(words::SYM_BODY))) {
        if (type_of(value) == TYPE_OP) {
            uint32_t source = op::source_type(value);
            if (source == TYPE_FUNCTION || source == TYPE_ROUTINE)
                return stack::push(memory::buffer(function_more(value))->cells());
        }
        cell index{TYPE_INTEGER, 0, native_entry(value), 0};
        return stack::push(&index);
    }
    fire(err::internal_not_done);
}

int32_t form_native(cell*, cell* buffer, cell*, int32_t part) {
    return write_text(buffer, "?native?", part);
}
int32_t form_action(cell*, cell* buffer, cell*, int32_t part) {
    return write_text(buffer, "?action?", part);
}

int32_t mold_with(const char* opening, cell* value, cell* buffer, bool all, bool flat, cell* arg,
                  int32_t part, int32_t indent) {
    part = write_text(buffer, opening, part);
    part = mold_spec(value, buffer, all, flat, arg, part, indent);
    return write_text(buffer, "]", part);
}

int32_t mold_native(cell* value, cell* buffer, bool, bool all, bool flat, cell* arg, int32_t part,
                    int32_t indent) {
    return mold_with("make native! [", value, buffer, all, flat, arg, part, indent);
}

int32_t mold_action(cell* value, cell* buffer, bool, bool all, bool flat, cell* arg, int32_t part,
                    int32_t indent) {
    return mold_with("make action! [", value, buffer, all, flat, arg, part, indent);
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_NATIVE, 0, "native!", {
        .make = make,
        .reflect = reflect,
        .form = form_native,
        .mold = mold_native,
        .compare = compare_entries,
    });
}

void register_action_type() {
    datatype::register_type(TYPE_ACTION, TYPE_NATIVE, "action!", {
        .make = make_action,
        .form = form_action,
        .mold = mold_action,
        .compare = compare_entries,
    });
}

}  // namespace zef::native
