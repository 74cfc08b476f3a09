/*
 * Makes, converts, prints and compares blocks, resolves path steps into them, and registers these
 * actions along with the searching and changing ones declared near the end. Other block-like types
 * share these entries, so make and to receive the target type and mostly stamp it on a finished
 * result. That result is usually built in the frame's own cells, which is why several helpers copy
 * the spec before they write. Path steps reach pick and poke through the parent's own datatype
 * instead of calling a block version directly.
 */
#include "runtime/datatypes/series/block.h"

#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_scan.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/block_internal.h"
#include "runtime/datatypes/series/typeset.h"
#include "runtime/datatypes/series/vector.h"
#include "runtime/datatypes/text/string.h"

namespace zef::block {

// Both hooks start out null and are filled from outside, so a sort with a user function depends on
// compare_callback having been installed first.
services hooks{nullptr, nullptr};

namespace detail {

// Answers the record size for a skip argument, 1 when none was given. Anything but an integer of
// at least 1 raises an error, so callers can step or divide by the result.
int32_t skip_size(const cell* skip) {
    if (!stack::given(skip)) return 1;
    if (type_of(skip) != TYPE_INTEGER) series::fire_bad_skip(skip);
    if (cell_ops::get_int(skip) < 1) fire(err::script_out_of_range, skip);
    return cell_ops::get_int(skip);
}

// Enters count cells into the hash table, starting at from, which counts from the start of the
// buffer and not from the series index.
void enter_cells(node table, cell* series, int32_t from, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        int status = 0;
        // The cell's address is worked out afresh on each pass, so it stays right if the buffer
        // has moved.
        hashtable::put_index(table, cells_of(series) + from + i, &status);
        // Status 2 ends the loop at once and leaves the remaining cells out of the table.
        if (status == 2) return;
    }
}

}  // namespace detail

using namespace detail;

namespace {

// The result slot becomes a flat copy of the spec's cells from its index,
// typed as the target.
cell* copy_as(const cell* spec, int type) {
    cell source = *spec;
    cell* copy = clone(&source, false, false);
    // Replaces the whole header word, not only a type field, so nothing else kept in the header is
    // carried over.
    copy->header = uint32_t(type);
    cell* r = stack::set_last(copy);
    // set_last has stored the result by now, so the extra cell on top of the stack can go.
    stack::pop(1);
    return r;
}

// Makes an empty block in the frame's argument cell. This overwrites what was there, so a caller
// that still needs its spec must copy it first.
cell* new_block_as(int32_t capacity, int type) {
    cell* r = stack::arguments();
    make_at_alloc(r, capacity, false);
    r->header = uint32_t(type);
    return r;
}

// The body block of an object! or a map! ([word value ...]), made by the
// datatype's own reflect action.
cell* body_of(const cell* spec) {
    cell source = *spec;
    auto reflect = actions::lookup_on_value<action_sig::reflect>(&source, ACT_REFLECT);
    return set_result(*reflect(&source, int(words::symbol(words::SYM_BODY))));
}

// The error takes the target type as a datatype value, so paren! or hash! is reported under its
// own name.
[[noreturn]] void fire_bad_make(int type, const cell* spec) {
    cell t;
    datatype::make_at(&t, uint32_t(type));
    fire(err::script_bad_make_arg, &t, spec);
}

}  // namespace

cell* make(cell*, cell* spec, int type) {
    switch (type_of(spec)) {
        case TYPE_INTEGER: case TYPE_FLOAT: {
            int32_t n = number::to_integer_checked(spec);
            // The number is a capacity, not a length: the block starts empty, and 0 or a negative
            // number still reserves one cell.
            return new_block_as(n < 1 ? 1 : n, type);
        }
        case TYPE_OBJECT: case TYPE_MAP:
            return body_of(spec);
        case TYPE_VECTOR:
            vector::to_block(spec, stack::arguments());
            return stack::arguments();
        default:
            if (block_type_q(type_of(spec))) return copy_as(spec, type);
            fire_bad_make(type, spec);
    }
}

cell* to(cell*, cell* spec, int type) {
    // Checked ahead of the switch, so a block-like spec is copied cell by cell and never wrapped
    // as a single value.
    if (block_type_q(type_of(spec))) return copy_as(spec, type);
    switch (type_of(spec)) {
        case TYPE_STRING: {
            // The whole text, scanned into values.
            cell text = *spec;
            cell* r = stack::arguments();
            text_scan::load_block(r, &text, -1);
            r->header = uint32_t(type);
            return r;
        }
        case TYPE_OBJECT: case TYPE_MAP: {
            cell* r = body_of(spec);
            r->header = uint32_t(type);
            return r;
        }
        case TYPE_VECTOR: {
            cell* r = stack::arguments();
            vector::to_block(spec, r);
            r->header = uint32_t(type);
            return r;
        }
        case TYPE_TYPESET: {
            cell* r = stack::arguments();
            typeset::to_block(spec, r);
            r->header = uint32_t(type);
            return r;
        }
        default: {
            // Any other value becomes the only cell of a new block, so 5 gives [5]. It is copied
            // first because new_block_as writes to the frame's argument cell, which may be the
            // very cell spec points to.
            cell value = *spec;
            cell* r = new_block_as(1, type);
            append_copy(r, &value);
            return r;
        }
    }
}

// Cells are formed one after another with one space between them, except
// after a tab or a line end already written.
int32_t form(cell* value, cell* buffer, cell* arg, int32_t part) {
    // A block that is already being formed further up is handled by cycle_mark, and the walk stops
    // here instead of recursing without end.
    if (mold::cycle_mark(value, buffer, part, false)) return part;
    node nd = series_node(value);
    mold::cycle_push(nd);
    for (int32_t i = clamped_head(value); i < int32_t(memory::buffer(nd)->length()); i++) {
        // Leaves the loop with break and not return, so that cycle_pop below still matches the
        // push. The limit is tested between cells only, so one cell may overrun it and part may go
        // below zero.
        if (stack::given(arg) && part < 1) break;
        cell item = memory::buffer(nd)->cells()[i];
        part = actions::dispatch_form(&item, buffer, arg, part);
        // No separator follows the last cell. The length is read again because forming a cell runs
        // another datatype's code.
        if (i + 1 >= int32_t(memory::buffer(nd)->length())) break;
        memory::series_buffer* out = series_buffer_of(buffer);
        uint32_t n = out->length();
        // The last character is taken from the output itself, so a tab or line end that came from
        // inside a formed string also suppresses the space.
        uint32_t last = n ? string::char_at(out, n - 1) : 0;
        if (n == 0 || (last != '\t' && last != '\n' && last != '\r')) {
            string::append_char(buffer, ' ');
            part--;
        }
    }
    mold::cycle_pop();
    return part;
}

// Adds the brackets around what mold_cells writes and takes one off part for each. With only set,
// just the contents are written.
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent) {
    if (mold::cycle_mark(value, buffer, part, true)) return part;
    if (!only) {
        string::append_char(buffer, '[');
        part--;
    }
    part = mold_cells(value, buffer, only, all, flat, arg, part, indent);
    if (!only) {
        string::append_char(buffer, ']');
        part--;
    }
    return part;
}

// Blocks of different types are not comparable, with one exception: a path and a lit-path may
// match when searching or under the word form of strict equality.
int compare(cell* value1, cell* value2, int op) {
    uint32_t t1 = type_of(value1), t2 = type_of(value2);
    if (t1 != t2) {
        bool path_pair = (t1 == TYPE_PATH && t2 == TYPE_LIT_PATH) ||
                         (t1 == TYPE_LIT_PATH && t2 == TYPE_PATH);
        if (!(path_pair && (op == COMP_FIND || op == COMP_STRICT_EQUAL_WORD)))
            return COMPARE_NOT_COMPARABLE;
    }
    return compare_cells(value1, value2, op);
}

namespace {

// Looks up the action on the series value, so a type that shares this path code, such as hash!,
// gets its own entry. poke_at does the same for writing.
cell* pick_at(cell* series, int32_t index, cell* boxed) {
    return actions::lookup_on_value<action_sig::pick>(series, ACT_PICK)(series, index, boxed);
}

cell* poke_at(cell* series, int32_t index, cell* data, cell* boxed) {
    return actions::lookup_on_value<action_sig::poke>(series, ACT_POKE)(series, index, data,
                                                                         boxed);
}

// A path element that is not an index selects the value after the first
// match, as select/only does. A miss is a pushed none: the frame's first
// cell may hold an operator's left operand or the value a set-path stores.
cell* select_after(cell* parent, cell* element, bool case_) {
    int32_t at = find_position(parent, element, {.only = true, .case_sensitive = case_}).at;
    // A match in the last cell has no value after it and counts as a miss. Otherwise the answer is
    // the cell inside the block itself, not a copy.
    if (at < 0 || at + 1 >= absolute_length(parent)) return stack::push(none_value);
    return cells_of(parent) + at + 1;
}

// Resolves one path step. An integer is an index, and any other element is a key whose following
// value is read or written; a value argument marks a set-path.
cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell*, cell*, int, bool case_,
                bool, bool, bool) {
    if (type_of(element) == TYPE_INTEGER) {
        if (value) return poke_at(parent, cell_ops::get_int(element), value, element);
        return pick_at(parent, cell_ops::get_int(element), element);
    }
    if (!value) {
        // Word keys take the select_word route, except in a hash!, which goes through
        // find_position as other keys do.
        if (type_of(element) == TYPE_WORD && type_of(parent) != TYPE_HASH) {
            cell* after = select_word(parent, element, case_);
            return after ? after : stack::push(none_value);
        }
        return select_after(parent, element, case_);
    }
    int32_t at = find_position(parent, element, {.case_sensitive = case_}).at;
    // Writing needs an existing key; a set-path does not append a missing one but raises an error.
    if (at < 0) fire(err::script_bad_path_set, path, element);
    cell found = *parent;
    // Moves a copy of the parent to the match and pokes index 2 there, the cell after the key. In
    // [a 1 b 2], key b is found at 2, so the poke changes the cell at offset 3. Going through poke
    // keeps the datatype's own write handling.
    set_series_head(&found, uint32_t(at));
    cell two = integer_cell(2);
    return poke_at(&found, 2, value, &two);
}

}  // namespace

// Actions of block_search.cpp and block_modify.cpp.
cell* find(cell* series, cell* value, const search_options& how);
cell* select(cell* series, cell* value, const search_options& how);
cell* put(cell* series, cell* key, cell* value, bool case_);
cell* insert(cell* series, cell* value, int32_t part, bool only, int32_t dup, bool append);
cell* change(cell* series, cell* value, int32_t part, bool only, int32_t dup);
cell* copy(cell* value, cell* result, cell* part, bool deep, cell* types);
cell* sort(cell* series, bool case_, cell* skip, cell* comparator, cell* part, bool all,
           bool reverse, bool stable);
cell* swap(cell* series1, cell* series2);
cell* take(cell* series, cell* part, bool deep, bool last);
cell* trim(cell* series, bool head, bool tail, bool auto_, bool lines, bool all, cell* with);

// One insert function serves both append and insert and has a flag to tell them apart. Pick and
// poke are not listed, as block! is registered under series! for its navigation.
void register_type() {
    datatype::register_type(TYPE_BLOCK, TYPE_SERIES, "block!", {
        .make = make,
        .to = to,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .append = insert,
        .change = change,
        .copy = copy,
        .find = find,
        .insert = insert,
        .put = put,
        .select = select,
        .sort = sort,
        .swap = swap,
        .take = take,
        .trim = trim,
    });
}

}  // namespace zef::block
