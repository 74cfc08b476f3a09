// money! literals: $12, -$1'000.50, EUR$12.5. The amount is kept as
// decimal digits, 17 before and 5 after the point, never through a binary
// float.
#include "runtime/eval/lexer_internal.h"
#include "runtime/eval/lexer_values.h"

namespace zef::lexer {

// Turns the text of a money literal into a cell in two steps. load_money checks the token's shape
// and marks where its integer and fraction digits lie; only when loading does money_from_digits
// then copy those digits into a fixed array and build the cell. The second step answers false for
// an unknown currency code or too many digits, and the cell is then not written.
bool money_from_digits(cell* c, bool negative, const uint8_t* code, const uint8_t* integer,
                       const uint8_t* integer_end, const uint8_t* fraction,
                       const uint8_t* fraction_end) {
    uint32_t currency = 0;
    if (code) {
        int32_t index = currency_index(code);
        if (index < 0) return false;
        currency = uint32_t(index);
    }
    uint8_t digits[MONEY_DIGITS] = {};
    // Filled backwards from the point, so the units land in the last integer place whatever the
    // length: 1'000.50 puts 1 0 0 0 at indexes 13 to 16, then 5 0 at 17 and 18.
    uint32_t at = MONEY_INTEGER_DIGITS;
    for (const uint8_t* p = integer_end; p > integer;) {
        if (*--p == '\'') continue;
        if (at == 0) return false;
        digits[--at] = uint8_t(*p - '0');
    }
    at = MONEY_INTEGER_DIGITS;
    for (const uint8_t* p = fraction; p < fraction_end; p++) {
        if (*p == '\'') continue;
        if (at == MONEY_DIGITS) return false;
        digits[at++] = uint8_t(*p - '0');
    }
    make_money(c, negative, currency, digits);
    return true;
}

void load_money(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    auto invalid = [&] { throw_error(s, start, end, TYPE_MONEY); };
    const uint8_t* p = start;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const uint8_t* code = p;
    while (p < end && *p != '$') p++;
    if (p >= end) invalid();
    size_t code_length = size_t(p - code);
    if (code_length != 0 && code_length != 3) invalid();
    p++;
    if (p >= end || *p == '.' || *p == ',' || *p == '\'' || end[-1] == '\'') invalid();
    while (p < end && (*p == '0' || *p == '\'')) p++;

    // Leading zeros are already passed, so they don't count towards the limit; for $0.5 this range
    // is empty.
    const uint8_t* integer = p;
    uint32_t integer_digits = 0;
    for (; p < end && (digit_q(*p) || *p == '\''); p++) {
        if (*p == '\'') {
            // A quote must stand between two digits; p[-1] is readable because the $ precedes.
            if (p[-1] == '\'' || p + 1 == end || p[1] == '.' || p[1] == ',') invalid();
            continue;
        }
        if (++integer_digits > MONEY_INTEGER_DIGITS) invalid();
    }
    const uint8_t* integer_end = p;
    const uint8_t* fraction = p;
    const uint8_t* fraction_end = p;
    if (p < end && (*p == '.' || *p == ',')) {
        p++;
        if (p >= end || *p == '\'') invalid();
        fraction = p;
        uint32_t fraction_digits = 0;
        for (; p < end && (digit_q(*p) || *p == '\''); p++) {
            if (*p == '\'') {
                if (p[-1] == '\'' || p + 1 == end) invalid();
                continue;
            }
            if (++fraction_digits > MONEY_FRACTION_DIGITS) invalid();
        }
        fraction_end = p;
    }
    if (p != end) invalid();
    if (load) {
        cell* c = alloc_cell(s);
        if (!money_from_digits(c, negative, code_length ? code : nullptr, integer, integer_end,
                               fraction, fraction_end)) {
            // Takes back the cell just allocated, so the error leaves no unfilled value in the
            // output.
            s.out_tail--;
            invalid();
        }
    }
    s.token_type = TYPE_MONEY;
    s.position = end;
}

}  // namespace zef::lexer
