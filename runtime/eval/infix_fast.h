// The in-place arithmetic and comparison of operators on numbers, shared by
// the expression evaluator (an operator whose right operand is a literal or
// a word's number) and the call path (a right operand evaluated in the
// operator's own frame).
#pragma once

#include <cstdint>

#include "runtime/actions.h"
#include "runtime/cell.h"
#include "runtime/eval/fastops.h"
#include "runtime/eval/natives.h"

namespace zef::interpreter::infix {

// The code of an operator's function (its type and action or native index)
// for the in-place paths, or -1. `arith` tells arithmetic from comparison.
inline int fast_code(uint32_t type, uint32_t index, bool& arith) {
    arith = true;
    if (type == TYPE_ACTION) {
        switch (index) {
            case ACT_ADD: return fastops::ARITH_ADD;
            case ACT_SUBTRACT: return fastops::ARITH_SUB;
            case ACT_MULTIPLY: return fastops::ARITH_MUL;
            case ACT_AND_T: return fastops::ARITH_AND;
            case ACT_OR_T: return fastops::ARITH_OR;
            case ACT_XOR_T: return fastops::ARITH_XOR;
            default: return -1;
        }
    }
    if (type == TYPE_NATIVE && index >= natives::INDEX_EQUAL_Q &&
        index <= natives::INDEX_GREATER_OR_EQUAL_Q) {
        static constexpr int codes[] = {fastops::CMP_EQ, fastops::CMP_NE, fastops::CMP_STRICT,
                                        fastops::CMP_LT, fastops::CMP_GT, fastops::CMP_LE,
                                        fastops::CMP_GE};
        arith = false;
        return codes[index - natives::INDEX_EQUAL_Q];
    }
    return -1;
}

// The operator applied to two operands it can take in place: false leaves
// the general call to run (other types, a float comparison).
inline bool compute(int op, bool arith, const cell* left, const cell* right, cell* result) {
    if (arith) return fastops::arith_fast(op, left, right, result);
    if (type_of(left) != TYPE_INTEGER || type_of(right) != TYPE_INTEGER) return false;
    *result = fastops::logic_cell(
        fastops::int_compare(op, cell_ops::get_int(left), cell_ops::get_int(right)));
    return true;
}

}  // namespace zef::interpreter::infix
