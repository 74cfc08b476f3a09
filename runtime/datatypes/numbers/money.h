// money!: an exact decimal amount with an optional currency. The cell
// holds the sign in header bit 14, the currency index (0 for none, else
// the 1-based position in system/locale/currencies/list) in payload byte 0
// and 22 packed decimal digits in payload bytes 1-11, two a byte with the
// most significant digit in the high half of byte 1: 17 digits before the
// point and 5 after it. Arithmetic is exact on those digits, truncates
// past the fifth decimal and refuses what does not fit with
// script/type-limit instead of losing digits.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::money {

constexpr uint32_t SIGN_BIT = 1u << 14;
constexpr uint32_t DIGITS = 22;
constexpr uint32_t INTEGER_DIGITS = 17;
constexpr uint32_t FRACTION_DIGITS = 5;
constexpr uint32_t DIGIT_BYTES = 11;
// The largest fraction a block spec may give: 10^5 - 1.
constexpr int32_t MAX_BLOCK_FRACTION = 99999;

// --- Cell and digit access ---------------------------------------------------

inline uint8_t* payload(cell* c) { return reinterpret_cast<uint8_t*>(c) + 4; }
inline const uint8_t* payload(const cell* c) { return reinterpret_cast<const uint8_t*>(c) + 4; }
inline uint8_t* digits(cell* c) { return payload(c) + 1; }
inline const uint8_t* digits(const cell* c) { return payload(c) + 1; }

inline uint32_t sign_bit(const cell* c) { return (c->header & SIGN_BIT) ? 1 : 0; }
inline cell* set_sign_bit(cell* c, uint32_t bit) {
    c->header = bit ? (c->header | SIGN_BIT) : (c->header & ~SIGN_BIT);
    return c;
}
inline cell* negate_value(cell* c) {
    c->header ^= SIGN_BIT;
    return c;
}
inline cell* absolute_value(cell* c) { return set_sign_bit(c, 0); }

inline uint32_t currency(const cell* c) { return payload(c)[0]; }
inline cell* set_currency(cell* c, uint32_t index) {
    payload(c)[0] = uint8_t(index);
    return c;
}

// Digit positions count from 1 at the most significant end; 17 is the
// units digit, 18 the tenths.
inline uint32_t get_digit(const uint8_t* bytes, uint32_t position) {
    uint8_t b = bytes[(position + 1) / 2 - 1];
    return position % 2 ? b >> 4 : b & 0x0F;
}
inline void set_digit(uint8_t* bytes, uint32_t position, uint32_t digit) {
    uint8_t& b = bytes[(position + 1) / 2 - 1];
    b = position % 2 ? uint8_t((b & 0x0F) | digit << 4) : uint8_t((b & 0xF0) | digit);
}

inline bool digits_zero_q(const uint8_t* bytes) {
    for (uint32_t i = 0; i < DIGIT_BYTES; i++)
        if (bytes[i]) return false;
    return true;
}
// 22 less the leading zero digits, at least 1.
uint32_t digit_count(const uint8_t* bytes);

// -1, 0 or 1: all digits zero is zero whatever the sign bit says.
inline int sign_q(const cell* c) {
    if (digits_zero_q(digits(c))) return 0;
    return sign_bit(c) ? -1 : 1;
}
inline bool negative_q(const cell* c) { return sign_q(c) < 0; }
inline bool zero_q(const cell* c) { return sign_q(c) == 0; }

// The cell becomes money! zero without currency, keeping its flag bits.
cell* clear(cell* c);

// --- Currencies ----------------------------------------------------------------

// The 1-based position of the currency word (by canonical symbol, so in
// any letter case) in system/locale/currencies/list, or -1.
int32_t currency_index(uint32_t symbol);
// The word at an index of the list; null for 0 or an index past its end.
const cell* currency_word(uint32_t index);
// Pushes the value's currency word, or none.
cell* push_currency(const cell* c);
// Equal indexes, or (unless strict) either index 0.
bool same_currency_q(const cell* a, const cell* b, bool strict);

// --- Arithmetic ---------------------------------------------------------------

// Each answers the cell that holds the result, one of the two given.
cell* add_values(cell* a, cell* b);
cell* subtract_values(cell* a, cell* b);
cell* multiply_values(cell* a, cell* b);
cell* divide_values(cell* a, cell* b, bool remainder);
// Math codes 0-4 (add, subtract, multiply, divide, remainder).
cell* arith(cell* a, cell* b, int op);
// The dispatcher of the arithmetic actions of money!, integer! and float!
// over the frame's two arguments; the result is the result slot.
cell* do_math(int op);

// -1, 0 or 1 by signed amount, currencies ignored.
int compare_amounts(const cell* a, const cell* b);
// The sort order: no currency first, then currencies by name, then amount.
int compare_with_currency(const cell* a, const cell* b);

// --- Conversions -----------------------------------------------------------------

cell* from_integer(cell* c, int32_t n);
// The integer part, truncated toward zero; script/type-limit naming
// integer! when it does not fit.
int32_t to_integer(const cell* c);
// The amount of a double from its shortest round-trip text. Strict refuses
// more than 5 decimals; lenient drops them. Both refuse infinities, NaN,
// magnitudes below 0.00001 other than 0, and 1e17 and beyond, with
// script/bad-make-arg.
cell* from_float(cell* c, double d, bool strict);
double to_float(const cell* c);
// Builds the amount from text whose syntax the caller has checked: the
// integer digits run from `first` to `point` (or to `end` without one), the
// fraction from after the point to `end`; apostrophes are skipped, integer
// digits beyond 17 and fraction digits beyond 5 are ignored. `code` is 3
// bytes of currency code or null. Null when the currency is not listed.
cell* from_digits_text(cell* c, bool negative, const uint8_t* code, const uint8_t* first,
                       const uint8_t* point, const uint8_t* end);

// Appends the text form: "-" for a negative amount, the currency, "$", the
// integer digits (grouped by "'" when asked) and the decimals that
// system/options/money-digits asks for (all five with `all`). Answers the
// budget less what was written.
int32_t to_text(const cell* c, cell* string, int32_t budget, bool all, bool grouped);

void register_type();

}  // namespace zef::money
