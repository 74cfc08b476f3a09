// binary!: bytes to text and back in base 2, 16, 58 and 64. The decoders
// read one code point at a time in the text's own unit; a ";" starts a
// comment that runs to the next line feed.
#include <cstring>
#include <vector>

#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/text/string.h"

namespace zef::binary {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";
constexpr char B58[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
constexpr char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr uint8_t SKIP = 64;
constexpr uint8_t INVALID = 128;

// Digit values of the base-58 and base-64 alphabets (skip for the
// separators backspace, tab, line feed, form feed, carriage return, space
// and the apostrophe; invalid for anything else).
struct digit_table {
    uint8_t value[128];
    constexpr explicit digit_table(const char* alphabet) : value() {
        for (uint32_t c = 0; c < 128; c++) value[c] = INVALID;
        for (uint32_t c : {8u, 9u, 10u, 12u, 13u, 32u, 39u}) value[c] = SKIP;
        for (uint32_t i = 0; alphabet[i]; i++) value[uint8_t(alphabet[i])] = uint8_t(i);
    }
};
constexpr digit_table B58_DIGITS(B58);
constexpr digit_table B64_DIGITS(B64);

// A character beyond the table is outside every alphabet.
uint8_t digit_of(const digit_table& table, uint32_t c) { return c < 128 ? table.value[c] : INVALID; }

int hex_value(uint32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    return -1;
}

// The characters of a text, with comments taken out.
struct reader {
    const uint8_t* p;
    uint32_t count;
    uint32_t unit;
    uint32_t i = 0;

    uint32_t at(uint32_t k) const { return string::get_char(p + size_t(k) * unit, unit); }
    // The next character outside a comment, or false at the end.
    bool next(uint32_t& c) {
        while (i < count) {
            c = at(i++);
            if (c != ';') return true;
            while (i < count && at(i) != '\n') i++;
            if (i < count) i++;
        }
        return false;
    }
};

// One step of long division of the big-endian digits from `start` on, in
// base `from`, by `to`; the quotient replaces the digits, and the
// remainder is the answer.
uint32_t divide_step(std::vector<uint8_t>& digits, uint32_t start, uint32_t from, uint32_t to) {
    uint32_t remainder = 0;
    for (uint32_t i = start; i < digits.size(); i++) {
        uint32_t v = remainder * from + digits[i];
        digits[i] = uint8_t(v / to);
        remainder = v % to;
    }
    return remainder;
}

struct output {
    node n;
    memory::series_buffer* b;
    uint8_t* w;
    explicit output(uint32_t capacity)
        : n(memory::alloc_bytes(capacity)), b(memory::buffer(n)), w(b->head_ptr()) {}
    void put(uint8_t byte) { *w++ = byte; }
    node finish() {
        b->tail = b->offset + uint32_t(w - b->head_ptr());
        return n;
    }
};

}  // namespace

// ---- encoders ----

char* enbase2(const uint8_t* bytes, uint32_t n, char* out) {
    for (uint32_t i = 0; i < n; i++)
        for (int bit = 7; bit >= 0; bit--) *out++ = (bytes[i] >> bit) & 1 ? '1' : '0';
    return out;
}

char* enbase16(const uint8_t* bytes, uint32_t n, char* out) {
    for (uint32_t i = 0; i < n; i++) {
        *out++ = HEX[bytes[i] >> 4];
        *out++ = HEX[bytes[i] & 15];
    }
    return out;
}

char* enbase64(const uint8_t* bytes, uint32_t n, char* out) {
    uint32_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6) *out++ = B64[(v >> k) & 63];
    }
    if (n - i == 2) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        *out++ = B64[v >> 18];
        *out++ = B64[(v >> 12) & 63];
        *out++ = B64[(v >> 6) & 63];
        *out++ = '=';
    } else if (n - i == 1) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        *out++ = B64[v >> 18];
        *out++ = B64[(v >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    }
    return out;
}

// Long division of the big-endian number by 58, in a scratch copy; the
// digits come out from the last, written backwards from the end of the
// room the caller gave (2 characters a byte), then moved to the front.
char* enbase58(const uint8_t* bytes, uint32_t n, char* out) {
    std::vector<uint8_t> number(bytes, bytes + n);
    uint32_t zeros = 0;
    while (zeros < n && number[zeros] == 0) zeros++;
    char* end = out + 2 * size_t(n);
    char* w = end;
    uint32_t start = zeros;
    while (start < n) {
        *--w = B58[divide_step(number, start, 256, 58)];
        while (start < n && number[start] == 0) start++;
    }
    while (w < end && *w == '1') w++;
    size_t digits = size_t(end - w);
    std::memmove(out + zeros, w, digits);
    std::memset(out, '1', zeros);
    return out + zeros + digits;
}

// ---- decoders ----

node debase2(const uint8_t* characters, uint32_t count, uint32_t unit) {
    output out(count / 8 ? count / 8 : 16);
    reader r{characters, count, unit};
    uint32_t bits = 0, value = 0, c;
    while (r.next(c)) {
        if (c <= ' ') continue;
        if (c != '0' && c != '1') return 0;
        value = value << 1 | (c - '0');
        if (++bits == 8) {
            out.put(uint8_t(value));
            bits = value = 0;
        }
    }
    return bits ? 0 : out.finish();
}

node debase16(const uint8_t* characters, uint32_t count, uint32_t unit) {
    output out(count / 2);
    reader r{characters, count, unit};
    int high = -1;
    uint32_t c;
    while (r.next(c)) {
        if (c <= ' ') continue;
        int v = hex_value(c);
        if (v < 0) return 0;
        if (high < 0) {
            high = v;
        } else {
            out.put(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    return out.finish();
}

node debase64(const uint8_t* characters, uint32_t count, uint32_t unit) {
    output out(uint32_t((uint64_t(count) + 3) * 3 / 4));
    reader r{characters, count, unit};
    uint32_t group = 0, have = 0, c;
    while (r.next(c)) {
        if (c == '=') {
            if (have == 3) {
                out.put(uint8_t(group >> 10));
                out.put(uint8_t(group >> 2));
            } else if (have == 2) {
                out.put(uint8_t(group >> 4));
            } else {
                return 0;
            }
            return out.finish();
        }
        uint8_t v = digit_of(B64_DIGITS, c);
        if (v == SKIP) continue;
        if (v == INVALID) return 0;
        group = group << 6 | v;
        if (++have == 4) {
            out.put(uint8_t(group >> 16));
            out.put(uint8_t(group >> 8));
            out.put(uint8_t(group));
            group = have = 0;
        }
    }
    return out.finish();
}

// Long division of the base-58 number by 256 in the digit array; the bytes
// come out from the last.
node debase58(const uint8_t* characters, uint32_t count, uint32_t unit) {
    std::vector<uint8_t> digits;
    digits.reserve(count);
    reader r{characters, count, unit};
    uint32_t c;
    while (r.next(c)) {
        uint8_t v = digit_of(B58_DIGITS, c);
        if (v == SKIP) continue;
        if (v == INVALID) return 0;
        digits.push_back(v);
    }
    uint32_t n = uint32_t(digits.size());
    uint32_t zeros = 0;
    while (zeros < n && digits[zeros] == 0) zeros++;
    std::vector<uint8_t> bytes(n);
    uint32_t w = n, start = zeros;
    while (start < n) {
        bytes[--w] = uint8_t(divide_step(digits, start, 58, 256));
        while (start < n && digits[start] == 0) start++;
    }
    while (w < n && bytes[w] == 0) w++;
    output out(zeros + (n - w));
    for (uint32_t i = 0; i < zeros; i++) out.put(0);
    for (uint32_t i = w; i < n; i++) out.put(bytes[i]);
    return out.finish();
}

}  // namespace zef::binary
