// Single-code-point UTF-8 and UTF-16 coding and the UTF-8 range helpers.
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/fire.h"
#include "runtime/unicode/codecs.h"

namespace zef::unicode {

// Byte classes, then the transitions (state premultiplied by 12, plus the
// class). Overlong forms, surrogates and values above 10FFFFh reject.
const uint8_t utf8_dfa[256 + 108] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    8, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    10, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 11, 6, 6, 6, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,

    0, 12, 24, 36, 60, 96, 84, 12, 12, 12, 48, 72, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 0, 12, 12, 12, 12, 12, 0, 12, 0, 12, 12, 12, 24, 12, 12, 12, 12, 12, 24, 12, 24, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12, 12, 12, 12, 24, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12, 12, 36, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,
    12, 36, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
};

namespace {

[[noreturn]] void fire_invalid_char(uint32_t cp) {
    cell value{TYPE_INTEGER, 0, cp, 0};
    fire(err::script_invalid_char, &value);
}

// Range of the second byte allowed after a lead byte; the rest of the
// followers are always 80h-BFh. The narrow ranges exclude overlong forms
// (E0, F0), surrogates (ED) and values above 10FFFFh (F4).
struct follower_range {
    uint8_t low, high;
};
inline follower_range second_byte_range(uint8_t lead) {
    switch (lead) {
        case 0xE0: return {0xA0, 0xBF};
        case 0xED: return {0x80, 0x9F};
        case 0xF0: return {0x90, 0xBF};
        case 0xF4: return {0x80, 0x8F};
        default: return {0x80, 0xBF};
    }
}

}  // namespace

// The error's argument is a binary! of the (up to) four bytes that start
// the bad sequence.
void fire_invalid_utf8(const uint8_t* p, uint32_t available) {
    uint32_t n = available < 4 ? available : 4;
    node bytes = memory::alloc_bytes(4);
    memory::series_buffer* b = memory::buffer(bytes);
    std::memcpy(b->head_ptr(), p, n);
    b->tail = b->offset + n;
    cell value{TYPE_BINARY, 0, bytes, 0};
    fire(err::access_invalid_utf8, &value);
}

int32_t utf8_decode_checked(const uint8_t* p, uint32_t& length) {
    uint32_t available = length;
    uint8_t lead = p[0];
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    uint32_t need;
    uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        cp = lead & 0x07u;
    } else {
        fire_invalid_utf8(p, available);
    }
    // Followers already present are checked first: a sequence that is bad
    // so far is an error even when the input ends inside it.
    follower_range r = second_byte_range(lead);
    for (uint32_t i = 1; i < need && i < available; i++) {
        uint8_t f = p[i];
        if (f < r.low || f > r.high) fire_invalid_utf8(p, available);
        r = {0x80, 0xBF};
        cp = (cp << 6) | (f & 0x3Fu);
    }
    if (available < need) return -1;
    if (cp == 0xFFFE) fire_invalid_utf8(p, available);
    length = need;
    return int32_t(cp);
}

uint32_t utf8_char_size(uint32_t cp) {
    if (cp <= 0x7F) return 1;
    if (cp <= 0x7FF) return 2;
    if (cp <= 0xFFFF) return 3;
    if (cp <= 0x10FFFF) return 4;
    fire_invalid_char(cp);
}

uint32_t encode_utf8(uint32_t cp, uint8_t* out) {
    if (cp <= 0x7F) {
        out[0] = uint8_t(cp);
        return 1;
    }
    if (cp <= 0x7FF) {
        out[0] = uint8_t(0xC0 | (cp >> 6));
        out[1] = uint8_t(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp <= 0xFFFF) {
        out[0] = uint8_t(0xE0 | (cp >> 12));
        out[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (cp & 0x3F));
        return 3;
    }
    if (cp <= 0x10FFFF) {
        out[0] = uint8_t(0xF0 | (cp >> 18));
        out[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
        out[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        out[3] = uint8_t(0x80 | (cp & 0x3F));
        return 4;
    }
    fire_invalid_char(cp);
}

uint32_t encode_utf8_limited(uint32_t cp, uint8_t* out, uint32_t budget) {
    uint8_t full[4];
    uint32_t n = encode_utf8(cp, full);
    if (budget < n) n = budget;
    std::memcpy(out, full, n);
    return n;
}

uint32_t encode_utf16(uint32_t cp, char16_t* out) {
    if (cp < 0x10000) {
        out[0] = char16_t(cp);
        return 1;
    }
    if (cp > 0x10FFFF) return 0;
    cp -= 0x10000;
    out[0] = char16_t(0xD800 | (cp >> 10));
    out[1] = char16_t(0xDC00 | (cp & 0x3FF));
    return 2;
}

uint32_t utf8_length(const uint8_t* begin, const uint8_t* end) {
    uint32_t n = 0;
    int32_t cp;
    for (const uint8_t* p = begin; p < end; n++) {
        if (*p < 0x80) {
            p++;
            continue;
        }
        p = fast_decode_utf8_char(p, end, cp);
    }
    return n;
}

const uint8_t* utf8_skip(const uint8_t* begin, const uint8_t* end, uint32_t n) {
    const uint8_t* p = begin;
    int32_t cp;
    while (n > 0 && p < end) {
        p = fast_decode_utf8_char(p, end, cp);
        n--;
    }
    return p;
}

std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = p + text.size();
    while (p < end) {
        int32_t cp;
        const uint8_t* next = fast_decode_utf8_char(p, end, cp);
        if (cp < 0 || cp == 0xFFFE) {
            out += "\xEF\xBF\xBD";
            // A bad follower starts the next sequence: it is read again.
            p = cp < 0 ? p + 1 : next;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), size_t(next - p));
        p = next;
    }
    return out;
}

uint64_t utf8_size(const uint8_t* begin, const uint8_t* end, uint32_t unit) {
    uint64_t total = 0;
    switch (unit) {
        case 1:
            for (const uint8_t* p = begin; p < end; p++) total += *p < 0x80 ? 1 : 2;
            return total;
        case 2:
        case 4:
            for (const uint8_t* p = begin; p < end; p += unit) {
                uint32_t cp;
                if (unit == 2) {
                    uint16_t v;
                    std::memcpy(&v, p, 2);
                    cp = v;
                } else {
                    std::memcpy(&cp, p, 4);
                }
                total += utf8_char_size(cp);
            }
            return total;
        default:
            unreachable_switch();
    }
}

}  // namespace zef::unicode
