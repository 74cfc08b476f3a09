// money! literals: $12, -$1'000.50, EUR$12.5. The amount is kept as
// decimal digits, 17 before and 5 after the point, never through a binary
// float.
#include "runtime/lexer/lexer_internal.h"
#include "runtime/datatypes/numbers/money.h"

namespace zef::lexer {

// Checks the whole literal in one pass, even without load; load only decides whether a cell is
// made.
void load_money(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // throw_error does not return, so the code after each check can rely on it.
    auto invalid = [&] { throw_error(s, start, end, TYPE_MONEY); };
    const uint8_t* p = start;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    const uint8_t* code = p;
    while (p < end && *p != '$') p++;
    if (p >= end) invalid();
    // The currency code is either absent or exactly three bytes, as in EUR$12.5.
    size_t code_length = size_t(p - code);
    if (code_length != 0 && code_length != 3) invalid();
    p++;
    if (p >= end || *p == '.' || *p == ',' || *p == '\'' || end[-1] == '\'') invalid();
    while (p < end && (*p == '0' || *p == '\'')) p++;

    // Leading zeros are already skipped and do not count towards the limit: $000123 has three
    // integer digits, and $0 has none.
    const uint8_t* integer = p;
    uint32_t integer_digits = 0;
    for (; p < end && (digit_q(*p) || *p == '\''); p++) {
        if (*p == '\'') {
            // A separator may not follow another, end the text or stand right before the point.
            if (p[-1] == '\'' || p + 1 == end || p[1] == '.' || p[1] == ',') invalid();
            continue;
        }
        if (++integer_digits > money::INTEGER_DIGITS) invalid();
    }
    const uint8_t* point = nullptr;
    if (p < end && (*p == '.' || *p == ',')) {
        point = p++;
        // A point needs something after it, so $1. is refused.
        if (p >= end || *p == '\'') invalid();
        uint32_t fraction_digits = 0;
        for (; p < end && (digit_q(*p) || *p == '\''); p++) {
            if (*p == '\'') {
                if (p[-1] == '\'' || p + 1 == end) invalid();
                continue;
            }
            if (++fraction_digits > money::FRACTION_DIGITS) invalid();
        }
    }
    // Leftover bytes, such as a second point, make the literal invalid.
    if (p != end) invalid();
    if (load) {
        cell* c = alloc_cell(s);
        if (!money::from_digits_text(c, negative, code_length ? code : nullptr, integer, point,
                                     end)) {
            // Takes the new cell back before raising, so the output holds no unfinished amount.
            s.out_tail--;
            invalid();
        }
    }
    s.token_type = TYPE_MONEY;
    s.position = end;
}

}  // namespace zef::lexer
