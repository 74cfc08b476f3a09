// Conversions between IEEE binary64 values and decimal text: correctly
// rounded reading, shortest round-trip digits, the layouts that mold uses
// and the %g-style formatting with its clean-up rules that form uses.
//
// Every conversion is locale-free and exact: the digit cores are the
// standard library's correctly rounded from_chars/to_chars, never strtod or
// printf, and the layouts around them are ours.
#pragma once

#include <cstdint>

namespace zef::dtoa {

// Decimal point positions that `digits` reports for the special texts.
constexpr int32_t POINT_SPECIAL = 9999;  // infinities and NaN
constexpr int32_t POINT_ZERO = 9998;

// Reads [start, end) as a decimal number: optional sign, digits, optional
// fraction, optional exponent, or the special texts 1.#INF / 1.#NaN. The
// exponent is shifted by `adjust`. The syntax has been checked by the caller;
// overflow gives an infinity and underflow a zero, never an error. `left`
// receives the number of characters after the last one consumed.
double parse_float(const char* start, const char* end, int32_t adjust, int32_t* left);

// The decimal digits of x: the shortest string that reads back to x, or,
// with n > 0 and a longer shortest string, x correctly rounded to n digits.
// The value is 0.d1d2d3... x 10^point. Infinities and NaN answer
// POINT_SPECIAL and their text, zeros POINT_ZERO and "0.0"/"-0.0" (zero
// flag set) or "0"/"-0". The digits are in a static buffer whose byte before
// the first digit holds "-"; the next call overwrites it.
const char* digits(double x, int32_t n, bool zero_flag, int32_t* point, int32_t* sign,
                   int32_t* count);

// The digits of `digits` laid out as mold writes floats: positional from
// 10^-7 up to below 10^17, scientific outside; an integral text ends in
// ".0" with the point-zero flag and in no point without it. Static buffer.
const char* format_float(double x, int32_t n, bool point_zero);

}  // namespace zef::dtoa

namespace zef::float_ {

// The callers of `format`.
enum format_kind : int {
    FORMAT_FLOAT32 = 0,    // 32-bit vector element
    FORMAT_FLOAT = 1,      // float!
    FORMAT_PERCENT32 = 2,  // 32-bit percent element, already times 100
    FORMAT_PERCENT = 3,    // percent!, already times 100
    FORMAT_SECONDS = 4,    // the seconds of a time!
    FORMAT_POINT = 5,      // a point2D!/point3D! coordinate
};

struct text_state {
    bool pretty_print_q;  // system/options/float/pretty?
    bool full_support_q;  // system/options/float/full? (kept, never read)
};
extern text_state text;

// The text that form writes for a number of the given kind, in a static
// buffer that the next call overwrites.
const char* format(double x, int kind);

}  // namespace zef::float_

namespace zef::string {

// Decimal text to a correctly rounded double; *error becomes -1 when the
// text is empty or is not read to its end (it is left untouched otherwise).
double parse_float(const char* text, int32_t length, int32_t* error);

}  // namespace zef::string
