/*
 * Carries out the actions of float!: conversion, text, arithmetic, comparison, rounding and random
 * values, working on a double that percent! and time! cells hold in the same words. Binary actions
 * take their operands from stack arguments 0 and 1 and write the result over the left one, so
 * types and numbers must be read before the result is stored. Mixed arithmetic goes through
 * do_math, which hands tuple, money, vector, pair and point operands to other code, computes the
 * rest with arith and then picks the result type. register_type hands the functions to the
 * datatype table.
 */
#include "runtime/datatypes/numbers/float.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/codecs/random.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_scan.h"
#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/money.h"
#include "runtime/datatypes/text/string.h"

namespace zef::float_ {

// The values are positional and must keep the field order of constants_t; two swapped doubles
// would still compile.
const constants_t constants{
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
    0.49999999999999994,
};

namespace {

constexpr double EPSILON = 2.220446049250313e-16;  // 2^-52

uint64_t bits_of(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

// An unsigned key that orders like the double: distances between keys
// count units in the last place.
uint64_t ordered_key(double d) {
    uint64_t u = bits_of(d);
    // Negative patterns grow with magnitude, so they are negated to run downward from 2^63. Both
    // 0.0 and -0.0 get the key 2^63, and the smallest values on either side lie one away from it.
    return (u >> 63) ? ~u + 1 : u + (uint64_t(1) << 63);
}

// Truncation toward zero to 32 bits; out of range gives -2147483648, the
// value the floating-point unit's conversion produces.
int32_t truncate32(double d) {
    // The lower bound is one below INT32_MIN because -2147483648.9 still truncates into range. A
    // NaN fails both tests and takes the fallback, so the cast never sees a value it cannot hold.
    if (d > -2147483649.0 && d < 2147483648.0) return int32_t(d);
    return INT32_MIN;
}

// The operand's double for arithmetic and comparison.
double number_of(const cell* c) {
    // Types other than integer! and char! have words 2-3 read as a double, so callers must check
    // the type first.
    switch (type_of(c)) {
        case TYPE_INTEGER: case TYPE_CHAR: return double(integer_value(c));
        default: return get(c);
    }
}

bool compound_q(uint32_t t) { return t == TYPE_PAIR || t == TYPE_POINT2D || t == TYPE_POINT3D; }

[[noreturn]] void fire_bad_to(uint32_t target, cell* spec) {
    cell t = numbers::datatype_cell(target);
    fire(err::script_bad_to_arg, &t, spec);
}

cell* make_as(uint32_t target, double d) {
    cell* r = set(stack::arguments(), d);
    // set has just written a float! header; replacing it here lets percent! share the path.
    r->header = target;
    return r;
}

// [mantissa exponent] gives mantissa x 10^exponent.
cell* from_block(uint32_t target, cell* spec) {
    if (block::zs_length(spec) != 2) fire_bad_to(target, spec);
    cell* items = block::zs_head(spec);
    for (int i = 0; i < 2; i++) {
        uint32_t t = type_of(items + i);
        if (t != TYPE_INTEGER && t != TYPE_FLOAT) fire_bad_to(target, items + i);
    }
    double mantissa = number_of(items);
    // A fractional exponent is cut toward zero: [1.5 2.7] gives 1.5 x 10^2, or 150.0.
    double exponent = std::trunc(number_of(items + 1));
    return make_as(target, mantissa * std::pow(10.0, exponent));
}

// Up to 8 bytes from the index, big-endian, as the IEEE bit pattern.
cell* from_binary(uint32_t target, cell* spec) {
    uint32_t count;
    const uint8_t* p = numbers::bytes_from_index(spec, &count);
    uint64_t bits = 0;
    // Fewer than 8 bytes fill the low end of the pattern, so a single byte 1 gives the smallest
    // denormal, not 1.0. No bytes give 0.0, and bytes after the eighth are ignored.
    for (uint32_t i = 0; i < count && i < 8; i++) bits = bits << 8 | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return make_as(target, d);
}

// percent! loads the text as source and takes the double of a number;
// float! reads it with the float scanner. A lexical error of the text is a
// conversion failure like any other.
cell* from_text(uint32_t target, cell* spec) {
    double d = 0;
    if (target == TYPE_PERCENT) {
        cell* value = text_scan::load_one(spec);
        uint32_t t = type_of(value);
        if (t != TYPE_INTEGER && t != TYPE_FLOAT && t != TYPE_PERCENT) fire_bad_to(target, spec);
        d = number_of(value);
        stack::pop(1);
    } else {
        int32_t error = 0;
        int32_t length = string::zs_length(spec);
        d = text_scan::scan_float(string::zs_head(spec), length, series_buffer_of(spec)->unit(),
                                  &error);
        // The length test rejects empty text even when the scanner reports no error.
        if (error != 0 || length == 0) fire_bad_to(target, spec);
    }
    return make_as(target, d);
}

cell* make(cell*, cell* spec, int type) {
    uint32_t target = type == TYPE_PERCENT ? TYPE_PERCENT : TYPE_FLOAT;
    switch (type_of(spec)) {
        case TYPE_INTEGER: case TYPE_CHAR: return make_as(target, number_of(spec));
        case TYPE_TIME: return make_as(target, get(spec));
        case TYPE_MONEY: return make_as(target, money::to_float(spec));
        case TYPE_FLOAT: case TYPE_PERCENT: return make_as(target, get(spec));
        case TYPE_BINARY: return from_binary(target, spec);
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH: return from_block(target, spec);
        default:
            if (string::family_q(type_of(spec))) return from_text(target, spec);
            fire_bad_to(target, spec);
    }
}

int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    // FORMAT_FLOAT asks for 16 significant digits, while mold below takes the shortest digits that
    // read back as the same double. For 0.1 + 0.2, form gives 0.3 and mold 0.30000000000000004.
    return numbers::append_ascii(buffer, format(get(value), FORMAT_FLOAT), part);
}

int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell*, int32_t part, int32_t) {
    return numbers::append_ascii(buffer, dtoa::format_float(get(value), 0, true), part);
}

cell* absolute() {
    cell* v = stack::arg(0);
    cell_ops::set_double(v, absolute_bits(get(v)));
    return v;
}

cell* negate(cell* v) {
    // Subtracting from 0.0 turns 0.0 into 0.0, where a unary minus would give -0.0.
    cell_ops::set_double(v, 0.0 - get(v));
    return v;
}

// The fraction is dropped first, so 3.9 tests as 3. NaN and values outside 32 bits become
// -2147483648 and count as even.
bool even_q(cell* v) { return (truncate32(get(v)) & 1) == 0; }
bool odd_q(cell* v) { return (truncate32(get(v)) & 1) != 0; }

cell* add() { return do_math(OP_ADD); }
cell* subtract() { return do_math(OP_SUB); }
cell* multiply() { return do_math(OP_MUL); }
cell* divide() { return do_math(OP_DIV); }
cell* remainder() { return do_math(OP_REM); }

// The result datatype of two float-like operands (integers already made
// float!): a time! on one side wins, a percent! left keeps percent!.
uint32_t result_type(uint32_t lt, uint32_t rt) {
    // Examples: 50% + 1 stays percent! (150%), 1 + 50% is float! (1.5), and two time! operands
    // give a time!.
    if ((lt == TYPE_TIME) != (rt == TYPE_TIME)) return TYPE_TIME;
    if (lt == TYPE_PERCENT && rt != TYPE_PERCENT) return TYPE_PERCENT;
    return lt;
}

}  // namespace

cell* set(cell* c, double d) {
    c->header = TYPE_FLOAT;
    c->data1 = 0;
    cell_ops::set_double(c, d);
    return c;
}

// This overwrites the first argument slot, so arguments must be read before the call; push takes a
// new slot instead.
cell* box(double d) { return set(stack::arguments(), d); }
cell* push(double d) { return set(stack::push_star(), d); }

double absolute_bits(double d) {
    uint64_t u = bits_of(d) & ~(uint64_t(1) << 63);
    std::memcpy(&d, &u, sizeof d);
    return d;
}

bool special_q(double d) { return (bits_of(d) >> 52 & 0x7FF) == 0x7FF; }

bool near_equal_q(double a, double b) {
    if (special_q(a) || special_q(b)) return false;
    if (a == b) return true;
    // The absolute test serves values near zero, where tiny differences span a huge number of
    // representable doubles. The key distance serves large ones: 1e16 and 1e16 + 2 differ by 2 but
    // are adjacent doubles, so they are equal.
    if (std::fabs(a - b) < EPSILON) return true;
    uint64_t ka = ordered_key(a), kb = ordered_key(b);
    return (ka > kb ? ka - kb : kb - ka) <= 10;
}

bool near_equal32_q(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return false;
    if (a == b) return true;
    uint32_t ua, ub;
    std::memcpy(&ua, &a, sizeof ua);
    std::memcpy(&ub, &b, sizeof ub);
    uint32_t ma = ua & 0x7FFFFFFFu, mb = ub & 0x7FFFFFFFu;
    // From the largest finite float upward the tolerance is wider: infinity is one pattern above
    // that float, so the two compare equal when their signs match.
    if (ma >= 0x7F7FFFFFu || mb >= 0x7F7FFFFFu) {
        if ((ua >> 31) != (ub >> 31)) return false;
        return (ma > mb ? ma - mb : mb - ma) < 0x100000u;
    }
    // Negative patterns map to minus their magnitude, which makes both zeros 0. The 64-bit keys
    // keep the difference from overflowing.
    int64_t ka = (ua >> 31) ? int64_t(0x80000000u) - int64_t(ua) : int64_t(ua);
    int64_t kb = (ub >> 31) ? int64_t(0x80000000u) - int64_t(ub) : int64_t(ub);
    return (ka > kb ? ka - kb : kb - ka) <= 10;
}

double arith(double x, double y, int op) {
    switch (op) {
        case OP_ADD: return x + y;
        case OP_SUB: return x - y;
        case OP_MUL: return x * y;
        case OP_DIV: return x / y;
        // fmod would return x unchanged for an infinite divisor; here the remainder is NaN.
        case OP_REM: return std::isfinite(y) ? std::fmod(x, y) : constants.nan;
        case OP_OR: case OP_AND: case OP_XOR: numbers::fire_cannot_use(TYPE_FLOAT);
        default: unreachable_switch();
    }
}

cell* do_math(int op) {
    cell* left = stack::arg(0);
    cell* right = stack::arg(1);
    uint32_t lt = type_of(left);
    uint32_t rt = type_of(right);
    switch (rt) {
        case TYPE_TUPLE: case TYPE_MONEY: return numbers::typed_math(rt, op);
        case TYPE_VECTOR: return numbers::exchanged_math(rt, op, lt);
        default: break;
    }
    // A time! on the left skips this branch and ends in the invalid-type error below.
    if (compound_q(rt) && lt != TYPE_TIME) {
        // The operands are about to be swapped, which would change the result of these three
        // operations.
        if (op == OP_SUB || op == OP_DIV || op == OP_REM)
            numbers::fire_not_related(numbers::action_of(op), rt);
        numbers::exchange();
        return numbers::typed_math(rt, op);
    }
    bool number = rt == TYPE_INTEGER || rt == TYPE_CHAR || rt == TYPE_FLOAT ||
                  rt == TYPE_PERCENT || rt == TYPE_TIME;
    if (!number || (rt == TYPE_CHAR && (lt == TYPE_PERCENT || lt == TYPE_TIME))) {
        cell t = numbers::datatype_cell(rt);
        fire(err::script_invalid_type, &t);
    }
    if (lt == TYPE_INTEGER) lt = TYPE_FLOAT;
    double r = arith(number_of(left), number_of(right), op);
    set(left, r);
    // set has just made the cell a float!, so the type comes from the lt saved at the start.
    left->header = result_type(lt, rt);
    return left;
}

// Adding 0.5 would carry 0.49999999999999994 up to 1.0; below_half keeps that sum under 1, giving
// 0, while 0.5 itself still reaches 1.
int32_t to_nearest_int(double d) { return truncate32(d + constants.below_half); }

int compare(cell* value, cell* other, int op) {
    uint32_t ot = type_of(other);
    if ((op == COMP_STRICT_EQUAL || op == COMP_SAME || op == COMP_FIND_KEY) &&
        ot != type_of(value))
        return 1;
    double b;
    switch (ot) {
        case TYPE_INTEGER: b = double(integer_value(other)); break;
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: b = get(other); break;
        case TYPE_MONEY: return numbers::compare_with_money(value, other, op);
        default: return COMPARE_NOT_COMPARABLE;
    }
    double a = get(value);
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: return near_equal_q(a, b) ? 0 : 1;
        case COMP_STRICT_EQUAL: return a == b ? 0 : 1;
        // Comparing bits separates 0.0 from -0.0, which strict equality joins, and makes a NaN the
        // same as an identical NaN.
        case COMP_SAME: return bits_of(a) == bits_of(b) ? 0 : 1;
        default: break;
    }
    // Every ordering test that involves an infinity or a NaN is false, and
    // the sort orders take them as equal to anything.
    if (special_q(a) || special_q(b)) {
        // The sign is chosen to fail the test asked for: 1 is not lesser, -1 is not greater.
        if (op == COMP_LESSER || op == COMP_LESSER_EQUAL) return 1;
        if (op == COMP_GREATER || op == COMP_GREATER_EQUAL) return -1;
        return 0;
    }
    return (a > b) - (a < b);
}

cell* power() {
    cell* base = stack::arg(0);
    cell* exponent = stack::arg(1);
    uint32_t et = type_of(exponent);
    if (et != TYPE_INTEGER && et != TYPE_FLOAT) runtime::fire_expect_arg(exponent, 1);
    // Only the double is replaced, so a percent! base stays percent!.
    cell_ops::set_double(base, std::pow(get(base), number_of(exponent)));
    return base;
}

// Rounding to a multiple of a step: the quotient by the step is rounded
// and multiplied back. A step below 2^-1022 is split into mantissa and
// exponent so that its reciprocal stays finite.
cell* round(cell* value, cell* scale, bool even, bool down, bool half_down, bool floor,
            bool ceiling, bool half_ceiling) {
    uint32_t st = scale ? type_of(scale) : 0;
    if (st == TYPE_MONEY) numbers::fire_not_related(ACT_ROUND, TYPE_MONEY);
    bool percent = type_of(value) == TYPE_PERCENT;
    double d = get(value);
    // A percent! holds its fraction, so the default step of 0.01 rounds to whole percents: 12.3%
    // is 0.123, the quotient 12.3 becomes 12, and the result is 0.12.
    double s = percent ? 0.01 : 1.0;
    if (scale) {
        if (st != TYPE_INTEGER && st != TYPE_FLOAT && st != TYPE_PERCENT && st != TYPE_TIME)
            runtime::fire_expect_arg(scale, 1);
        s = std::fabs(number_of(scale));
        if (percent) s /= 100.0;
    }
    // A zero step has no multiples to round to: the value stays.
    if (s < std::fabs(d) * 0x1p-53 || s == 0.0) return value;

    int e = 0;
    bool split = false;
    double q;
    if (s >= 1.0) {
        q = d / s;
    } else {
        int se;
        double m = std::frexp(s, &se);
        if (se <= -1022) {
            e = se;
            split = true;
            d = std::ldexp(d, -e);
            s = m;
        }
        // For 0.1 the reciprocal is exactly 10, and dividing by it later gives clean decimals:
        // 0.32 becomes 3.2, then 3, then 3 / 10 = 0.3, where 3 * 0.1 would give
        // 0.30000000000000004.
        q = d * (1.0 / s);
    }

    double a = std::fabs(q);
    double f = std::floor(a);
    double h = f + 0.5;
    // Rounding works on the magnitude and the sign is put back here, so ties mirror around zero:
    // by default 2.5 gives 3 and -2.5 gives -3.
    auto sgn = [&](double m) { return std::copysign(m, q); };
    double r;
    // The first mode set wins. The modes after the two comparisons with h only settle exact
    // halves: for -2.5, even, half_down and half_ceiling all give -2.
    if (down) r = sgn(f);
    else if (floor) r = std::floor(q);
    else if (ceiling) r = std::ceil(q);
    else if (a > h) r = sgn(std::ceil(a));
    else if (a < h) r = sgn(f);
    else if (even) r = std::fmod(a, 2.0) < 1.0 ? sgn(f) : sgn(std::ceil(a));
    else if (half_down) r = sgn(f);
    else if (half_ceiling) r = std::ceil(q);
    else r = sgn(std::ceil(a));

    double result;
    if (s >= 1.0) {
        result = r * s;
        // Rounding up can pass the largest double even though the input was finite.
        if (std::isinf(result)) fire(err::math_overflow);
    } else {
        result = r / (1.0 / s);
        if (split) result = std::ldexp(result, e);
    }

    cell_ops::set_double(value, result);
    // The step decides the type: an integer! step gives an integer!, whose number replaces the
    // double just stored, and another step passes on its own type. Without a step the type stays.
    if (st == TYPE_INTEGER) {
        value->header = TYPE_INTEGER;
        value->data2 = uint32_t(truncate32(result));
        value->data3 = 0;
    } else if (scale) {
        cell_ops::set_type(value, st);
    }
    return value;
}

double random_value(double x, bool secure) {
    if (!secure) return x * double(random_generator::next()) / 2147483647.0;
    double s1 = random_generator::secure_next();
    double s2 = random_generator::secure_next();
    // The first draw fills in the fraction below the second. With both at 2147483647 the sum is
    // 2147483648 and the result is x itself.
    return x * (s2 + s1 / 2147483647.0) / 2147483648.0;
}

namespace {

// The type stays: percent! and time! share this entry.
cell* random(cell* value, bool seed, bool secure, bool) {
    if (seed) {
        // Both halves of the double are mixed because values such as 1.0 and 2.0 differ in just
        // one of them.
        random_generator::seed(int32_t(value->data2 ^ value->data3));
        *value = UNSET_CELL;
        return value;
    }
    cell_ops::set_double(value, random_value(get(value), secure));
    return value;
}

}  // namespace

void register_type() {
    // make also serves as the to action. Designated initializers must follow the order in which
    // the fields are declared.
    datatype::register_type(TYPE_FLOAT, 0, "float!", {
        .make = make,
        .random = random,
        .to = make,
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
    });
}

}  // namespace zef::float_
