// Single-code-point UTF-8 and UTF-16 coding and the UTF-8 range helpers.
#include "runtime/unicode/utf8.h"

#include <string>
#include <string_view>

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

// The units go to out, which needs room for two; a result of 0 leaves it untouched. A surrogate
// code point passes through as a single unit.
uint32_t encode_utf16(uint32_t cp, char16_t* out) {
    if (cp < 0x10000) {
        out[0] = char16_t(cp);
        return 1;
    }
    if (cp > 0x10FFFF) return 0;
    // Leaves 20 bits, ten for each half: 1F600h becomes F600h, which gives D83Dh and DE00h.
    cp -= 0x10000;
    out[0] = char16_t(0xD800 | (cp >> 10));
    out[1] = char16_t(0xDC00 | (cp & 0x3FF));
    return 2;
}

uint32_t utf8_length(const uint8_t* begin, const uint8_t* end) {
    uint32_t n = 0;
    int32_t cp;
    for (const uint8_t* p = begin; p < end; n++) {
        // ASCII skips the decoder; the loop's n++ still counts it after continue.
        if (*p < 0x80) {
            p++;
            continue;
        }
        p = fast_decode_utf8_char(p, end, cp);
    }
    return n;
}

// Steps as utf8_length counts, so skipping that many code points lands exactly on end.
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
    // Only a first guess: a bad byte grows to three, so the result can outgrow it.
    out.reserve(text.size());
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = p + text.size();
    while (p < end) {
        int32_t cp;
        const uint8_t* next = fast_decode_utf8_char(p, end, cp);
        // The two cases advance differently. U+FFFE is a whole three-byte sequence and is replaced
        // once, while an invalid one gives up only its lead byte. So a cut-off E2 82 at the end
        // becomes two U+FFFD, though utf8_length counts it as one, and E2 41 becomes U+FFFD and
        // then A.
        if (cp < 0 || cp == 0xFFFE) {
            out += "\xEF\xBF\xBD";
            // A bad follower starts the next sequence: it is read again.
            p = cp < 0 ? p + 1 : next;
            continue;
        }
        // Valid sequences are copied byte for byte, not encoded again.
        out.append(reinterpret_cast<const char*>(p), size_t(next - p));
        p = next;
    }
    return out;
}

}  // namespace zef::unicode
