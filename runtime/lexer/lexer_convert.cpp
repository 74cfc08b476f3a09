// The readers that string-to-number conversions use without running the
// lexer: they work on the string's own units, follow the literals' rules
// with a few differences, and report failure as an error code.
#include <cmath>
#include <limits>

#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/money.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/lexer/lexer.h"
#include "runtime/lexer/lexer_internal.h"
#include "runtime/lexer/lexer_values.h"

namespace zef::lexer {

namespace {

// Converts the text of a string to an integer, float, money or tuple value. The integer and tuple
// readers walk the string's units directly, while the float and money readers first take a byte
// copy, because the routines they hand it to work on byte ranges. Each reader writes `error` only
// when it fails, so the caller must clear it beforehand. The money and tuple readers build their
// value in a local cell and store it in `result` last, which leaves `result` untouched on failure.
constexpr int64_t SHORT_TEXT = 31;

inline bool letter_q(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The characters as bytes; one that is not ASCII becomes a byte that no
// rule accepts.
class ascii_copy {
public:
    // The length must not be negative, since it is turned into a size; both users check that
    // first. Up to 31 characters stay in the object, and longer text borrows a scratch buffer for
    // the object's lifetime. As `bytes_` may point into the object itself, a member-wise copy
    // would point into the old one.
    ascii_copy(const uint8_t* text, int64_t length, uint32_t unit) : n_(size_t(length)) {
        bytes_ = n_ <= size_t(SHORT_TEXT) ? small_ : lease_.take(n_);
        for (size_t i = 0; i < n_; i++) {
            uint32_t c = string::get_char(text + i * unit, unit);
            bytes_[i] = c < 0x80 ? uint8_t(c) : 0xFF;
        }
    }
    uint8_t* begin() { return bytes_; }
    uint8_t* end() { return bytes_ + n_; }
    size_t size() const { return n_; }

private:
    scratch_lease lease_;
    uint8_t small_[SHORT_TEXT];
    uint8_t* bytes_;
    size_t n_;
};

}  // namespace

int32_t scan_integer_string(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error) {
    int64_t i = 0;
    bool negative = false;
    if (length > 0) {
        uint32_t c = string::get_char(text, unit);
        if (c == '+' || c == '-') {
            negative = c == '-';
            i++;
        }
    }
    // The negative side reaches one further, so "-2147483648" is accepted and "2147483648" is not.
    const int64_t limit = negative ? int64_t(1) << 31 : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    bool digits = false;
    for (; i < length; i++) {
        uint32_t c = string::get_char(text + i * unit, unit);
        // Apostrophes are skipped wherever they stand after the sign, but do not count as digits.
        if (c == '\'') continue;
        // Stops at the first foreign character but still returns the number read so far: "12a"
        // gives 12 with error -1.
        if (!digit_q(c)) {
            *error = -1;
            break;
        }
        digits = true;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        // This failure has its own code and returns 0.
        if (value > limit) {
            *error = -2;
            return 0;
        }
    }
    // Catches empty text, a lone sign and text made of apostrophes only.
    if (!digits) *error = -1;
    return int32_t(negative ? -value : value);
}

double scan_float_string(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (length < 0 || length > int64_t(MAX_FLOAT_TEXT)) {
        *error = -1;
        return nan;
    }
    ascii_copy copy(text, length, unit);
    // The syntax automaton knows no "#": the special texts go through the
    // reader that loads them, so "-1.#INF" converts as it loads.
    double special = nan;
    if (special_float(copy.begin(), copy.end(), &special)) return special;
    for (uint8_t& b : copy)
        if (b == ',') b = '.';
    // The syntax is checked while the apostrophes are still in place; once they are removed, a
    // misplaced one could no longer be noticed.
    if (!float_syntax_q(copy.begin(), copy.end())) {
        *error = -1;
        return nan;
    }
    // Compacts the copy in place; the write index never passes the character being read.
    size_t n = 0;
    for (uint8_t b : copy)
        if (b != '\'') copy.begin()[n++] = b;
    return string::parse_float(reinterpret_cast<const char*>(copy.begin()), int32_t(n), error);
}

void scan_money_string(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error,
                       cell* result) {
    if (length <= 0) {
        *error = -1;
        return;
    }
    ascii_copy copy(text, length, unit);
    const uint8_t* p = copy.begin();
    const uint8_t* end = copy.end();
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const uint8_t* code = nullptr;
    if (p < end && letter_q(*p)) {
        // Five characters are the least that can follow the sign: three letters, the `$` and one
        // digit, as in "USD$1".
        if (end - p < 5 || !letter_q(p[1]) || !letter_q(p[2]) || p[3] != '$') {
            *error = -1;
            return;
        }
        code = p;
        p += 4;
    } else if (p < end && *p == '$') {
        p++;
        if (p >= end) {
            *error = -1;
            return;
        }
    }
    // Digits with at most one point; an apostrophe never first, doubled,
    // last or next to the point, and the point neither first nor last.
    const uint8_t* digits = p;
    // Stays null when there is no point; once set, later digits count as fraction digits.
    const uint8_t* point = nullptr;
    uint32_t integer_digits = 0, fraction_digits = 0;
    for (const uint8_t* q = p; q < end; q++) {
        bool ok;
        if (*q == '\'') {
            ok = q > digits && q + 1 < end && q[-1] != '\'' && q[-1] != '.';
        } else if (*q == '.') {
            ok = !point && q > digits && q + 1 < end && q[-1] != '\'';
            point = q;
        } else if (digit_q(*q)) {
            ok = true;
            (point ? fraction_digits : integer_digits)++;
        } else {
            ok = false;
        }
        // Leading zeros count towards the limit on integer digits too.
        if (!ok || integer_digits > money::INTEGER_DIGITS ||
            fraction_digits > money::FRACTION_DIGITS) {
            *error = -1;
            return;
        }
    }
    // Only a lone sign gets this far without a digit, as the loop then has nothing to check.
    if (integer_digits + fraction_digits == 0) {
        *error = -1;
        return;
    }
    cell value = UNSET_CELL;
    if (!money::from_digits_text(&value, negative, code, digits, point, end)) {
        *error = -1;
        return;
    }
    *result = value;
}

void scan_tuple_string(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error,
                       cell* result) {
    uint8_t parts[MAX_TUPLE_PARTS];
    uint32_t count = 0;
    int64_t i = 0;
    while (i < length) {
        uint32_t v = 0;
        int64_t start = i;
        for (; i < length; i++) {
            uint32_t c = string::get_char(text + i * unit, unit);
            if (!digit_q(c)) break;
            v = v * 10 + (c - '0');
            // Stops as soon as the part is too large, so `v` cannot overflow: "2560" ends at 2560
            // and is rejected below.
            if (v > 255) break;
        }
        bool dot = i < length && string::get_char(text + i * unit, unit) == '.';
        // Rejects an empty part ("1..2"), a part above 255, one part too many, a character that is
        // neither digit nor dot, and a dot at the end ("1.2."). The count is tested before the
        // part is stored, which keeps `parts` within bounds.
        if (i == start || v > 255 || count == MAX_TUPLE_PARTS || (i < length && !dot) ||
            (dot && i + 1 == length)) {
            *error = -1;
            return;
        }
        parts[count++] = uint8_t(v);
        if (dot) i++;
    }
    if (count == 0) {
        *error = -1;
        return;
    }
    cell value = UNSET_CELL;
    make_tuple(&value, parts, count);
    *result = value;
}

}  // namespace zef::lexer
