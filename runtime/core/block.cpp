/*
 * Builds, edits, searches and copies blocks. A block cell holds a head index and a node that leads
 * to the buffer of 16-byte cells; the tail belongs to the buffer, so a change in length shows
 * through every cell with the same node. New blocks go into a given cell, a parent's new slot, the
 * root cell or the argument stack. Since growth can move a buffer, the code works from a copied
 * value or goes through the node again.
 */
#include "runtime/core/block.h"

#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"

namespace zef {

cell root_cell{TYPE_UNSET, 0, 0, 0};

namespace block {

void make_at(cell* c, int32_t n) {
    node nd = memory::alloc_cells(n < 0 ? 1 : (n == 0 ? 1 : n));
    *c = cell{(c->header & ~TYPE_MASK) | TYPE_BLOCK, 0, nd, 0};
}

// Unlike make_at, replaces the whole header, so no earlier flag bits survive. A fixed buffer is
// one that compaction never visits.
void make_at_alloc(cell* c, int32_t n, bool fixed) {
    if (n < 1) n = 1;
    node nd = fixed ? memory::alloc_fixed(n, 16, 0) : memory::alloc_unset_cells(n);
    *c = cell{TYPE_BLOCK, 0, nd, 0};
}

cell* make_in(cell* parent, int32_t n) {
    // The address returned holds only until the parent grows again. Without a parent, the new
    // block replaces whatever the root cell held.
    cell* c = parent ? cell_ops::append_slot(parent) : &root_cell;
    make_at_alloc(c, n, false);
    return c;
}

cell* make_fixed_in(cell* parent, int32_t n) {
    cell* c = parent ? cell_ops::append_slot(parent) : &root_cell;
    make_at_alloc(c, n, true);
    return c;
}

cell* push_only_star(int32_t n) {
    cell* c = stack::push_star();
    // make_at keeps flag bits, so those left in the slot must be cleared first.
    c->header = TYPE_UNSET;
    make_at(c, n);
    return c;
}

cell* append_copy(cell* b, const cell* value) {
    cell tmp = *value;  // the value may live in the buffer that grows
    return copy_cell(&tmp, cell_ops::append_slot(b));
}

void append_all(cell* dst, cell* src) {
    // The count is taken once: appending a block to itself stops after its original cells. A
    // negative count appends nothing.
    int32_t n = zs_length(src);
    for (int32_t i = 0; i < n; i++) append_copy(dst, zs_abs_at(src, uint32_t(series_head(src) + i)));
}

void insert_cell(cell* b, const cell* value, bool advance, bool at_start) {
    cell tmp = *value;
    memory::series_buffer* s = series_buffer_of(b);
    // The new size is twice what is needed: 64 bytes used asks for (64 + 16) * 2 = 160. The buffer
    // may be a new one, hence the reassignment before any address is taken.
    if (uint64_t(s->tail) + 16 > s->size) s = memory::expand_copy(s, (int64_t(s->used()) + 16) * 2);
    uint32_t index = at_start ? 0 : uint32_t(series_head(b));
    // A head past the tail inserts at the tail.
    if (index > s->length()) index = s->length();
    cell* at = s->cells() + index;
    // Must precede the tail's change, which cells_tail() reads. With 5 cells and index 2, three
    // cells move up.
    std::memmove(at + 1, at, size_t(s->cells_tail() - at) * sizeof(cell));
    *at = tmp;
    s->tail += 16;
    if (advance) set_series_head(b, uint32_t(series_head(b) + 1));
}

namespace {

int32_t find_key(cell* b, cell* value, uint32_t from) {
    // The value's own type picks the comparison; a type without one counts as not found.
    auto fn = datatype::implementation<action_sig::compare>(type_of(value), ACT_COMPARE);
    if (!fn) return -1;
    uint32_t len = series_buffer_of(b)->length();
    for (uint32_t i = from; i < len; i++)
        if (fn(value, zs_abs_at(b, i), COMP_FIND_KEY) == 0) return int32_t(i);
    return -1;
}

}  // namespace

int remove_value(cell* b, cell* value, bool from_first) {
    int32_t head = series_head(b) < 0 ? 0 : series_head(b);
    int32_t i = find_key(b, value, from_first ? 0 : uint32_t(head));
    if (i < 0) return 0;
    memory::series_buffer* s = series_buffer_of(b);
    cell* at = s->cells() + i;
    std::memmove(at, at + 1, size_t(s->cells_tail() - (at + 1)) * sizeof(cell));
    s->tail -= 16;
    // The head itself is not adjusted. With head 2, removing index 2 gives 1 and removing index 3
    // gives 0.
    return i <= series_head(b) ? 1 : 0;
}

cell* select_word(cell* b, const cell* word, bool strict) {
    uint32_t wanted = strict ? word_symbol(word) : symbol::resolve(word_symbol(word));
    memory::series_buffer* s = series_buffer_of(b);
    int32_t head = series_head(b) < 0 ? 0 : series_head(b);
    int32_t len = int32_t(s->length());
    for (int32_t i = head; i < len; i++) {
        const cell* c = s->cells() + i;
        uint32_t t = type_of(c);
        // Relies on the four word types having adjacent codes.
        if (t < TYPE_WORD || t > TYPE_GET_WORD) continue;
        if ((strict ? word_symbol(c) : symbol::resolve(word_symbol(c))) != wanted) continue;
        // Cells are tested one by one, not in key and value pairs: in [a b b 1], selecting b
        // returns the second b.
        return i + 1 < len ? s->cells() + i + 1 : nullptr;
    }
    return nullptr;
}

namespace {

bool cloned_nested(uint32_t t, bool any_block) {
    if (t == TYPE_BLOCK) return true;
    return any_block && (t == TYPE_PAREN || (t >= TYPE_PATH && t <= TYPE_GET_PATH));
}

// Fills dst with a copy of src's cells from its head. The copy's cells are
// re-read through its node after each nested copy, as after any allocation.
void clone_into(const cell* src, cell* dst, bool deep, bool any_block) {
    int32_t n = zs_length(src);
    if (n < 0) n = 0;
    node nd = memory::alloc_cells(n == 0 ? 1 : n);
    memory::series_buffer* out = memory::buffer(nd);
    // Nested blocks still share their nodes with the source here; the deep pass below replaces
    // them.
    std::memcpy(out->data(), series_buffer_of(src)->cells() + series_head(src), size_t(n) * 16);
    out->tail = uint32_t(n) * 16;
    *dst = cell{(src->header & ~FLAG_NEW_LINE), 0, nd, 0};
    if (!deep) return;

    // The list holds only the blocks now being copied, from the outermost inwards. A block met
    // twice side by side is copied twice; only one nested in itself raises the error.
    mold::cycle_push(series_node(src));
    for (int32_t i = 0; i < n; i++) {
        cell* c = memory::buffer(nd)->cells() + i;
        if (!cloned_nested(type_of(c), any_block)) continue;
        if (mold::cycle_find(series_node(c))) {
            mold::cycle_reset();
            fire(err::internal_no_cycle);
        }
        cell nested;
        cell source = *c;
        // Recursion uses native stack for each level of nesting. No root reaches the nested copy
        // yet, which works because allocations never collect.
        clone_into(&source, &nested, deep, any_block);
        c = memory::buffer(nd)->cells() + i;
        nested.header = source.header;  // the source cell's header, new-line flag included
        *c = nested;
    }
    mold::cycle_pop();
}

}  // namespace

cell* clone(const cell* b, bool deep, bool any_block) {
    cell* c = stack::push_star();
    c->header = TYPE_UNSET;
    cell result;
    clone_into(b, &result, deep, any_block);
    *c = result;
    return c;
}

}  // namespace block
}  // namespace zef
