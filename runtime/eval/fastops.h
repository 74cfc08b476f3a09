// Arithmetic, comparison, picking and navigation with the common cases done
// inline (two integers, two floats, a block) and every other case handed to
// the generic action under a native frame named by the operator's word, so
// that errors and traces name the right function. The interpreter's infix
// calls and the C++ library use them.
#pragma once

#include <cstdint>

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/integer.h"

namespace zef::fastops {

// Arithmetic codes: the shared math codes under the names the fast paths
// use (divide is not taken here, and remainder only on two integers that
// cannot fail).
enum arith_code : int { ARITH_ADD = OP_ADD, ARITH_SUB = OP_SUB, ARITH_MUL = OP_MUL, ARITH_REM = OP_REM,
                        ARITH_OR = OP_OR, ARITH_AND = OP_AND, ARITH_XOR = OP_XOR };
// Comparison codes: =, <>, ==, <, <=, >, >=.
enum compare_code : int { CMP_EQ = 0, CMP_NE = 1, CMP_STRICT = 2, CMP_LT = 3, CMP_LE = 4,
                          CMP_GT = 5, CMP_GE = 6 };
enum nav_code : int { NAV_LENGTH = 1, NAV_INDEX = 2, NAV_HEAD_Q = 3, NAV_TAIL_Q = 4, NAV_NEXT = 5,
                      NAV_BACK = 6, NAV_HEAD = 7, NAV_TAIL = 8 };

inline cell logic_cell(bool b) { return cell{TYPE_LOGIC, b ? 1u : 0u, 0, 0}; }

// Two integers compared by the code (== is =).
inline bool int_compare(int code, int32_t a, int32_t b) {
    switch (code) {
        case CMP_EQ: case CMP_STRICT: return a == b;
        case CMP_NE: return a != b;
        case CMP_LT: return a < b;
        case CMP_LE: return a <= b;
        case CMP_GT: return a > b;
        case CMP_GE: return a >= b;
        default: unreachable_switch();
    }
}

// The fast paths: true when they took the operands and wrote `out`.
inline bool arith_fast(int code, const cell* left, const cell* right, cell* out) {
    uint32_t tl = type_of(left), tr = type_of(right);
    if (tl == TYPE_INTEGER && tr == TYPE_INTEGER) {
        int32_t a = cell_ops::get_int(left), b = cell_ops::get_int(right);
        if (code == ARITH_REM) {
            // A zero divisor and the one overflow are the action's errors.
            if (b == 0 || (b == -1 && a == INT32_MIN)) return false;
            *out = integer_cell(a % b);
            return true;
        }
        *out = integer::fast_arith(code, a, b);
        return true;
    }
    if (tl == TYPE_FLOAT && tr == TYPE_FLOAT && code <= ARITH_MUL) {
        double a = float_::get(left), b = float_::get(right);
        float_::set(out, code == ARITH_ADD ? a + b : code == ARITH_SUB ? a - b : a * b);
        return true;
    }
    return false;
}

// The general paths, under a native frame named by the word.
cell* arith_general(int code, const cell* word, const cell* left, const cell* right);
bool compare_general(int code, const cell* word, const cell* left, const cell* right);

inline cell* arith_cells(int code, const cell* word, const cell* left, const cell* right) {
    cell r;
    if (arith_fast(code, left, right, &r)) return stack::push(&r);
    return arith_general(code, word, left, right);
}
inline cell* arith_cell_int(int code, const cell* word, const cell* left, int32_t right) {
    cell r = integer_cell(right);
    return arith_cells(code, word, left, &r);
}
// The left operand is the last pushed cell; the result replaces it.
cell* arith_top(int code, const cell* word, const cell* right);

inline bool compare_truth(int code, const cell* word, const cell* left, const cell* right) {
    if (type_of(left) == TYPE_INTEGER && type_of(right) == TYPE_INTEGER)
        return int_compare(code, cell_ops::get_int(left), cell_ops::get_int(right));
    return compare_general(code, word, left, right);
}
inline cell* compare_cells(int code, const cell* word, const cell* left, const cell* right) {
    cell r = logic_cell(compare_truth(code, word, left, right));
    return stack::push(&r);
}
inline cell* compare_cell_int(int code, const cell* word, const cell* left, int32_t right) {
    cell r = integer_cell(right);
    return compare_cells(code, word, left, &r);
}
cell* compare_top(int code, const cell* word, const cell* right);
inline cell* compare_top_int(int code, const cell* word, int32_t right) {
    cell r = integer_cell(right);
    return compare_top(code, word, &r);
}
// 1 when the comparison's truth differs from the expected flag, else 0; the
// stack is unchanged.
inline int compare_cells_jump(int code, const cell* word, const cell* left, const cell* right,
                              bool expected) {
    return compare_truth(code, word, left, right) != expected;
}
inline int compare_cell_int_jump(int code, const cell* word, const cell* left, int32_t right,
                                 bool expected) {
    cell r = integer_cell(right);
    return compare_cells_jump(code, word, left, &r, expected);
}
// The truth, also stored as a logic! in the result slot; the top unchanged.
int compare_cells_raw(int code, const cell* word, const cell* left, const cell* right);

// Pushes the element at the 1-based index of a block (none outside it), or
// what eval-path selects from any other value; returns the pushed cell.
cell* pick_by_index(const cell* value, int32_t index, const cell* word);
// Pushes the result of the navigation action for the code.
cell* series_navigate(const cell* value, int code, const cell* word);

}  // namespace zef::fastops
