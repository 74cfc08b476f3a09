/*
 * Builds, grows, searches, copies, molds and compares block cells, each of which names a buffer of
 * 16-byte cells by its node and a head index. A node stays put while its buffer may move, so code
 * that allocates or calls out to a datatype looks the buffer up again by node instead of keeping a
 * cell address. Cloning, molding and comparing descend into nested series and share mold's cycle
 * stack: each pushes the nodes it enters and takes them off before a normal return.
 */
#include "runtime/block.h"

#include <cstring>

#include "runtime/datatypes/string.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/stack.h"
#include "runtime/fire.h"
#include "runtime/mold.h"
#include "runtime/symbol.h"

namespace zef {

// Receives the block made by a call without a parent; the next such call overwrites it.
cell root_cell{TYPE_UNSET, 0, 0, 0};

namespace block {

void make_at(cell* c, int32_t n) {
    node nd = memory::alloc_cells(n < 0 ? 1 : (n == 0 ? 1 : n));
    // Only the type bits change here, so flags already in the header survive. make_at_alloc
    // replaces the whole header instead.
    c->header = (c->header & ~TYPE_MASK) | TYPE_BLOCK;
    c->data1 = 0;
    c->data2 = nd;
    c->data3 = 0;
}

void make_at_alloc(cell* c, int32_t n, bool fixed) {
    if (n < 1) n = 1;
    node nd = fixed ? memory::alloc_fixed(n, 16, 0) : memory::alloc_unset_cells(n);
    *c = cell{TYPE_BLOCK, 0, nd, 0};
}

cell* make_in(cell* parent, int32_t n) {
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
    // A stack slot may still carry the flags of an earlier value, and make_at would keep them, so
    // the header is cleared first.
    c->header = TYPE_UNSET;
    make_at(c, n);
    return c;
}

cell* append_copy(cell* b, const cell* value) {
    cell tmp = *value;  // the value may live in the buffer that grows
    return copy_cell(&tmp, cell_ops::append_slot(b));
}

void append_all(cell* dst, cell* src) {
    // The length is read once, before anything is appended, so a block appended to itself gains
    // its original cells and the loop ends. The source cell is addressed anew on each pass because
    // the append may have moved the buffer.
    int32_t n = zs_length(src);
    for (int32_t i = 0; i < n; i++) append_copy(dst, zs_abs_at(src, uint32_t(series_head(src) + i)));
}

void insert_cell(cell* b, const cell* value, bool advance, bool at_start) {
    // The value may lie in this very buffer, which can be reallocated and shifted below.
    cell tmp = *value;
    memory::series_buffer* s = series_buffer_of(b);
    // The sum is taken in 64 bits so that a tail near the 32-bit limit cannot wrap and pass for
    // free room.
    if (uint64_t(s->tail) + 16 > s->size) s = memory::expand_copy(s, (int64_t(s->used()) + 16) * 2);
    uint32_t index = at_start ? 0 : uint32_t(series_head(b));
    if (index > s->length()) index = s->length();
    cell* at = s->cells() + index;
    // Opens a gap of one cell. With 5 cells and index 3, cells 3 and 4 move up; at the tail
    // nothing moves.
    std::memmove(at + 1, at, size_t(s->cells_tail() - at) * sizeof(cell));
    *at = tmp;
    s->tail += 16;
    // Steps the head past the new cell, so a block whose head was within range still starts at the
    // same value as before.
    if (advance) b->data1++;
}

namespace {

// The datatype of the sought value, not that of the cells, picks the compare function. Returns an
// absolute index, or -1 when nothing matches or that datatype has no compare action.
int32_t find_key(cell* b, cell* value, uint32_t from) {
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
    // Tells whether the removed cell lay at or before the head: with the head at 2, removing index
    // 2 gives 1 and index 3 gives 0. A value that is not found gives 0 as well.
    return i <= series_head(b) ? 1 : 0;
}

cell* select_word(cell* b, const cell* word, bool strict) {
    // Unless strict, both symbols are reduced to their canonical ids, so case variants of a word
    // match.
    uint32_t wanted = strict ? word->data2 : symbol::resolve(word->data2);
    memory::series_buffer* s = series_buffer_of(b);
    int32_t head = series_head(b) < 0 ? 0 : series_head(b);
    int32_t len = int32_t(s->length());
    // Every cell is tried, not every second one, so a word in a value's place matches too: in [a b
    // b 2], selecting b gives the second b. The result points into the buffer and holds only until
    // that buffer moves.
    for (int32_t i = head; i < len; i++) {
        const cell* c = s->cells() + i;
        uint32_t t = type_of(c);
        if (t < TYPE_WORD || t > TYPE_GET_WORD) continue;
        if ((strict ? c->data2 : symbol::resolve(c->data2)) != wanted) continue;
        return i + 1 < len ? s->cells() + i + 1 : nullptr;
    }
    return nullptr;
}

namespace {

// Other series, such as strings, are not cloned at any depth: the copy's cells name the same nodes
// as the source's.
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
    // Copies cells from the head on, so the result starts at index 0 whatever the source's head
    // was.
    std::memcpy(out->data(), series_buffer_of(src)->cells() + series_head(src), size_t(n) * 16);
    out->tail = uint32_t(n) * 16;
    *dst = cell{(src->header & ~FLAG_NEW_LINE), 0, nd, 0};
    if (!deep) return;

    // Only the blocks being descended through are on the stack. A block that occurs twice side by
    // side is therefore cloned twice, while one that contains itself raises the error.
    mold::cycle_push(series_node(src));
    for (int32_t i = 0; i < n; i++) {
        cell* c = memory::buffer(nd)->cells() + i;
        if (!cloned_nested(type_of(c), any_block)) continue;
        if (mold::cycle_find(series_node(c))) {
            // The error leaves by exception and skips the pending pops, so the stack is emptied
            // first.
            mold::cycle_reset();
            fire(err::internal_no_cycle);
        }
        cell nested;
        cell source = *c;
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
    // Built in a local, because the cloning allocates; the stack slot stays unset! until the copy
    // is complete.
    clone_into(b, &result, deep, any_block);
    *c = result;
    return c;
}

namespace {

bool copied_by_type_q(uint32_t t) {
    switch (t) {
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_STRING: case TYPE_FILE: case TYPE_URL:
        case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH: case TYPE_GET_PATH:
        case TYPE_VECTOR: case TYPE_HASH: case TYPE_BINARY: case TYPE_TAG: case TYPE_EMAIL:
        case TYPE_REF: case TYPE_IMAGE: case TYPE_BITSET: case TYPE_OBJECT: case TYPE_ERROR:
        case TYPE_MAP:
            return true;
        default:
            return false;
    }
}

bool of_kind_q(uint32_t t, const cell* kind) {
    // The kind is either a typeset, tested by bit, or a cell whose word 1 is a single datatype id.
    if (type_of(kind) != TYPE_TYPESET) return t == kind->data1;
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(&kind->data1);
    return t < 96 && (bits[t >> 3] & (0x80u >> (t & 7))) != 0;
}

}  // namespace

// Replaces cells in place, visiting one in every `step`: a step of 2 starting at index 1 touches
// indexes 1, 3, 5. The kind is handed on only for a deep copy, to limit what is copied further
// down.
void copy_typed(cell* first, cell* end, int32_t step, bool deep, cell* kind) {
    for (cell* c = first; c < end; c += step) {
        uint32_t t = type_of(c);
        if (!of_kind_q(t, kind) || !copied_by_type_q(t)) continue;
        cell item = *c;
        cell copied{TYPE_NONE, 0, 0, 0};
        auto copy = actions::lookup_on_value<action_sig::copy>(&item, ACT_COPY);
        copy(&item, &copied, nullptr, deep, deep ? kind : nullptr);
        *c = copied;
    }
}

// Writes the values without the enclosing brackets. `part` is the number of characters still
// wanted; it drops with each one written, is returned to the caller, and ends the loop only when
// `arg` was given.
int32_t mold_cells(cell* b, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
                   int32_t indent) {
    node nd = series_node(b);
    mold::cycle_push(nd);
    bool broken = false;
    int32_t head = series_head(b) < 0 ? 0 : series_head(b);
    // The length is read again on each pass, since molding a value may run code that changes the
    // block.
    for (uint32_t i = uint32_t(head); i < memory::buffer(nd)->length(); i++) {
        if (stack::given(arg) && part <= 0) break;
        cell* c = memory::buffer(nd)->cells() + i;
        bool first = i == uint32_t(head);
        if (!flat && cell_ops::new_line_q(c)) {
            // Only a line break before the first value deepens the indent, and `broken` records
            // that so the end can undo it. At indent 0, a flagged `a` then a plain `b` gives a
            // newline, `a` at indent 1, a space, `b`, then a newline back at indent 0.
            if (!only && first) {
                indent++;
                broken = true;
            }
            if (!(only && first)) {
                string::append_char(buffer, '\n');
                part--;
            }
            part = mold::indent(buffer, indent, part);
        } else if (!first) {
            string::append_char(buffer, ' ');
            part--;
        }
        cell value = *c;
        part = actions::dispatch_mold(&value, buffer, false, all, flat, arg, part, indent);
    }
    mold::cycle_pop();
    if (broken) {
        indent--;
        string::append_char(buffer, '\n');
        part = mold::indent(buffer, indent, part - 1);
    }
    return part;
}

namespace {

bool any_word_q(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_ISSUE; }
bool number_q(uint32_t t) { return t == TYPE_INTEGER || t == TYPE_FLOAT || t == TYPE_PERCENT; }

bool equality_op_q(int op) {
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_FIND:
        case COMP_STRICT_EQUAL_WORD: case COMP_FIND_KEY:
            return true;
        default:
            return false;
    }
}

}  // namespace

int compare_cells(cell* b1, cell* b2, int op) {
    if (series_node(b1) == series_node(b2) && series_head(b1) == series_head(b2)) return 0;
    if (op == COMP_SAME) return -1;
    // The first block is already being compared further up, so going on would not end; the pair
    // counts as equal when the second is under comparison too.
    if (mold::cycle_find(series_node(b1))) return mold::cycle_find(series_node(b2)) ? 0 : -1;

    int32_t count1 = zs_length(b1);
    int32_t count2 = zs_length(b2);
    if (count1 < 0) count1 = 0;
    if (count2 < 0) count2 = 0;
    // Equality needs no look at the cells when lengths differ. Ordering goes on, and length
    // decides only after a common prefix: [1 2] sorts before [1 2 3], but [2] after [1 2 3].
    if (count1 != count2 && equality_op_q(op)) return 1;

    mold::cycle_push(series_node(b1));
    mold::cycle_push(series_node(b2));
    int r = 0;
    int32_t n = count1 < count2 ? count1 : count2;
    for (int32_t i = 0; i < n && r == 0; i++) {
        cell a = *zs_abs_at(b1, uint32_t(series_head(b1) + i));
        cell c = *zs_abs_at(b2, uint32_t(series_head(b2) + i));
        uint32_t ta = type_of(&a), tc = type_of(&c);
        // Words of different kinds, and numbers of different kinds, are compared by value; any
        // other mix of datatypes is ordered by type id.
        if (ta == tc || (any_word_q(ta) && any_word_q(tc)) || (number_q(ta) && number_q(tc))) {
            r = actions::compare_order(&a, &c, op);
        } else {
            r = ta < tc ? -1 : 1;
        }
    }
    // Takes off both nodes pushed above, also when the loop stopped early at a difference.
    mold::cycle_drop(2);
    if (r != 0) return r;
    return count1 < count2 ? -1 : count1 > count2 ? 1 : 0;
}

}  // namespace block
}  // namespace zef
