#include "runtime/datatypes/numbers/float_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zef {

namespace {

constexpr uint32_t TEXT_SIZE = 32;

// A halfway point between two adjacent doubles has at most 767 significant
// decimal digits, so keeping 780 digits and standing in for the rest with
// one non-zero digit rounds exactly as the whole run would.
constexpr int32_t KEPT_DIGITS = 780;
constexpr int64_t EXPONENT_CAP = 10000000;

char digit_text[TEXT_SIZE];   // [0] is "-", digits from [1]
char layout_text[TEXT_SIZE];  // format_float's result
char format_text[TEXT_SIZE];  // float_::format's result

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

uint64_t bits_of(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

bool special_q(double x) { return (bits_of(x) >> 52 & 0x7FF) == 0x7FF; }

const char* special_text(double x) {
    if (std::isnan(x)) return "1.#NaN";
    return std::signbit(x) ? "-1.#INF" : "1.#INF";
}

// Appends the decimal text of v, with "-" for negatives; returns the end.
char* put_int(char* o, int64_t v) {
    return std::to_chars(o, o + 24, v).ptr;
}

// Splits to_chars' scientific text "d[.ddd]e±xx" into its digits (trailing
// zeros dropped) and the point position of 0.ddd x 10^point.
int32_t split_scientific(const char* s, const char* end, char* out, int32_t* point) {
    int32_t count = 0;
    out[count++] = *s++;
    if (*s == '.') {
        s++;
        while (*s != 'e') out[count++] = *s++;
    }
    s++;
    bool negative = *s == '-';
    s++;
    int32_t e = 0;
    while (s < end) e = e * 10 + (*s++ - '0');
    while (count > 1 && out[count - 1] == '0') count--;
    *point = (negative ? -e : e) + 1;
    return count;
}

// Digits of a finite, non-zero, positive double into out (no terminator).
int32_t positive_digits(double a, int32_t n, char* out, int32_t* point) {
    char sci[TEXT_SIZE];
    auto r = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific);
    int32_t count = split_scientific(sci, r.ptr, out, point);
    if (n > 0 && count > n) {
        // The exact value rounded half-even to n digits: to_chars with a
        // precision is exact, so it agrees with rounding the remainder of
        // the full digit generation at the n-th digit.
        r = std::to_chars(sci, sci + sizeof sci, a, std::chars_format::scientific, n - 1);
        count = split_scientific(sci, r.ptr, out, point);
    }
    return count;
}

// Lays out digits d[0..count) with point p as mold's text; returns its length.
int32_t layout(char* out, bool negative, const char* d, int32_t count, int32_t p,
               bool point_zero) {
    char* o = out;
    if (negative) *o++ = '-';
    auto end_point = [&] {
        if (point_zero) *o++ = '0';
        else o--;
    };
    if (p > 17 || p < -6) {
        *o++ = d[0];
        *o++ = '.';
        std::memcpy(o, d + 1, size_t(count - 1));
        o += count - 1;
        if (count == 1) end_point();
        *o++ = 'e';
        o = put_int(o, p - 1);
    } else if (p > 0) {
        if (count <= p) {
            std::memcpy(o, d, size_t(count));
            o += count;
            for (int32_t i = count; i < p; i++) *o++ = '0';
            *o++ = '.';
            end_point();
        } else {
            std::memcpy(o, d, size_t(p));
            o += p;
            *o++ = '.';
            std::memcpy(o, d + p, size_t(count - p));
            o += count - p;
        }
    } else {
        *o++ = '0';
        *o++ = '.';
        for (int32_t i = 0; i < -p; i++) *o++ = '0';
        std::memcpy(o, d, size_t(count));
        o += count;
    }
    *o = 0;
    return int32_t(o - out);
}

// The layout of x; the special texts are copied as they are.
int32_t format_float_into(char* out, double x, int32_t n, bool point_zero) {
    int32_t point, sign, count;
    const char* d = dtoa::digits(x, n, point_zero, &point, &sign, &count);
    if (point > 9997) {
        std::memcpy(out, d, size_t(count) + 1);
        return count;
    }
    return layout(out, sign != 0, d, count, point, point_zero);
}

// printf's "%.<precision>g" in the C locale.
int32_t general(char* out, double x, int precision) {
    auto r = std::to_chars(out, out + TEXT_SIZE - 4, x, std::chars_format::general, precision);
    *r.ptr = 0;
    return int32_t(r.ptr - out);
}

int precision_of(int kind) {
    switch (kind) {
        case float_::FORMAT_FLOAT32: case float_::FORMAT_PERCENT32: case float_::FORMAT_POINT:
            return 7;
        case float_::FORMAT_PERCENT: return 13;
        case float_::FORMAT_FLOAT: return 16;
        default: return 0;
    }
}

int32_t produce(char* out, double x, int kind) {
    if (kind == float_::FORMAT_SECONDS) return format_float_into(out, x, 6, false);
    return general(out, x, precision_of(kind));
}

// Where the mantissa ends: the "e" or the end of the text.
int32_t mantissa_end(const char* t, int32_t length) {
    const void* e = std::memchr(t, 'e', size_t(length));
    return e ? int32_t(static_cast<const char*>(e) - t) : length;
}

// A text that uses its full precision and ends in "01" or "99" carries the
// error of a binary fraction (0.7999999999999999); it is written again with
// fewer digits.
bool needs_pretty_fix(const char* t, int32_t length) {
    int32_t m = mantissa_end(t, length);
    bool long_q;
    if (m < length) {
        long_q = m > 16;
    } else {
        int32_t first = t[0] == '-' ? 1 : 0;
        long_q = length > (t[first] == '0' ? 17 : 16);
    }
    if (!long_q) return false;
    char a = t[m - 2], b = t[m - 1];
    return (a == '0' && b == '1') || (a == '9' && b == '9');
}

// "e+20" becomes "e20", "e-05" becomes "e-5".
int32_t tidy_exponent(char* t, int32_t length) {
    int32_t m = mantissa_end(t, length);
    if (m == length) return length;
    char* o = t + m + 1;
    const char* s = o;
    if (*s == '-') *o++ = *s++;
    else if (*s == '+') s++;
    while (*s == '0' && s[1] != 0) s++;
    while (*s) *o++ = *s++;
    *o = 0;
    return int32_t(o - t);
}

}  // namespace

namespace dtoa {

double parse_float(const char* start, const char* end, int32_t adjust, int32_t* left) {
    const char* p = start;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const double zero = negative ? -0.0 : 0.0;
    while (p < end && *p == '0') p++;
    if (p == end) {
        *left = 0;
        return zero;
    }

    char text[KEPT_DIGITS + 2 + 24];
    int32_t nd = 0;
    int64_t exponent = 0;  // the value is (digits as an integer) x 10^exponent
    bool sticky = false;

    const char* run = p;
    for (; p < end && is_digit(*p); p++) {
        if (nd < KEPT_DIGITS) {
            text[nd++] = *p;
        } else {
            exponent++;
            sticky |= *p != '0';
        }
    }
    if (p - run == 1 && end - p >= 3 && p[0] == '.' && p[1] == '#') {
        char c = p[2];
        if (c == 'I' || c == 'i' || c == 'N' || c == 'n') {
            // The special text ends the number: what follows is not read.
            *left = 0;
            if (c == 'N' || c == 'n') return std::numeric_limits<double>::quiet_NaN();
            return negative ? -std::numeric_limits<double>::infinity()
                            : std::numeric_limits<double>::infinity();
        }
    }
    if (p < end && *p == '.') {
        for (p++; p < end && is_digit(*p); p++) {
            if (nd == 0 && *p == '0') {
                exponent--;
            } else if (nd < KEPT_DIGITS) {
                text[nd++] = *p;
                exponent--;
            } else {
                sticky |= *p != '0';
            }
        }
    }
    if (end - p >= 2 && (*p == 'e' || *p == 'E')) {
        p++;
        bool exp_negative = false;
        if (*p == '+' || *p == '-') exp_negative = *p++ == '-';
        int64_t written = 0;
        for (; p < end; p++) {
            written = written * 10 + (*p - '0');
            if (written > EXPONENT_CAP) written = EXPONENT_CAP;
            if (written < -EXPONENT_CAP) written = -EXPONENT_CAP;
        }
        exponent += exp_negative ? -written : written;
    }
    exponent += adjust;
    *left = int32_t(end - p);
    if (nd == 0) return zero;
    if (sticky) {
        text[nd++] = '1';
        exponent--;
    }
    if (exponent > EXPONENT_CAP) exponent = EXPONENT_CAP;
    if (exponent < -EXPONENT_CAP) exponent = -EXPONENT_CAP;

    char* o = text + nd;
    *o++ = 'e';
    o = put_int(o, exponent);
    double value = 0.0;
    auto r = std::from_chars(text, o, value, std::chars_format::scientific);
    if (r.ec == std::errc::result_out_of_range) {
        value = nd + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

const char* digits(double x, int32_t n, bool zero_flag, int32_t* point, int32_t* sign,
                   int32_t* count) {
    *sign = std::signbit(x) ? 1 : 0;
    if (special_q(x)) {
        *point = POINT_SPECIAL;
        const char* t = special_text(x);
        *count = int32_t(std::strlen(t));
        return t;
    }
    if (x == 0.0) {
        *point = POINT_ZERO;
        const char* t = zero_flag ? (*sign ? "-0.0" : "0.0") : (*sign ? "-0" : "0");
        *count = int32_t(std::strlen(t));
        return t;
    }
    digit_text[0] = '-';
    *count = positive_digits(std::fabs(x), n, digit_text + 1, point);
    digit_text[1 + *count] = 0;
    return digit_text + 1;
}

const char* format_float(double x, int32_t n, bool point_zero) {
    format_float_into(layout_text, x, n, point_zero);
    return layout_text;
}

}  // namespace dtoa

namespace float_ {

text_state text{true, false};

const char* format(double x, int kind) {
    if (special_q(x)) return special_text(x);
    bool percent = kind == FORMAT_PERCENT32 || kind == FORMAT_PERCENT;
    if (text.pretty_print_q && std::fabs(x) < 2.220446049250313e-16) {
        return percent ? "0%" : kind == FORMAT_POINT ? "0" : "0.0";
    }
    char* t = format_text;
    int32_t length = produce(t, x, kind);
    if (text.pretty_print_q && needs_pretty_fix(t, length)) {
        bool short_kind = kind == FORMAT_FLOAT32 || kind == FORMAT_SECONDS || kind == FORMAT_POINT;
        length = general(t, x, short_kind ? 5 : 14);
    }
    length = tidy_exponent(t, length);
    if (percent) {
        t[length++] = '%';
        t[length] = 0;
    } else if (kind != FORMAT_SECONDS && kind != FORMAT_POINT &&
               !std::memchr(t, '.', size_t(length))) {
        int32_t m = mantissa_end(t, length);
        std::memmove(t + m + 2, t + m, size_t(length - m) + 1);
        t[m] = '.';
        t[m + 1] = '0';
    }
    return t;
}

}  // namespace float_

namespace string {

double parse_float(const char* text, int32_t length, int32_t* error) {
    if (length <= 0) {
        *error = -1;
        return std::numeric_limits<double>::quiet_NaN();
    }
    int32_t left = 0;
    double d = dtoa::parse_float(text, text + length, 0, &left);
    if (left != 0) *error = -1;
    return d;
}

}  // namespace string

}  // namespace zef
