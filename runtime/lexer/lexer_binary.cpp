// Binary literals #{...}, 2#{...}, 16#{...} and 64#{...}: the three
// decoders read the text between the braces into bytes, or find the first
// byte that is not allowed.
#include "runtime/base/series.h"
#include "runtime/lexer/lexer_internal.h"
#include "runtime/lexer/lexer_values.h"

namespace zef::lexer {

namespace {

// Turns the text of a binary literal into a binary value. The loader reads the base prefix, sizes
// a buffer from the length of the text, then hands the range to the decoder for that base, which
// writes bytes through `out` and reports how many through `count`. When the scan only checks
// syntax, no cell is made and the same decoder runs with a null `out`, so both modes apply the
// same rules. The decoders share no state, and the tail of the series is set from the count once
// decoding has succeeded.
constexpr uint32_t MAX_BASE = 64;

inline bool blank_q(uint8_t b) { return b == '\t' || b == '\n' || b == '\r' || b == ' '; }

inline int base64_digit(uint8_t b) {
    if (b >= 'A' && b <= 'Z') return b - 'A';
    if (b >= 'a' && b <= 'z') return b - 'a' + 26;
    if (b >= '0' && b <= '9') return b - '0' + 52;
    if (b == '+') return 62;
    if (b == '/') return 63;
    return -1;
}

// Base 64 skips more than the other bases do: backspace, form feed and the apostrophe as well as
// the four blanks.
inline bool base64_skipped_q(uint8_t b) {
    return b == 0x08 || b == '\t' || b == '\n' || b == 0x0C || b == '\r' || b == ' ' || b == '\'';
}

const uint8_t* skip_comment(const uint8_t* p, const uint8_t* end) {
    while (p < end && *p != '\n') p++;
    // Stops on the line feed itself, which the callers then skip as a blank.
    return p;
}

// Past the white space and `;` comments that bases 2 and 16 allow anywhere.
const uint8_t* skip_filler(const uint8_t* p, const uint8_t* end) {
    for (;;) {
        while (p < end && blank_q(*p)) p++;
        if (p >= end || *p != ';') return p;
        p = skip_comment(p, end);
    }
}

// Each decoder answers null on success, else the first invalid byte (the
// end for an incomplete last group); with `out` null nothing is stored.
const uint8_t* decode_base16(const uint8_t* p, const uint8_t* end, uint8_t* out, size_t* count) {
    size_t n = 0;
    int high = -1;
    // Remembers where an unpaired digit stands: for #{ABC} the answer is the position of C, not
    // the end.
    const uint8_t* lone = nullptr;
    while ((p = skip_filler(p, end)) < end) {
        int v = hex_digit(*p);
        if (v < 0) return p;
        if (high < 0) {
            high = v;
            lone = p;
        } else {
            if (out) out[n] = uint8_t(high * 16 + v);
            n++;
            high = -1;
        }
        p++;
    }
    *count = n;
    return high >= 0 ? lone : nullptr;
}

const uint8_t* decode_base2(const uint8_t* p, const uint8_t* end, uint8_t* out, size_t* count) {
    size_t n = 0;
    uint32_t bits = 0, value = 0;
    while ((p = skip_filler(p, end)) < end) {
        if (*p != '0' && *p != '1') return p;
        // The first digit is the highest bit: 00000101 gives 5.
        value = (value << 1) | uint32_t(*p - '0');
        if (++bits == 8) {
            if (out) out[n] = uint8_t(value);
            n++;
            bits = value = 0;
        }
        p++;
    }
    *count = n;
    return bits != 0 ? end : nullptr;
}

const uint8_t* decode_base64(const uint8_t* p, const uint8_t* end, uint8_t* out, size_t* count) {
    size_t n = 0;
    uint32_t group = 0, k = 0;
    auto emit = [&](uint8_t byte) {
        if (out) out[n] = byte;
        n++;
    };
    while (p < end) {
        uint8_t b = *p;
        if (b == ';') {
            p = skip_comment(p, end);
            continue;
        }
        if (base64_skipped_q(b)) {
            p++;
            continue;
        }
        // With two characters the group holds 12 bits and the low 4 are dropped; with three it
        // holds 18 and the low 2 are dropped. For "TQ==" the group is 19 * 64 + 16 = 1232, and
        // 1232 >> 4 = 77. Padding after no character or one is invalid.
        if (b == '=') {
            // Padding ends the data: one byte after two characters, two
            // after three.
            if (k == 2) emit(uint8_t(group >> 4));
            else if (k == 3) emit(uint8_t(group >> 10)), emit(uint8_t(group >> 2));
            else return p;
            *count = n;
            return nullptr;
        }
        int v = base64_digit(b);
        if (v < 0) return p;
        group = (group << 6) | uint32_t(v);
        if (++k == 4) {
            emit(uint8_t(group >> 16));
            emit(uint8_t(group >> 8));
            emit(uint8_t(group));
            group = k = 0;
        }
        p++;
    }
    *count = n;
    return k != 0 ? end : nullptr;
}

}  // namespace

void load_binary(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    const uint8_t* p = start;
    uint32_t base = 16;
    if (*p != '#') {
        base = 0;
        // Reading stops once the base exceeds 64, so a long run of digits cannot overflow.
        while (p < end && *p >= '0' && *p <= '9' && base <= MAX_BASE)
            base = base * 10 + uint32_t(*p++ - '0');
    }
    if ((base != 2 && base != 16 && base != 64) || end - p < 2 || p[0] != '#' || p[1] != '{')
        throw_error(s, start, end + 1, TYPE_BINARY);
    const uint8_t* content = p + 2;
    size_t length = size_t(end - content);
    // An upper bound, since blanks and comments count as digits here: "0A FF" has length 5,
    // capacity 2 and gives 2 bytes. Base 64 rounds up to whole groups, so "TQ==" reserves 3 bytes
    // and uses 1.
    size_t capacity = base == 16 ? length / 2 : base == 2 ? length / 8 : (length + 3) / 4 * 3;

    uint8_t* bytes = nullptr;
    cell* c = nullptr;
    if (load) {
        c = alloc_cell(s);
        make_binary(c, uint32_t(capacity));
        bytes = series_buffer_of(c)->data();
    }
    size_t n = 0;
    const uint8_t* bad = base == 16 ? decode_base16(content, end, bytes, &n)
                         : base == 2 ? decode_base2(content, end, bytes, &n)
                                     : decode_base64(content, end, bytes, &n);
    if (bad) throw_error(s, bad, end + 1, TYPE_BINARY);
    if (c) {
        memory::series_buffer* b = series_buffer_of(c);
        // Cuts the series from its estimated capacity to the bytes really decoded.
        b->tail = b->offset + uint32_t(n);
    }
    s.token_type = TYPE_BINARY;
    // `end` is the closing brace, so the scan resumes after it.
    s.position = end + 1;
}

}  // namespace zef::lexer
