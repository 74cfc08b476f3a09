// The cells of a block as values, through their datatypes' actions: copies
// chosen by datatype, the source form of the cells, and the comparison of
// two blocks cell by cell.
#include "runtime/datatypes/series/block.h"

#include "runtime/base/value.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/mold.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/text/string.h"

namespace zef::block {

namespace {

// Works on a block's cells in three ways, leaving the work on each value to its datatype's own
// action. One routine replaces chosen cells in place with copies, one appends the cells' source
// form to a buffer, and one orders two blocks by their first differing cell. Molding and comparing
// push the block nodes on mold's shared cycle stack while they visit the cells, and pop them
// before returning.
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
    if (type_of(kind) != TYPE_TYPESET) return t == datatype_id(kind);
    return typeset_has(kind, t);
}

}  // namespace

// Visits every step-th cell of [first, end) and overwrites it with its copy if its type both
// matches kind, a datatype or typeset, and is listed above. A deep copy hands kind on, so the same
// choice applies to nested values.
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

// Returns what is left of part, the character budget, which ends the loop only when arg is given.
int32_t mold_cells(cell* b, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
                   int32_t indent) {
    node nd = series_node(b);
    mold::cycle_push(nd);
    bool broken = false;
    int32_t head = series_head(b) < 0 ? 0 : series_head(b);
    // The length and cells are read through the node on each pass, so no buffer pointer is held
    // across a mold action.
    for (uint32_t i = uint32_t(head); i < memory::buffer(nd)->length(); i++) {
        if (stack::given(arg) && part <= 0) break;
        cell* c = memory::buffer(nd)->cells() + i;
        bool first = i == uint32_t(head);
        if (!flat && cell_ops::new_line_q(c)) {
            // Only a line break before the first cell deepens the indent, and it alone earns the
            // closing line break below.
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

// Relies on the word types having contiguous ids.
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
    // A block already being compared further out is not entered again, which ends the recursion on
    // cyclic blocks.
    if (mold::cycle_find(series_node(b1))) return mold::cycle_find(series_node(b2)) ? 0 : -1;

    int32_t count1 = zs_length(b1);
    int32_t count2 = zs_length(b2);
    if (count1 < 0) count1 = 0;
    if (count2 < 0) count2 = 0;
    // Ordering operations go on, since an earlier cell may decide.
    if (count1 != count2 && equality_op_q(op)) return 1;

    mold::cycle_push(series_node(b1));
    mold::cycle_push(series_node(b2));
    int r = 0;
    int32_t n = count1 < count2 ? count1 : count2;
    for (int32_t i = 0; i < n && r == 0; i++) {
        cell a = *zs_abs_at(b1, uint32_t(series_head(b1) + i));
        cell c = *zs_abs_at(b2, uint32_t(series_head(b2) + i));
        uint32_t ta = type_of(&a), tc = type_of(&c);
        // Integer 1 and float 1.0 are compared by value; unrelated types rank by type id.
        if (ta == tc || (any_word_q(ta) && any_word_q(tc)) || (number_q(ta) && number_q(tc))) {
            r = actions::compare_order(&a, &c, op);
        } else {
            r = ta < tc ? -1 : 1;
        }
    }
    mold::cycle_drop(2);
    if (r != 0) return r;
    // With a common prefix the shorter block sorts first: [1 2] against [1 2 3] gives -1.
    return count1 < count2 ? -1 : count1 > count2 ? 1 : 0;
}

}  // namespace zef::block
