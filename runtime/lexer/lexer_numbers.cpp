// Numbers and number-like tokens: integer!, hexadecimal integers, float!,
// percent!, the special floats, tuple! and pair!. The automaton decides the
// kind; each loader checks what the automaton leaves open and, when
// loading, appends the value. Integer accumulation is overflow-checked.
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/lexer/lexer_internal.h"
#include "runtime/lexer/lexer_values.h"

namespace zef::lexer {

namespace {

// Turns the byte range of a numeric token into a typed value, or throws when the text breaks the
// kind's rules. Each loader validates, appends a cell only if `load` is set, and then sets the
// token type and moves the scan position past the token. Float text takes two steps: a table walk
// over the syntax, then the conversion, which the float and percent loaders skip when not loading.
// Integers too large for 32 bits are handed on to the float loader.
constexpr uint32_t MAX_INTEGER_DIGITS = 10;

// The float syntax automaton: states 1, 2, 3, 4, 5 and 8 accept, 10 rejects.
constexpr uint8_t FLOAT_REJECT = 10;
// Rows are states and columns are the values of float_class. "1.5e3" walks 0, 1, 5, 3, 6, 8 and is
// accepted; "1''2" dies in state 2, which takes only a digit, and "1.e5" dies in state 5.
constexpr uint8_t FLOAT_SYNTAX[9][6] = {
    // other sign digit e   .   '
    {10, 0, 1, 10, 4, 10},    // 0 start
    {10, 10, 1, 6, 5, 2},     // 1 integer digits
    {10, 10, 1, 10, 10, 10},  // 2 after a separator
    {10, 10, 3, 6, 10, 4},    // 3 fraction digits
    {10, 10, 3, 10, 10, 10},  // 4 after a leading point or a fraction separator
    {10, 10, 3, 10, 10, 10},  // 5 after "digits."
    {10, 7, 8, 10, 10, 10},   // 6 after e
    {10, 10, 8, 10, 10, 10},  // 7 after the exponent sign
    {10, 10, 8, 10, 10, 10},  // 8 exponent digits
};
// States 0, 6 and 7 refuse, so empty text, a bare sign, "1e" and "1e+" are not floats, while "1."
// is.
constexpr bool FLOAT_ACCEPTS[9] = {false, true, true, true, true, true, false, false, true};

inline uint32_t float_class(uint8_t b) {
    if (digit_q(b)) return 2;
    switch (b) {
        case '+': case '-': return 1;
        case 'e': case 'E': return 3;
        case '.': return 4;
        case '\'': return 5;
        default: return 0;
    }
}

// Leaves s.position alone: the callers advance it themselves.
void integer_token(scan_state& s, int32_t value, bool load) {
    if (load) make_integer(alloc_cell(s), value);
    s.token_type = TYPE_INTEGER;
}

}  // namespace

bool float_syntax_q(const uint8_t* start, const uint8_t* end) {
    // The length cap also guarantees that the text fits the fixed buffer in read_decimal.
    if (end < start || size_t(end - start) > MAX_FLOAT_TEXT) return false;
    uint32_t st = 0;
    for (const uint8_t* p = start; p < end; p++) {
        st = FLOAT_SYNTAX[st][float_class(*p)];
        if (st == FLOAT_REJECT) return false;
    }
    return FLOAT_ACCEPTS[st];
}

// Reads decimal text that passes the float syntax, its apostrophes dropped
// and its exponent moved by `adjust`, as the correctly rounded double.
bool read_decimal(const uint8_t* start, const uint8_t* end, int32_t adjust, double* out) {
    if (!float_syntax_q(start, end)) return false;
    char text[MAX_FLOAT_TEXT];
    size_t n = 0;
    bool digit = false;
    for (const uint8_t* p = start; p < end; p++) {
        if (*p == '\'') continue;
        digit |= digit_q(*p);
        text[n++] = char(*p);
    }
    // A lone "." ends in accepting state 4, so the table alone does not prove that there is a
    // digit to convert.
    if (!digit) return false;
    int32_t left = 0;
    // The exponent shift happens inside the conversion, so "12.5" with adjust -2 gives 0.125 with
    // a single rounding instead of a second one from a division.
    double d = dtoa::parse_float(text, text + n, adjust, &left);
    if (left != 0) return false;
    *out = d;
    return true;
}

bool special_float(const uint8_t* start, const uint8_t* end, double* out) {
    bool negative = false;
    // The sign is consumed either way, but it matters only for infinity: a signed nan gives the
    // same quiet NaN.
    if (start < end && (*start == '+' || *start == '-')) negative = *start++ == '-';
    if (end - start < 6 || start[0] != '1' || start[1] != '.' || start[2] != '#') return false;
    auto is = [&](const char* word) {
        for (int i = 0; i < 3; i++)
            if ((start[3 + i] | 0x20) != word[i]) return false;
        return true;
    };
    if (is("nan")) *out = std::numeric_limits<double>::quiet_NaN();
    else if (is("inf")) *out = negative ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::infinity();
    else return false;
    return true;
}

void load_integer(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags,
                  bool load) {
    const uint8_t* p = start;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p >= end) throw_error(s, start, end, TYPE_INTEGER);
    int64_t value = 0;
    uint32_t digits = 0;
    bool apostrophes = (flags & F_APOSTROPHE) != 0;
    // Without apostrophes the length is the digit count, so the loop can be skipped and load_float
    // checks the text instead. Leading zeros count: 00000000001 has 11 digits and becomes a float.
    bool too_long = !apostrophes && size_t(end - p) > MAX_INTEGER_DIGITS;
    for (const uint8_t* q = p; q < end && !too_long; q++) {
        if (*q == '\'') {
            if (q > p && q[-1] == '\'') throw_error(s, start, end, TYPE_INTEGER);
            continue;
        }
        if (!digit_q(*q)) throw_error(s, start, end, TYPE_INTEGER);
        // Ten digits reach at most 9999999999, which int64_t holds easily; the range check can
        // wait until after the loop.
        if (++digits > MAX_INTEGER_DIGITS) too_long = true;
        else value = value * 10 + (*q - '0');
    }
    // The magnitude is kept positive, so 2147483647 passes with either sign, but the smallest
    // integer, one larger in magnitude, needs the exact text match below. Anything else, such as
    // 3000000000, becomes a float.
    if (!too_long && value <= std::numeric_limits<int32_t>::max()) {
        integer_token(s, int32_t(negative ? -value : value), load);
    } else if (!too_long && negative && end - start == 11 &&
               std::memcmp(start, "-2147483648", 11) == 0) {
        integer_token(s, std::numeric_limits<int32_t>::min(), load);
    } else {
        s.token_type = TYPE_FLOAT;
        load_float(s, start, end, flags, load);
    }
    s.position = end;
}

void load_hex(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    const uint8_t* last = end - 1;  // the final h
    size_t n = size_t(last - start);
    // A single non-digit before the h, as in "Ah", is reported as a bad word, whereas "1h" fails
    // as an integer below.
    if (n == 1 && !digit_q(*start)) throw_error(s, start, end, TYPE_WORD);
    if (*start == '+' || *start == '-' || n < 2 || n > 8 || (flags & F_APOSTROPHE))
        throw_error(s, start, end, TYPE_INTEGER);
    // Eight digits fill exactly 32 bits, so the unsigned sum cannot overflow. The bits are then
    // taken as signed: FFh is 255, FFFFFFFFh is -1.
    uint32_t value = 0;
    for (const uint8_t* p = start; p < last; p++) {
        int v = hex_digit(*p);
        if (v < 0) throw_error(s, start, end, TYPE_INTEGER);
        value = value * 16 + uint32_t(v);
    }
    integer_token(s, int32_t(value), load);
    s.position = end;
}

void load_float(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    if (!float_syntax_q(start, end)) throw_error(s, start, end, TYPE_FLOAT);
    if (load) {
        double d;
        if (!read_decimal(start, end, 0, &d)) throw_error(s, start, end, TYPE_FLOAT);
        make_double(alloc_cell(s), TYPE_FLOAT, d);
    }
    s.token_type = TYPE_FLOAT;
    s.position = end;
}

void load_percent(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    // `end` points at the percent sign, which the automaton accepts without taking; hence end + 1
    // in the error ranges and in the final position.
    if (!float_syntax_q(start, end)) throw_error(s, start, end + 1, TYPE_FLOAT);
    if (load) {
        double d;
        // The shift of -2 stores the percentage as a fraction: 50% becomes 0.5.
        if (!read_decimal(start, end, -2, &d)) throw_error(s, start, end + 1, TYPE_FLOAT);
        make_double(alloc_cell(s), TYPE_PERCENT, d);
    }
    s.token_type = TYPE_PERCENT;
    s.position = end + 1;
}

void load_special_float(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t,
                        bool load) {
    double d;
    // The conversion doubles as the syntax check, so it runs even when nothing is loaded.
    if (!special_float(start, end, &d)) throw_error(s, start, end, TYPE_FLOAT);
    if (load) make_double(alloc_cell(s), TYPE_FLOAT, d);
    s.token_type = TYPE_FLOAT;
    s.position = end;
}

void load_tuple(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    uint8_t parts[MAX_TUPLE_PARTS];
    uint32_t count = 0;
    const uint8_t* p = start;
    while (p < end) {
        // Testing the count before a part is read keeps the write below inside `parts`. The digit
        // test refuses an empty part, as in "1..2".
        if (count == MAX_TUPLE_PARTS || !digit_q(*p)) throw_error(s, start, end, TYPE_TUPLE);
        uint32_t v = 0;
        while (p < end && digit_q(*p)) {
            v = v * 10 + uint32_t(*p++ - '0');
            // Checked after each digit, so a long run of digits stops at once and cannot wrap `v`.
            if (v > 255) throw_error(s, start, end, TYPE_TUPLE);
        }
        parts[count++] = uint8_t(v);
        if (p < end && *p++ != '.') throw_error(s, start, end, TYPE_TUPLE);
    }
    if (load) make_tuple(alloc_cell(s), parts, count);
    s.token_type = TYPE_TUPLE;
    s.position = end;
}

// 10x20: each side a signed integer; a fraction, an exponent or a value
// beyond 32 bits is refused, since a pair holds neither.
void load_pair(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    // One flag test refuses a dot on either side; an exponent fails later, because `e` is neither
    // a digit nor the separator.
    if (flags & F_DOT) throw_error(s, start, end, TYPE_PAIR);
    int32_t xy[2];
    const uint8_t* p = start;
    for (int i = 0; i < 2; i++) {
        bool negative = false;
        if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
        int64_t v = 0;
        const uint8_t* digits = p;
        while (p < end && digit_q(*p)) {
            v = v * 10 + (*p++ - '0');
            // The bound is 2^31, one above the largest integer, because the sign is not applied
            // yet and -2147483648 must pass. Stopping here also keeps `v` from overflowing.
            if (v > int64_t(1) << 31) throw_error(s, start, end, TYPE_PAIR);
        }
        if (negative) v = -v;
        // Refuses a side without digits, as in "10x", and a positive 2147483648 that the looser
        // bound let through.
        if (p == digits || v > std::numeric_limits<int32_t>::max())
            throw_error(s, start, end, TYPE_PAIR);
        xy[i] = int32_t(v);
        if (i == 0) {
            if (p >= end || (*p != 'x' && *p != 'X')) throw_error(s, start, end, TYPE_PAIR);
            p++;
        }
    }
    // Bytes left after the second side, as in "10x20x30", make the whole token invalid.
    if (p != end) throw_error(s, start, end, TYPE_PAIR);
    if (load) make_pair(alloc_cell(s), xy[0], xy[1]);
    s.token_type = TYPE_PAIR;
    s.position = end;
}

}  // namespace zef::lexer
