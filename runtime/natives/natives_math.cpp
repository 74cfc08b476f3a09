// The math natives: trigonometry in degrees unless /radians, logarithms,
// exp and square roots on doubles, 32-bit shifts and hexadecimal issues.
// Domain errors are not errors here: the C library's NaN or infinity is the
// answer. Every float result overwrites the first argument cell.
#include <cmath>
#include <cstring>

#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/word_variants.h"
#include "runtime/eval/natives_args.h"
#include "runtime/eval/natives.h"
#include "runtime/base/fire.h"

namespace zef::natives {

namespace {

constexpr double PI = 3.141592653589793;
constexpr double EPSILON = 2.220446049250313e-16;
constexpr double LN_2 = 0.6931471805599453;
constexpr double E = 2.718281828459045;

constexpr uint64_t FLOAT_OR_INT = types_of({TYPE_FLOAT, TYPE_INTEGER});
constexpr uint64_t LOG_ARG = types_of({TYPE_FLOAT, TYPE_INTEGER, TYPE_PERCENT});

// The cell made a float! in place: an integer converted, a percent! keeping
// its stored fraction (50% is 0.5).
double coerce_float_arg(cell* c) {
    switch (type_of(c)) {
        case TYPE_INTEGER: float_::set(c, double(integer_value(c))); break;
        case TYPE_PERCENT: cell_ops::set_type(c, TYPE_FLOAT); break;
        default: break;
    }
    return float_::get(c);
}

// Folds an angle in degrees into -180..180 and, by the mode, into the
// half-turn where the function has the same value (0 tangent, 2 sine; 1
// cosine keeps it), then turns it into radians.
double normalize_angle(double angle, int mode) {
    double a = std::fmod(angle, 360.0);
    if (a > 180.0 || a < -180.0) a += a < 0.0 ? 360.0 : -360.0;
    if (a > 90.0 || a < -90.0) {
        if (mode == 0) a += a < 0.0 ? 180.0 : -180.0;
        else if (mode == 2) a = a < 0.0 ? -180.0 - a : 180.0 - a;
    }
    return a * PI / 180.0;
}

double angle_arg(bool check, const int32_t* refs, int mode) {
    if (check) check_arg(0, 0, FLOAT_OR_INT);
    double a = coerce_float_arg(stack::arg(0));
    return refs[0] == -1 ? normalize_angle(a, mode) : a;
}

// Results closer to zero than the double's epsilon are the zeros that
// sin and cos miss by rounding (sine 180, cosine 90).
double snap_zero(double r) { return std::fabs(r) < EPSILON ? 0.0 : r; }

uint32_t float_result(double r) {
    float_::set(stack::arg(0), r);
    return 0;
}

double to_degrees(double r, const int32_t* refs) { return refs[0] == -1 ? r * 180.0 / PI : r; }

uint32_t arc_function(bool check, const int32_t* refs, double (*fn)(double)) {
    if (check) check_arg(0, 0, FLOAT_OR_INT);
    return float_result(to_degrees(fn(coerce_float_arg(stack::arg(0))), refs));
}

double float_arg(bool check) {
    if (check) check_arg(0, 0, LOG_ARG);
    return coerce_float_arg(stack::arg(0));
}

}  // namespace

uint32_t sine_star(bool check, const int32_t* refs) {
    return float_result(snap_zero(std::sin(angle_arg(check, refs, 2))));
}

uint32_t cosine_star(bool check, const int32_t* refs) {
    return float_result(snap_zero(std::cos(angle_arg(check, refs, 1))));
}

// A quarter turn is the pole itself, not tan's large finite value near it.
uint32_t tangent_star(bool check, const int32_t* refs) {
    double a = angle_arg(check, refs, 0);
    if (a == PI / 2.0) return float_result(float_::constants.infinity);
    if (a == -PI / 2.0) return float_result(float_::constants.minus_infinity);
    return float_result(std::tan(a));
}

uint32_t arcsine_star(bool check, const int32_t* refs) {
    return arc_function(check, refs, [](double x) { return std::asin(x); });
}
uint32_t arccosine_star(bool check, const int32_t* refs) {
    return arc_function(check, refs, [](double x) { return std::acos(x); });
}
uint32_t arctangent_star(bool check, const int32_t* refs) {
    return arc_function(check, refs, [](double x) { return std::atan(x); });
}

// The result is formed in the x cell, then handed to the result slot.
uint32_t arctangent2_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, FLOAT_OR_INT);
        check_arg(1, 1, FLOAT_OR_INT);
    }
    double y = coerce_float_arg(stack::arg(0));
    cell* x = stack::arg(1);
    float_::set(x, to_degrees(std::atan2(y, coerce_float_arg(x)), refs));
    stack::set_last(x);
    return 0;
}

uint32_t log_2_star(bool check, const int32_t*) { return float_result(std::log(float_arg(check)) / LN_2); }
uint32_t log_10_star(bool check, const int32_t*) { return float_result(std::log10(float_arg(check))); }
uint32_t log_e_star(bool check, const int32_t*) { return float_result(std::log(float_arg(check))); }
uint32_t exp_star(bool check, const int32_t*) { return float_result(std::pow(E, float_arg(check))); }
uint32_t square_root_star(bool check, const int32_t*) { return float_result(std::sqrt(float_arg(check))); }

// 32-bit shifts: a negative count is 0; /left wins over /logical; a count
// beyond 31 shifts everything out (the sign fills an arithmetic shift).
uint32_t shift_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, types_of({TYPE_INTEGER}));
        check_arg(1, 1, types_of({TYPE_INTEGER}));
    }
    cell* data = stack::arg(0);
    int32_t value = integer_value(data);
    int32_t bits = integer_value(stack::arg(1));
    if (bits < 0) bits = 0;
    uint32_t r;
    if (refs[0] != -1) {
        r = bits > 31 ? 0 : uint32_t(value) << bits;
    } else if (refs[1] != -1) {
        r = bits > 31 ? 0 : uint32_t(value) >> bits;
    } else {
        r = uint32_t(bits > 31 ? (value < 0 ? -1 : 0) : value >> bits);
    }
    integer::make_at(data, int32_t(r));
    return 0;
}

// The 8 digits of the 32-bit two's complement form, or the last /size of
// them.
uint32_t to_hex_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, types_of({TYPE_INTEGER}));
        check_arg(refs[0], 1, types_of({TYPE_INTEGER}));
    }
    const char* digits = string::int_to_hex(integer_value(stack::arg(0)), false);
    if (refs[0] != -1) {
        const cell* length = stack::arg(refs[0]);
        int32_t n = integer_value(length);
        if (n <= 0) fire(err::script_invalid_arg, length);
        if (n < 8) digits += 8 - n;
    }
    char text[9];
    std::memcpy(text, digits, std::strlen(digits) + 1);
    issue::set_from_text(stack::arg(0), text);
    return 0;
}

}  // namespace zef::natives
