/*
 * Gives 32-bit integers their arithmetic, comparison, rounding, conversion and text output, and
 * supplies helpers for a number that stands left of another datatype. The binary actions meet in
 * do_math, which chooses by the right operand's type: integers and characters are computed by
 * arith, floating types go to float_, and compound types get the operands exchanged before their
 * own action runs. Operands travel in the frame's first two argument cells rather than as
 * parameters, and do_math writes an integer result over the left one, so the order of reading and
 * exchanging cells matters. register_type hands the actions to the datatype table.
 */
#include "runtime/datatypes/numbers/integer.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/codecs/random.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/core/stack_report.h"
#include "runtime/core/text_codecs.h"
#include "runtime/core/text_scan.h"
#include "runtime/datatypes/numbers/date.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/money.h"
#include "runtime/datatypes/text/string.h"

namespace zef {

namespace numbers {

uint32_t action_of(int op) {
    switch (op) {
        case OP_ADD: return ACT_ADD;
        case OP_SUB: return ACT_SUBTRACT;
        case OP_MUL: return ACT_MULTIPLY;
        case OP_DIV: return ACT_DIVIDE;
        case OP_REM: return ACT_REMAINDER;
        case OP_OR: return ACT_OR_T;
        case OP_AND: return ACT_AND_T;
        case OP_XOR: return ACT_XOR_T;
        default: unreachable_switch();
    }
}

cell datatype_cell(uint32_t type) {
    cell t;
    datatype::make_at(&t, type);
    return t;
}

cell* typed_math(uint32_t type, int op) {
    auto fn = datatype::implementation<action_sig::direct>(type, action_of(op));
    // The action found takes no parameters and reads its operands from the frame, so they must
    // already stand in the order it expects. fire does not return, so a missing action never
    // reaches the call below.
    if (!fn) {
        cell t = datatype_cell(type);
        fire(err::script_invalid_type, &t);
    }
    return fn();
}

void exchange() { std::swap(*stack::arg(0), *stack::arg(1)); }

// The operation's word names the error; an operation without a kept word
// is named by the call that is running.
void fire_not_related(uint32_t action, uint32_t type) {
    cell word;
    switch (action) {
        case ACT_ADD: word = *words::global(words::W_ADD); break;
        case ACT_SUBTRACT: word = *words::global(words::W_SUBTRACT); break;
        case ACT_MULTIPLY: word = *words::global(words::W_MULTIPLY); break;
        case ACT_DIVIDE: word = *words::global(words::W_DIVIDE); break;
        default: stack::caller_name(&word); break;
    }
    cell t = datatype_cell(type);
    fire(err::script_not_related, &word, &t);
}

void fire_cannot_use(uint32_t type) {
    cell name;
    stack::caller_name(&name);
    cell t = datatype_cell(type);
    fire(err::script_cannot_use, &name, &t);
}

cell* exchanged_math(uint32_t type, int op, uint32_t number_type) {
    // These operations do not commute, so exchanging would change the answer: 10 - v would come
    // out as v - 10. The check has to come before the cells are swapped.
    if (op == OP_SUB || op == OP_DIV || op == OP_REM) fire_not_related(action_of(op), number_type);
    exchange();
    return typed_math(type, op);
}

const uint8_t* bytes_from_index(const cell* binary, uint32_t* count) {
    memory::series_buffer* b = series_buffer_of(binary);
    uint32_t length = b->length();
    // An index can lie past the tail, so it is clamped: with length 3 and head 5 the count is 0
    // and the pointer is the tail, never beyond it.
    uint32_t head = uint32_t(series_head(binary));
    *count = head < length ? length - head : 0;
    return b->head_ptr() + (head < length ? head : length);
}

// The whole text is appended whatever the limit is. The answer may go negative, as with a limit of
// 3 and a text of 5 characters, which gives -2.
int32_t append_ascii(cell* out, const char* text, int32_t part) {
    uint32_t n = uint32_t(std::strlen(text));
    string::append_bytes(series_buffer_of(out), reinterpret_cast<const uint8_t*>(text), n);
    return part - int32_t(n);
}

int compare_with_money(cell* number, cell* money, int op) {
    auto fn = datatype::implementation<action_sig::compare>(TYPE_MONEY, ACT_COMPARE);
    if (!fn) return COMPARE_NOT_COMPARABLE;
    // Money is passed first, so the sign of the answer is turned round for the number's side. The
    // not-comparable code is a marker and not an order, so it must pass through without negation.
    int r = fn(money, number, op);
    return r == COMPARE_NOT_COMPARABLE ? r : -r;
}

}  // namespace numbers

namespace integer {

namespace {

// Holds the longest text, a sign and ten digits, plus the closing NUL: 12 bytes.
char text_buffer[12];

inline cell* set(cell* c, int32_t n) {
    *c = integer_cell(n);
    return c;
}

// The result cell becomes the float! of a result that left the range.
int32_t overflow_to_float(cell* c, double d) {
    // Assigning the whole header drops the old type together with its flags. The 0 answered is
    // only a filler, as the real result is in the cell.
    c->header = TYPE_FLOAT;
    cell_ops::set_double(c, d);
    return 0;
}

[[noreturn]] void fire_bad_to(cell* spec) {
    cell t = numbers::datatype_cell(TYPE_INTEGER);
    fire(err::script_bad_to_arg, &t, spec);
}

// An issue's name read as up to 8 hexadecimal digits of either case, each
// character taken in its low 7 bits; the 32 bits wrap (#FFFFFFFF is -1).
cell* from_issue(cell* spec) {
    const cell* name = symbol::at(word_symbol(spec));
    const uint8_t* p = symbol::name_bytes(name);
    const uint8_t* end = p + symbol::name_length(name);
    uint32_t n = 0;
    // The count starts at 1, so a ninth character raises the error even when it is a valid digit.
    // Each digit shifts the earlier ones up by four bits: 1F gives 1, then 1 * 16 + 15 = 31. An
    // empty name would give 0.
    for (int count = 1; p < end; count++) {
        int32_t cp;
        p = unicode::fast_decode_utf8_char(p, end, cp);
        uint32_t c = uint32_t(cp) & 0x7F;
        uint32_t digit = c >= '0' && c <= '9'   ? c - '0'
                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                : 16;
        if (count > 8 || digit == 16) fire(err::script_invalid_data, spec);
        n = n << 4 | digit;
    }
    return box(int32_t(n));
}

cell* to(cell*, cell* spec, int) {
    switch (type_of(spec)) {
        case TYPE_INTEGER: return stack::set_last(spec);
        case TYPE_CHAR: return box(integer_value(spec));
        case TYPE_FLOAT: case TYPE_PERCENT: {
            // The range is tested first because converting a double that does not fit an int32 is
            // undefined in C++. The conversion then drops the fraction, so 2.9 gives 2.
            if (float_out_of_range_q(spec)) {
                cell t = numbers::datatype_cell(TYPE_INTEGER);
                fire(err::script_type_limit, &t);
            }
            return box(int32_t(cell_ops::get_double(spec)));
        }
        case TYPE_TIME: {
            double d = cell_ops::get_double(spec) + 0.5;
            // Both limits are exclusive because the conversion truncates: 2147483647.9 still fits.
            // The test is written negated so that NaN, which fails every ordering, is refused as
            // well.
            if (!(d > -2147483649.0 && d < 2147483648.0)) {
                cell t = numbers::datatype_cell(TYPE_INTEGER);
                fire(err::script_type_limit, &t);
            }
            return box(int32_t(d));
        }
        case TYPE_MONEY: return box(money::to_integer(spec));
        case TYPE_DATE: return box(date::to_epoch_seconds(spec));
        case TYPE_ISSUE: return from_issue(spec);
        case TYPE_BINARY: {
            uint32_t count;
            const uint8_t* p = numbers::bytes_from_index(spec, &count);
            uint32_t n = 0;
            // The first four bytes are read with the most significant first, and later ones are
            // ignored. Shorter input is not padded: the bytes 01 02 give 1 * 256 + 2 = 258, and an
            // empty binary gives 0.
            for (uint32_t i = 0; i < count && i < 4; i++) n = n << 8 | p[i];
            return box(int32_t(n));
        }
        default: break;
    }
    if (!string::family_q(type_of(spec))) fire_bad_to(spec);
    int32_t error = 0;
    int32_t length = string::zs_length(spec);
    int32_t n = text_scan::scan_integer(string::zs_head(spec), length,
                                        series_buffer_of(spec)->unit(), &error);
    // Empty text is refused by its own test, independent of what the scanner reports.
    if (error != 0 || length == 0) fire_bad_to(spec);
    return box(n);
}

cell* make(cell* proto, cell* spec, int type) {
    // Logic values are taken here because the conversion below has no case for them.
    if (type_of(spec) == TYPE_LOGIC) return box(logic_value(spec) == 1 ? 1 : 0);
    return to(proto, spec, type);
}

int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    return numbers::append_ascii(buffer, to_text(integer_value(value)), part);
}

int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

// Comparing instead of subtracting avoids overflow: -2147483648 - 1 does not fit, while this
// answers -1.
int three_way(int32_t a, int32_t b) { return (a > b) - (a < b); }

int compare(cell* value, cell* other, int op) {
    uint32_t ot = type_of(other);
    // For these two operations a different datatype already means unequal, so any nonzero answer
    // would do, and 1 is given without looking at the values.
    if ((op == COMP_STRICT_EQUAL || op == COMP_FIND_KEY) && ot != TYPE_INTEGER) return 1;
    switch (ot) {
        case TYPE_INTEGER: case TYPE_CHAR: return three_way(integer_value(value), integer_value(other));
        case TYPE_MONEY: return numbers::compare_with_money(value, other, op);
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: {
            // float!'s comparison on the integer's double, the cell still
            // an integer! so that the datatype tests see the difference.
            cell as_double = *value;
            cell_ops::set_double(&as_double, double(integer_value(value)));
            return float_::compare(&as_double, other, op);
        }
        default: return COMPARE_NOT_COMPARABLE;
    }
}

cell* absolute() {
    cell* v = stack::arg(0);
    set_integer_value(v, absolute_value(integer_value(v)));
    return v;
}

cell* negate(cell* v) {
    int32_t n = integer_value(v);
    if (n == INT32_MIN) fire(err::math_overflow);
    set_integer_value(v, -n);
    return v;
}

cell* complement(cell* v) {
    set_integer_value(v, ~integer_value(v));
    return v;
}

// char! shares this entry: only the value word changes.
cell* random(cell* value, bool seed, bool secure, bool) {
    if (seed) {
        // The seed is read before the cell is overwritten with unset.
        random_generator::seed(integer_value(value));
        *value = UNSET_CELL;
        return value;
    }
    set_integer_value(value, random_generator::int_between(secure, integer_value(value)));
    return value;
}

// Testing the low bit works for negative numbers too, where a remainder would be -1 for -3.
bool even_q(cell* v) { return (integer_value(v) & 1) == 0; }
bool odd_q(cell* v) { return (integer_value(v) & 1) != 0; }

// The action table needs functions without parameters, so each of these only binds an operation
// code; the operands stay in the frame.
cell* add() { return do_math(OP_ADD); }
cell* subtract() { return do_math(OP_SUB); }
cell* multiply() { return do_math(OP_MUL); }
cell* divide() { return do_math(OP_DIV); }
cell* remainder() { return do_math(OP_REM); }
cell* or_t() { return do_math(OP_OR); }
cell* and_t() { return do_math(OP_AND); }
cell* xor_t() { return do_math(OP_XOR); }

cell* power() {
    cell* base = stack::arg(0);
    cell* exponent = stack::arg(1);
    uint32_t et = type_of(exponent);
    if (et != TYPE_INTEGER && et != TYPE_FLOAT) runtime::fire_expect_arg(exponent, 1);
    // A negative exponent skips the integer path because its result is usually a fraction: 2 to
    // the power -1 is 0.5. When int_power reports overflow, control falls through to the float
    // path, with the base cell still unchanged.
    if (et == TYPE_INTEGER && integer_value(exponent) >= 0) {
        int32_t r;
        if (int_power(integer_value(base), integer_value(exponent), &r)) return set(base, r);
    }
    // float_::power reads its operands from the frame, so the base has to be a float there before
    // the call.
    float_::set(base, double(integer_value(base)));
    return float_::power();
}

// Rounding to a multiple of an integer step. `up` is the magnitude rounded
// away from zero; every branch that may return it checks it first, so a
// step that would leave the range raises math/overflow even where the value
// then rounds the other way.
cell* round(cell* value, cell* scale, bool even, bool down, bool half_down, bool floor,
            bool ceiling, bool half_ceiling) {
    if (scale && type_of(scale) == TYPE_MONEY) numbers::fire_not_related(ACT_ROUND, TYPE_MONEY);
    int32_t n = integer_value(value);
    if (n == INT32_MIN) return value;
    int64_t s = 1;
    if (scale) {
        if (type_of(scale) != TYPE_INTEGER) {
            float_::set(value, double(n));
            return float_::round(value, scale, even, down, half_down, floor, ceiling,
                                 half_ceiling);
        }
        int32_t sc = integer_value(scale);
        if (sc == INT32_MIN) fire(err::math_overflow);
        // Widening before the negation, and using 64 bits from here on, lets the sums below exceed
        // the int32 range without overflowing.
        s = sc < 0 ? -int64_t(sc) : sc;
    }
    // The zero test must come first, since it protects the remainder from a division by zero. An
    // exact multiple is already rounded.
    if (s == 0 || n % s == 0) return value;

    int64_t a = n < 0 ? -int64_t(n) : n;
    // r is the distance down to the nearest multiple in magnitude and d the distance up. For 7
    // with step 5, r is 2, d is 3 and up is 10, so plain rounding compares 2 with 3 and gives 5.
    int64_t r = a % s;
    int64_t d = s - r;
    int64_t up = a + d;
    int64_t sgn = n < 0 ? -1 : 1;
    auto checked_up = [&] {
        if (up > INT32_MAX) fire(err::math_overflow);
        return up;
    };
    auto toward = [&] { return (a - r) * sgn; };
    auto away = [&] { return checked_up() * sgn; };
    int64_t result;
    if (down) {
        result = toward();
    } else if (floor) {
        checked_up();
        // Floor moves a negative value away from zero and ceiling moves it toward zero: with step
        // 5, -7 gives -10 here and -5 in the ceiling branch.
        result = n > 0 ? a - r : -up;
    } else if (ceiling) {
        checked_up();
        result = n < 0 ? r - a : up;
    } else if (r < d) {
        result = toward();
    } else if (r > d) {
        // Reaching the branches after this one means r equals d, an exact tie, so the remaining
        // options decide only ties.
        result = away();
    } else if (even) {
        // The parity of the quotient picks the even multiple: with step 10, 25 has quotient 2 and
        // gives 20, while 35 has quotient 3 and gives 40.
        result = (a / s) % 2 == 0 ? toward() : away();
    } else if (half_down) {
        result = toward();
    } else if (half_ceiling) {
        checked_up();
        // Ties go toward positive infinity: with step 10, -25 gives -20 and 25 gives 30. Without
        // any option the last branch takes -25 to -30.
        result = n < 0 ? r - a : up;
    } else {
        result = away();
    }
    set_integer_value(value, int32_t(result));
    return value;
}

}  // namespace

// Overwrites the frame's argument slot, so an operand stored there must be read before the call,
// as the conversions do in the argument expression.
cell* box(int32_t n) { return set(stack::arguments(), n); }

cell* push(int32_t n) { return set(stack::push_star(), n); }

cell* make_at(cell* c, int32_t n) {
    cell_ops::set_type(c, TYPE_INTEGER);
    set_integer_value(c, n);
    return c;
}

cell* make_in(cell* block, int32_t n) { return set(cell_ops::append_slot(block), n); }

int32_t absolute_value(int32_t n) {
    // The most negative value has no positive counterpart in 32 bits, so negating it would
    // overflow.
    if (n == INT32_MIN) fire(err::math_overflow);
    return n < 0 ? -n : n;
}

const char* to_text(int32_t n) {
    // Handled apart because the negation below would overflow for this value.
    if (n == INT32_MIN) return "-2147483648";
    char* end = text_buffer + sizeof text_buffer - 1;
    char* p = end;
    *p = 0;
    uint32_t u = uint32_t(n < 0 ? -n : n);
    // Digits are written backwards from the end of the buffer, so the returned pointer is usually
    // not its start: -45 stores 5, then 4, then the sign. Testing at the bottom of the loop makes
    // 0 yield one digit.
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0) *--p = '-';
    return p;
}

bool float_out_of_range_q(const cell* c) {
    // Both bounds are exact as doubles and count as in range. A value such as 2147483647.5 is out,
    // although truncating it would fit.
    double d = cell_ops::get_double(c);
    // NaN fails both comparisons and lands here too.
    return !(d <= 2147483647.0 && d >= -2147483648.0);
}

// Add, subtract, multiply and the bitwise operations are the inline ones
// that the evaluator's infix operators take, so that the two agree.
int32_t arith(int32_t a, int32_t b, int op, cell* result) {
    int32_t r;
    switch (op) {
        case OP_ADD: case OP_SUB: case OP_MUL: case OP_OR: case OP_AND: case OP_XOR: {
            cell out = fast_arith(op, a, b);
            // The type of the returned cell is the overflow signal: 2147483647 + 1 comes back as
            // the float 2147483648.0 and replaces the result cell.
            if (type_of(&out) == TYPE_FLOAT)
                return overflow_to_float(result, cell_ops::get_double(&out));
            r = integer_value(&out);
            break;
        }
        case OP_REM:
            if (b == 0) fire(err::math_zero_divide);
            // The true remainder would be 0, but this operand pair is undefined for the C++
            // operator and traps on some processors, so it is raised as an error.
            if (a == INT32_MIN && b == -1) fire(err::math_overflow);
            r = a % b;
            break;
        case OP_DIV:
            if (b == 0) fire(err::math_zero_divide);
            if (a == INT32_MIN && b == -1) fire(err::math_overflow);
            // With a result cell 7 / 2 becomes the float 3.5; without one it falls through and
            // truncates to 3. An exact 6 / 2 stays the integer 3 either way.
            if (result && a % b != 0) return overflow_to_float(result, double(a) / double(b));
            r = a / b;
            break;
        default: unreachable_switch();
    }
    // Only the value word is written, so the cell keeps the type it came with; a character cell
    // passed here stays a character.
    if (result) result->data2 = uint32_t(r);
    return r;
}

cell* do_math(int op) {
    cell* left = stack::arg(0);
    cell* right = stack::arg(1);
    uint32_t rt = type_of(right);
    switch (rt) {
        case TYPE_INTEGER: case TYPE_CHAR:
            arith(integer_value(left), integer_value(right), op, left);
            return left;
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME:
            return float_::do_math(op);
        case TYPE_MONEY:
            return numbers::typed_math(TYPE_MONEY, op);
        case TYPE_VECTOR: case TYPE_TUPLE:
            return numbers::exchanged_math(rt, op, TYPE_INTEGER);
        case TYPE_PAIR: case TYPE_POINT2D: case TYPE_POINT3D:
            if (op == OP_DIV || op == OP_REM)
                numbers::fire_not_related(numbers::action_of(op), TYPE_INTEGER);
            numbers::exchange();
            // Subtraction is rewritten as adding the negated right operand, so the compound type
            // still computes with itself on the left: 10 - 3x4 becomes -3x-4 + 10, which is 7x6.
            // The negation works on the first cell, so it must follow the exchange.
            if (op == OP_SUB) {
                auto neg = datatype::implementation<action_sig::one>(rt, ACT_NEGATE);
                if (neg) neg(stack::arg(0));
                op = OP_ADD;
            }
            return numbers::typed_math(rt, op);
        case TYPE_DATE:
            // A date on the right accepts only addition, where the order of operands does not
            // matter.
            if (op != OP_ADD) numbers::fire_not_related(ACT_SUBTRACT, TYPE_INTEGER);
            numbers::exchange();
            return numbers::typed_math(TYPE_DATE, op);
        default: {
            cell t = numbers::datatype_cell(rt);
            fire(err::script_invalid_type, &t);
        }
    }
}

// Needs an exponent of zero or more, which power checks: shifting a negative one right settles at
// -1 and never reaches the loop's end. For 3 to the power 5, r becomes 3, the base goes 9 then 81,
// and r ends as 3 * 81 = 243.
bool int_power(int32_t base, int32_t exponent, int32_t* result) {
    int32_t r = 1;
    while (exponent != 0) {
        if (exponent & 1) {
            if (__builtin_mul_overflow(r, base, &r)) return false;
        }
        exponent >>= 1;
        int32_t square;
        // An overflowing square matters only if another round will use it. For 46341 to the power
        // 1 the square does not fit, but the exponent is already 0 and the result is right.
        if (__builtin_mul_overflow(base, base, &square) && exponent > 0) return false;
        base = square;
    }
    *result = r;
    return true;
}

void register_type() {
    // Entries are named by field, and C++ requires them in the order the table declares its
    // fields, so a new action has to be inserted at its proper place.
    datatype::register_type(TYPE_INTEGER, 0, "integer!", {
        .make = make,
        .random = random,
        .to = to,
        .form = form,
        .mold = mold,
        .compare = compare,
        .absolute = absolute,
        .add = add,
        .divide = divide,
        .multiply = multiply,
        .negate = negate,
        .power = power,
        .remainder = remainder,
        .round = round,
        .subtract = subtract,
        .even_q = even_q,
        .odd_q = odd_q,
        .and_t = and_t,
        .complement = complement,
        .or_t = or_t,
        .xor_t = xor_t,
    });
}

}  // namespace integer
}  // namespace zef
