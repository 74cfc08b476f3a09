/*
 * Runs the operations that the inline paths decline: a native frame is opened, copies of the
 * operands are pushed, the generic action runs, and closing the frame leaves its result as the
 * caller's last pushed cell. A general comparison instead reads its truth out as a bool and drops
 * the frame, so no cell is left behind. The variants that work on the top cell build on both and
 * overwrite the left operand. Picking from and navigating a block need no frame; other values take
 * the framed route.
 */
#include "runtime/eval/fastops.h"

#include "runtime/base/actions.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/actions.h"

namespace zef::fastops {

namespace {

const int32_t NO_REFINEMENTS[1] = {-1};

actions::stack_entry arith_entry(int code) {
    switch (code) {
        case ARITH_ADD: return actions::add;
        case ARITH_SUB: return actions::subtract;
        case ARITH_MUL: return actions::multiply;
        case ARITH_REM: return actions::remainder;
        case ARITH_OR: return actions::or_t;
        case ARITH_AND: return actions::and_t;
        case ARITH_XOR: return actions::xor_t;
        default: unreachable_switch();
    }
}

// Opens the native frame of the general path with copies of the operands
// (they may lie at the top of the stack, where the frame's cells go).
void open_with(const cell* word, const cell* left, const cell* right) {
    cell l = *left;
    cell r = right ? *right : UNSET_CELL;
    stack::mark_native(word);
    stack::push(&l);
    if (right) stack::push(&r);
}

// The result of a general path replaces the left operand at the top.
cell* over_left(cell* result) {
    // The general path left its result one cell above the left operand, so it is copied out before
    // the pop and then written over that operand.
    cell r = *result;
    stack::pop(1);
    cell* left = stack::last_pushed();
    *left = r;
    return left;
}

}  // namespace

cell* arith_general(int code, const cell* word, const cell* left, const cell* right) {
    actions::stack_entry entry = arith_entry(code);
    open_with(word, left, right);
    entry(NO_REFINEMENTS);
    stack::unwind();
    return stack::last_pushed();
}

bool compare_general(int code, const cell* word, const cell* left, const cell* right) {
    // Rejected before a frame is opened; codes run from 0 to 6.
    if (code < CMP_EQ || code > CMP_GE) unreachable_switch();
    open_with(word, left, right);
    actions::compare_to_logic(code);
    // The truth must be read while the frame is still open, as it lies in the frame's first cell.
    bool truth = truthy(stack::arguments());
    stack::drop_frame();
    return truth;
}

cell* arith_top(int code, const cell* word, const cell* right) {
    cell* left = stack::last_pushed();
    cell r;
    if (arith_fast(code, left, right, &r)) {
        *left = r;
        return left;
    }
    return over_left(arith_general(code, word, left, right));
}

cell* compare_top(int code, const cell* word, const cell* right) {
    cell* left = stack::last_pushed();
    bool truth = compare_truth(code, word, left, right);
    *left = logic_cell(truth);
    return left;
}

int compare_cells_raw(int code, const cell* word, const cell* left, const cell* right) {
    // The comparison comes first: an operand may lie in the very slot that the truth then
    // overwrites.
    bool truth = compare_truth(code, word, left, right);
    logic::make_at(stack::arguments(), truth);
    return truth;
}

cell* pick_by_index(const cell* value, int32_t index, const cell* word) {
    if (type_of(value) == TYPE_BLOCK) {
        // The index counts from the block's head: with the head at offset 2 and three elements
        // left, index 1 reads offset 2, while 0 and 4 give none.
        if (index >= 1 && index <= block::zs_length(value))
            return stack::push(block::zs_abs_at(value, uint32_t(series_head(value) + index - 1)));
        return stack::push(&NONE_CELL);
    }
    cell i = integer_cell(index);
    open_with(word, value, &i);
    actions::eval_path(NO_REFINEMENTS);
    stack::unwind();
    return stack::last_pushed();
}

cell* series_navigate(const cell* value, int code, const cell* word) {
    // Chosen before the type test, so a bad code is caught for blocks too and the inner switch
    // needs no default.
    actions::stack_entry entry = nullptr;
    switch (code) {
        case NAV_LENGTH: entry = actions::length_q; break;
        case NAV_INDEX: entry = actions::index_q; break;
        case NAV_HEAD_Q: entry = actions::head_q; break;
        case NAV_TAIL_Q: entry = actions::tail_q; break;
        case NAV_NEXT: entry = actions::next; break;
        case NAV_BACK: entry = actions::back; break;
        case NAV_HEAD: entry = actions::head; break;
        case NAV_TAIL: entry = actions::tail; break;
        default: unreachable_switch();
    }
    if (type_of(value) == TYPE_BLOCK) {
        // Counted from the head, so a head past the tail makes it negative: with head 5 and n -2,
        // length gives 0, next stays put and tail moves to 3.
        int32_t n = block::zs_length(value);
        int32_t at = series_head(value);
        cell r = *value;
        switch (code) {
            case NAV_LENGTH: r = integer_cell(n < 0 ? 0 : n); break;
            case NAV_INDEX: r = integer_cell(at + 1); break;
            case NAV_HEAD_Q: r = logic_cell(at == 0); break;
            case NAV_TAIL_Q: r = logic_cell(n < 1); break;
            case NAV_NEXT: if (n >= 1) set_series_head(&r, uint32_t(at + 1)); break;
            case NAV_BACK: if (at > 0) set_series_head(&r, uint32_t(at - 1)); break;
            case NAV_HEAD: set_series_head(&r, 0); break;
            case NAV_TAIL: set_series_head(&r, uint32_t(at + n)); break;
        }
        return stack::push(&r);
    }
    open_with(word, value, nullptr);
    entry(NO_REFINEMENTS);
    stack::unwind();
    return stack::last_pushed();
}

}  // namespace zef::fastops
