/*
 * Converts other values to a character and runs comparison and arithmetic on the code point as a
 * plain 32-bit integer. Making goes through code_point_of, which only extracts a number or refuses
 * the type, and then make, which holds the range check for every source type. The arithmetic
 * actions all lead to do_math, which reads its operands from the stack and writes the result over
 * the left one.
 */
#include "runtime/datatypes/numbers/char.h"

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"

namespace zef::char_ {

namespace {

inline cell* set(cell* c, uint32_t cp) {
    *c = cell{TYPE_CHAR, 0, cp, 0};
    return c;
}

[[noreturn]] void fire_bad_to(cell* spec) {
    cell t = numbers::datatype_cell(TYPE_CHAR);
    fire(err::script_bad_to_arg, &t, spec);
}

// The result is 64 bits wide and signed so that a negative integer or the -1 for an unusable float
// reaches make unchanged and is refused there, with the original spec in the error.
int64_t code_point_of(cell* spec) {
    switch (type_of(spec)) {
        case TYPE_CHAR: case TYPE_INTEGER: return integer_value(spec);
        case TYPE_FLOAT: case TYPE_PERCENT: {
            double d = float_::get(spec);
            // Out of range either way: let the range check refuse it.
            if (!(d > -2147483649.0 && d < 2147483648.0)) return -1;
            return int64_t(d);
        }
        case TYPE_BINARY: {
            uint32_t count;
            const uint8_t* p = numbers::bytes_from_index(spec, &count);
            // An empty binary has no first byte to decode; it is a bad argument, not invalid
            // UTF-8.
            if (count == 0) fire_bad_to(spec);
            int32_t cp = unicode::utf8_decode_checked(p, count);
            if (cp < 0) fire(err::access_invalid_utf8, spec);
            return cp;
        }
        case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_TAG: case TYPE_EMAIL:
        case TYPE_REF: {
            memory::series_buffer* b = series_buffer_of(spec);
            uint32_t head = uint32_t(series_head(spec));
            // Only the character at the series' own index counts, so a string positioned at its
            // tail is refused like an empty one.
            if (head >= b->length()) fire_bad_to(spec);
            return string::char_at(b, head);
        }
        default: fire_bad_to(spec);
    }
}

cell* make(cell*, cell* spec, int) {
    int64_t cp = code_point_of(spec);
    // 0xD800 to 0xDFFF are the UTF-16 surrogates, which stand for no character by themselves.
    if (cp < 0 || cp > MAX_CODE_POINT || (cp >= 0xD800 && cp <= 0xDFFF))
        fire(err::script_out_of_range, spec);
    return set(stack::arguments(), uint32_t(cp));
}

int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    string::append_char(buffer, char_value(value));
    return part - 1;
}

// #"x" with the character escaped as strings escape it.
int32_t mold(cell* value, cell* buffer, bool, bool all, bool, cell*, int32_t part, int32_t) {
    memory::series_buffer* b = series_buffer_of(buffer);
    uint32_t before = b->length();
    b = string::append_char(b, '#');
    b = string::append_char(b, '"');
    b = string::escape_char(b, char_value(value), all);
    b = string::append_char(b, '"');
    // Escaping can yield several characters, so the length written is measured from the buffer's
    // growth instead of assumed.
    return part - int32_t(b->length() - before);
}

int compare(cell* value, cell* other, int op) {
    uint32_t ot = type_of(other);
    // This test must come first: the strict comparisons call #"a" and 97 different, while the
    // loose ones below find them equal.
    if ((op == COMP_STRICT_EQUAL || op == COMP_FIND_KEY) && ot != TYPE_CHAR) return 1;
    if (ot != TYPE_CHAR && ot != TYPE_INTEGER) return COMPARE_NOT_COMPARABLE;
    int32_t a = integer_value(value), b = integer_value(other);
    // Comparing twice gives -1, 0 or 1 without a subtraction that could overflow on an integer!
    // far from zero.
    return (a > b) - (a < b);
}

cell* add() { return do_math(OP_ADD); }
cell* subtract() { return do_math(OP_SUB); }
cell* multiply() { return do_math(OP_MUL); }
cell* divide() { return do_math(OP_DIV); }
cell* remainder() { return do_math(OP_REM); }
cell* or_t() { return do_math(OP_OR); }
cell* and_t() { return do_math(OP_AND); }
cell* xor_t() { return do_math(OP_XOR); }

}  // namespace

// A divide passes no result cell, so that the quotient truncates instead of
// turning into a float!.
cell* do_math(int op) {
    cell* left = stack::arg(0);
    cell* right = stack::arg(1);
    int32_t b;
    switch (type_of(right)) {
        case TYPE_CHAR: case TYPE_INTEGER: b = integer_value(right); break;
        case TYPE_FLOAT: {
            double d = float_::get(right);
            // A float operand loses its fraction before the operation, so #"a" + 1.9 is 97 + 1, or
            // #"b". The bounds allow what truncates into 32 bits and refuse NaN.
            if (!(d > -2147483649.0 && d < 2147483648.0)) fire(err::math_overflow);
            b = int32_t(d);
            break;
        }
        case TYPE_VECTOR: return numbers::exchanged_math(TYPE_VECTOR, op, TYPE_CHAR);
        default: {
            cell t = numbers::datatype_cell(type_of(right));
            fire(err::script_invalid_type, &t);
        }
    }
    cell scratch{TYPE_INTEGER, 0, 0, 0};
    int32_t r = integer::arith(integer_value(left), b, op, op == OP_DIV ? nullptr : &scratch);
    // Scratch starts as integer!, so another type here means that the core's result left the
    // integers. For a divide scratch is not passed, and only the range of r decides.
    if (type_of(&scratch) != TYPE_INTEGER || r < 0 || uint32_t(r) > MAX_CODE_POINT)
        fire(err::math_overflow);
    set_char_value(left, uint32_t(r));
    return left;
}

void register_type() {
    datatype::register_type(TYPE_CHAR, TYPE_INTEGER, "char!", {
        .make = make,
        .to = make,
        .form = form,
        .mold = mold,
        .compare = compare,
        .add = add,
        .divide = divide,
        .multiply = multiply,
        .negate = nullptr,
        .power = nullptr,
        .remainder = remainder,
        .round = nullptr,
        .subtract = subtract,
        .and_t = and_t,
        .complement = nullptr,
        .or_t = or_t,
        .xor_t = xor_t,
    });
}

}  // namespace zef::char_
