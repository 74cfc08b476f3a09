// money! arithmetic, comparison and rounding. Every operation settles the
// sign cases first and then works on the exact magnitudes; nothing passes
// through a binary float, digits past the fifth decimal are truncated, and
// what does not fit in 17 integer digits (or truncates to nothing) raises
// script/type-limit rather than give a wrong amount.
#include <cmath>

#include "runtime/core/datatype.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/money.h"
#include "runtime/datatypes/numbers/money_internal.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/base/fire.h"
#include "runtime/core/stack.h"
#include "runtime/core/names/symbol.h"

namespace zef::money {

namespace {

constexpr magnitude PRODUCT_LIMIT = LIMIT * SCALE;  // 10^27: 17 integer digits at 10 decimals
// Two amounts whose significant digits add up to more than this cannot
// have a product that fits.
constexpr uint32_t PRODUCT_DIGITS = 28;

void set_amount(cell* c, magnitude m, bool negative) {
    set_magnitude(c, m);
    set_sign_bit(c, negative ? 1 : 0);
}

[[noreturn]] void fire_invalid_type(uint32_t type) {
    cell t = datatype::value(type);
    fire(err::script_invalid_type, &t);
}

// An operand of the dispatcher becomes an amount in its own cell: float!
// and percent! leniently, since arithmetic truncates anyway.
void to_amount(cell* c) {
    switch (type_of(c)) {
        case TYPE_MONEY: return;
        case TYPE_INTEGER: from_integer(c, integer_value(c)); return;
        case TYPE_FLOAT: case TYPE_PERCENT: from_float(c, cell_ops::get_double(c), false); return;
        default: fire_invalid_type(type_of(c));
    }
}

}  // namespace

magnitude magnitude_of(const cell* c) {
    const uint8_t* d = digits(c);
    magnitude m = 0;
    for (uint32_t i = 0; i < DIGIT_BYTES; i++) m = m * 100 + (d[i] >> 4) * 10 + (d[i] & 0x0F);
    return m;
}

void set_magnitude(cell* c, magnitude m) {
    uint8_t* d = digits(c);
    for (uint32_t i = DIGIT_BYTES; i-- > 0;) {
        uint32_t pair = uint32_t(m % 100);
        m /= 100;
        d[i] = uint8_t((pair / 10) << 4 | pair % 10);
    }
}

void fire_overflow() {
    cell t = datatype::value(TYPE_MONEY);
    fire(err::script_type_limit, &t);
}

uint32_t digit_count(const uint8_t* bytes) {
    for (uint32_t p = 1; p <= DIGITS; p++)
        if (get_digit(bytes, p)) return DIGITS + 1 - p;
    return 1;
}

bool same_currency_q(const cell* a, const cell* b, bool strict) {
    uint32_t ca = currency(a), cb = currency(b);
    return ca == cb || (!strict && (ca == 0 || cb == 0));
}

// --- The four operations -----------------------------------------------------

cell* add_values(cell* a, cell* b) {
    int sa = sign_q(a), sb = sign_q(b);
    if (sb == 0) return a;
    if (sa == 0) return b;
    if (sa > 0 && sb < 0) return subtract_values(a, absolute_value(b));
    if (sa < 0 && sb > 0) return subtract_values(b, absolute_value(a));
    magnitude sum = magnitude_of(a) + magnitude_of(b);
    if (sum >= LIMIT) fire_overflow();
    set_magnitude(a, sum);
    return a;
}

// Same signs subtract the smaller magnitude from the larger, in the cell of
// the larger, whose sign then tells whether a was below b.
cell* subtract_values(cell* a, cell* b) {
    int sa = sign_q(a), sb = sign_q(b);
    if (sa == 0) return negate_value(b);
    if (sb == 0) return a;
    if (sa > 0 && sb < 0) return add_values(a, absolute_value(b));
    if (sa < 0 && sb > 0) {
        magnitude sum = magnitude_of(a) + magnitude_of(b);
        if (sum >= LIMIT) fire_overflow();
        set_amount(a, sum, true);
        return a;
    }
    bool below = compare_amounts(a, b) < 0;
    cell* minuend;
    cell* subtrahend;
    if (sa > 0) {
        minuend = below ? b : a;
        subtrahend = below ? a : b;
    } else {
        minuend = below ? a : b;
        subtrahend = below ? b : a;
    }
    set_amount(minuend, magnitude_of(minuend) - magnitude_of(subtrahend), below);
    return minuend;
}

cell* multiply_values(cell* a, cell* b) {
    if (zero_q(a)) return a;
    if (zero_q(b)) return b;
    if (digit_count(digits(a)) + digit_count(digits(b)) > PRODUCT_DIGITS) fire_overflow();
    magnitude product = magnitude_of(a) * magnitude_of(b);
    if (product >= PRODUCT_LIMIT) fire_overflow();
    magnitude kept = product / SCALE;
    // Two amounts whose product truncates to nothing: an underflow.
    if (kept == 0) fire_overflow();
    set_amount(a, kept, negative_q(a) != negative_q(b));
    return a;
}

// The quotient keeps five decimals, truncated toward zero; the remainder
// is what the long division of a's own digits leaves, with a's sign.
cell* divide_values(cell* a, cell* b, bool remainder) {
    if (zero_q(b)) fire(err::math_zero_divide);
    if (zero_q(a)) return a;
    bool negative = remainder ? negative_q(a) : negative_q(a) != negative_q(b);
    uint32_t la = digit_count(digits(a)), lb = digit_count(digits(b));
    if (la + 6 > DIGITS + lb) fire_overflow();
    magnitude x = magnitude_of(a), y = magnitude_of(b);
    magnitude r;
    if (remainder) {
        r = x % y;
    } else {
        r = x * SCALE / y;
        if (r >= LIMIT || r == 0) fire_overflow();
    }
    set_amount(a, r, negative);
    return a;
}

cell* arith(cell* a, cell* b, int op) {
    switch (op) {
        case OP_ADD: return add_values(a, b);
        case OP_SUB: return subtract_values(a, b);
        case OP_MUL: return multiply_values(a, b);
        case OP_DIV: return divide_values(a, b, false);
        case OP_REM: return divide_values(a, b, true);
        default: fire_invalid_type(TYPE_MONEY);
    }
}

// Either operand may be the money!: integer! and float! hand their
// arithmetic here when the right operand is one. The result takes the
// right operand's currency, or the left's when the right has none; a
// quotient of two amounts is a plain ratio, a float!.
cell* do_math(int op) {
    cell* left = stack::arg(0);
    cell* right = stack::arg(1);
    uint32_t lt = type_of(left), rt = type_of(right);
    if (op == OP_MUL && lt == TYPE_MONEY && rt == TYPE_MONEY) fire_invalid_type(lt);
    if ((op == OP_DIV || op == OP_REM) && lt != TYPE_MONEY && rt == TYPE_MONEY)
        fire_invalid_type(lt);
    to_amount(left);
    to_amount(right);
    if (!same_currency_q(left, right, false)) fire(err::script_wrong_denom, left, right);
    uint32_t result_currency = currency(right) ? currency(right) : currency(left);
    cell* r = arith(left, right, op);
    if (op == OP_DIV && lt == TYPE_MONEY && rt == TYPE_MONEY) return float_::box(to_float(r));
    set_currency(r, result_currency);
    return stack::set_last(r);
}

// --- Comparison ----------------------------------------------------------------

int compare_amounts(const cell* a, const cell* b) {
    int sa = sign_q(a), sb = sign_q(b);
    if (sa != sb) return sa < sb ? -1 : 1;
    magnitude x = magnitude_of(a), y = magnitude_of(b);
    int r = (x > y) - (x < y);
    return sa < 0 ? -r : r;
}

int compare_with_currency(const cell* a, const cell* b) {
    uint32_t ca = currency(a), cb = currency(b);
    if (ca != cb) {
        if (ca == 0) return -1;
        if (cb == 0) return 1;
        const cell* wa = currency_word(ca);
        const cell* wb = currency_word(cb);
        if (wa && wb) {
            int r = symbol::compare_names(word_symbol(wa), word_symbol(wb), COMP_SORT);
            if (r) return r;
        }
    }
    return compare_amounts(a, b);
}

namespace entries {

cell* absolute() { return absolute_value(stack::arg(0)); }
cell* negate(cell* value) { return negate_value(value); }
cell* add() { return do_math(OP_ADD); }
cell* subtract() { return do_math(OP_SUB); }
cell* multiply() { return do_math(OP_MUL); }
cell* divide() { return do_math(OP_DIV); }
cell* remainder() { return do_math(OP_REM); }

bool odd_q(cell* value) { return get_digit(digits(value), INTEGER_DIGITS) % 2 != 0; }
bool even_q(cell* value) { return !odd_q(value); }

// The sort orders look at the currencies first; the orderings need
// compatible currencies; the equalities answer unequal for incompatible
// ones. Numbers are compared by amount, whatever the currency; a float that
// no amount can hold is unequal and ordered by its value.
int compare(cell* value, cell* other, int op) {
    uint32_t ot = type_of(other);
    if ((op == COMP_STRICT_EQUAL || op == COMP_SAME || op == COMP_FIND_KEY) && ot != TYPE_MONEY)
        return 1;
    cell amount;
    switch (ot) {
        case TYPE_MONEY: {
            if (op == COMP_SORT || op == COMP_CASE_SORT) return compare_with_currency(value, other);
            if (op >= COMP_LESSER && op <= COMP_GREATER_EQUAL) {
                if (!same_currency_q(value, other, false))
                    fire(err::script_wrong_denom, value, other);
                return compare_amounts(value, other);
            }
            bool strict = op == COMP_STRICT_EQUAL || op == COMP_SAME ||
                          (op == COMP_FIND_KEY && currency(other) != 0);
            if (!same_currency_q(value, other, strict)) return 1;
            return compare_amounts(value, other);
        }
        case TYPE_INTEGER:
            from_integer(&amount, integer_value(other));
            break;
        case TYPE_FLOAT: {
            double d = cell_ops::get_double(other);
            double m = std::fabs(d);
            if ((m != 0 && m < 0.00001) || m >= 1e17) return d > to_float(value) ? -1 : 1;
            from_float(&amount, d, true);
            break;
        }
        default:
            return COMPARE_NOT_COMPARABLE;
    }
    return compare_amounts(value, &amount);
}

// Rounding to a multiple of the scale: down is toward zero, up away from
// it. A value that is already a multiple stays as it is under every mode.
cell* round(cell* value, cell* scale, bool even, bool down, bool half_down, bool floor,
            bool ceiling, bool half_ceiling) {
    if (zero_q(value)) return value;
    cell step;
    if (!scale) {
        from_integer(&step, 1);
    } else {
        switch (type_of(scale)) {
            case TYPE_MONEY: step = *scale; break;
            case TYPE_INTEGER: from_integer(&step, integer_value(scale)); break;
            case TYPE_FLOAT: from_float(&step, cell_ops::get_double(scale), true); break;
            default: numbers::fire_not_related(ACT_ROUND, type_of(scale));
        }
    }
    if (zero_q(&step)) return value;
    magnitude v = magnitude_of(value), m = magnitude_of(&step);
    magnitude r = v % m;
    if (r == 0) return value;
    magnitude d = m - r;
    bool negative = negative_q(value);
    bool tie = r == d;
    bool up = r >= d;  // nearest, ties away from zero
    if (down) up = false;
    else if (floor) up = negative;
    else if (ceiling) up = !negative;
    else if (tie && even) up = (v / m) % 2 != 0;
    else if (tie && half_down) up = false;
    else if (tie && half_ceiling) up = !negative;
    magnitude result = up ? v + d : v - r;
    if (result >= LIMIT) fire_overflow();
    set_amount(value, result, negative);
    return value;
}

// A random amount from 0 to the value, of its sign and currency, digit by
// digit from the first significant one. While the digits drawn equal the
// value's, the next is drawn from 0 to the value's digit, and drawing that
// digit again is kept only on a further one-in-a-thousand chance; once a
// digit falls below, the rest are any digits. A zero digit leaves nothing
// to draw while the digits still equal the value's.
cell* random(cell* value, bool seed, bool, bool) {
    if (seed) {
        if (!series::hooks.random_seed) fire(err::internal_not_done);
        series::hooks.random_seed(int32_t(value->data1 ^ value->data2 ^ value->data3 ^ sign_bit(value)));
        *value = UNSET_CELL;
        return value;
    }
    if (!series::hooks.random_between) fire(err::internal_not_done);
    auto draw = [](uint32_t top) {
        return uint32_t(series::hooks.random_between(false, int32_t(top) + 1) - 1);
    };
    uint8_t* bytes = digits(value);
    bool below = false;
    for (uint32_t p = DIGITS + 1 - digit_count(bytes); p <= DIGITS; p++) {
        uint32_t d = get_digit(bytes, p);
        uint32_t x = 0;
        if (below) {
            x = draw(9);
        } else if (d != 0) {
            for (;;) {
                x = draw(d);
                if (x < d) {
                    below = true;
                    break;
                }
                if (draw(999) == draw(999)) break;
            }
        }
        set_digit(bytes, p, x);
    }
    return value;
}

}  // namespace entries

}  // namespace zef::money
