// The in-place arithmetic and comparison of operators on numbers, shared by
// the expression evaluator (an operator whose right operand is a literal or
// a word's number) and the call path (a right operand evaluated in the
// operator's own frame).
#pragma once

#include <cstdint>

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"
#include "runtime/datatypes/objects/native.h"
#include "runtime/eval/fastops.h"
#include "runtime/eval/natives.h"

namespace zef::interpreter::infix {

// The code of an operator's function for the in-place paths, or -1: the
// value `fn` read as a value of the type given (its own, or an op!'s
// source type), whose action or native number names the operation.
// `arith` tells arithmetic from comparison.
inline int fast_code(uint32_t type, const cell* fn, bool& arith) {
    arith = true;
    if (type == TYPE_ACTION) {
        switch (native_entry(fn)) {
            case ACT_ADD: return fastops::ARITH_ADD;
            case ACT_SUBTRACT: return fastops::ARITH_SUB;
            case ACT_MULTIPLY: return fastops::ARITH_MUL;
            case ACT_REMAINDER: return fastops::ARITH_REM;
            case ACT_AND_T: return fastops::ARITH_AND;
            case ACT_OR_T: return fastops::ARITH_OR;
            case ACT_XOR_T: return fastops::ARITH_XOR;
            default: return -1;
        }
    }
    if (type == TYPE_NATIVE) {
        uint32_t index = native_entry(fn);
        if (index >= natives::INDEX_EQUAL_Q && index <= natives::INDEX_GREATER_OR_EQUAL_Q) {
            static constexpr int codes[] = {fastops::CMP_EQ, fastops::CMP_NE, fastops::CMP_STRICT,
                                            fastops::CMP_LT, fastops::CMP_GT, fastops::CMP_LE,
                                            fastops::CMP_GE};
            arith = false;
            return codes[index - natives::INDEX_EQUAL_Q];
        }
    }
    return -1;
}

// The same for an op! value, which is read as its source.
inline int operator_fast_code(const cell* opv, bool& arith) {
    return fast_code(op::source_type(opv), opv, arith);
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
