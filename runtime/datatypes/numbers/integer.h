// integer!: 32-bit signed values in word 2. Addition, subtraction and
// multiplication that leave the range give the float! of the result, an
// inexact division gives a float!; negation, absolute value and division of
// the most negative value raise math/overflow.
#pragma once

#include <cstdint>

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"
#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "runtime/datatypes/numbers/float.h"

namespace zef::integer {

inline int32_t sign(int32_t n) { return (n > 0) - (n < 0); }

// The whole header is written (the new-line flag is dropped), except by
// make_at, which replaces only the type byte.
cell* box(int32_t n);
cell* push(int32_t n);
cell* make_at(cell* c, int32_t n);
cell* make_in(cell* block, int32_t n);

// -2147483648 raises math/overflow.
int32_t absolute_value(int32_t n);
// Decimal text in a static buffer that the next call overwrites.
const char* to_text(int32_t n);
// The double of a float! or percent! cell does not fit an int32 (or is not
// finite).
bool float_out_of_range_q(const cell* c);

// Add, subtract, multiply and the bitwise operations of two integers: the
// integer! result, or the float! of the operation done in doubles when add,
// subtract or multiply overflows. The evaluator's infix operators take it
// inline and the action below takes it too, so that the two agree.
inline cell fast_arith(int op, int32_t a, int32_t b) {
    int32_t r;
    cell out;
    switch (op) {
        case OP_ADD:
            if (__builtin_add_overflow(a, b, &r)) return *float_::set(&out, double(a) + double(b));
            return integer_cell(r);
        case OP_SUB:
            if (__builtin_sub_overflow(a, b, &r)) return *float_::set(&out, double(a) - double(b));
            return integer_cell(r);
        case OP_MUL:
            if (__builtin_mul_overflow(a, b, &r)) return *float_::set(&out, double(a) * double(b));
            return integer_cell(r);
        case OP_OR: return integer_cell(a | b);
        case OP_AND: return integer_cell(a & b);
        case OP_XOR: return integer_cell(a ^ b);
        default: unreachable_switch();
    }
}

// The shared core for integer!, char!, pair!, tuple! and vector!. With a
// result cell, an add, subtract or multiply overflow (and an inexact
// divide) turns the cell into the float! of the result computed in doubles
// and answers 0; otherwise the integer result goes into the cell's word 2.
// Without a result cell a divide truncates toward zero.
int32_t arith(int32_t a, int32_t b, int op, cell* result);

// The arithmetic actions of an integer! left operand over the frame's two
// arguments; the result is the result slot.
cell* do_math(int op);

// Exponentiation by squaring; false when a needed product overflows.
bool int_power(int32_t base, int32_t exponent, int32_t* result);

void register_type();

}  // namespace zef::integer

namespace zef::numbers {

// The action that implements a math operation code.
uint32_t action_of(int op);
// Runs the given datatype's action for the code on the frame's arguments;
// a datatype without it raises script/invalid-type naming the datatype.
cell* typed_math(uint32_t type, int op);
// Puts the right operand in the first cell and the left in the second, so
// that the compound datatype on the right computes with the number as its
// right operand.
void exchange();
// A number on the left of a vector! or tuple!: the compound value computes
// with the number as its right operand. A number minus, divided by or
// modulo such a value has no element-wise reading and raises not-related
// naming the number's datatype.
cell* exchanged_math(uint32_t type, int op, uint32_t number_type);
// script/not-related with the operation's word and the datatype.
[[noreturn]] void fire_not_related(uint32_t action, uint32_t type);
// script/cannot-use with the running call's name and the datatype.
[[noreturn]] void fire_cannot_use(uint32_t type);
// Compares a number with a money! through money!'s own comparison (which
// takes the number as its second value): the answer seen from the number.
int compare_with_money(cell* number, cell* money, int op);
// Appends a NUL-terminated ASCII text to an output string; returns the part
// limit minus its length, as form and mold do.
int32_t append_ascii(cell* out, const char* text, int32_t part);
// The bytes of a binary! from its index to its tail (none past the tail).
const uint8_t* bytes_from_index(const cell* binary, uint32_t* count);
// A datatype! cell for error arguments.
cell datatype_cell(uint32_t type);

}  // namespace zef::numbers
