// UTF-8 and UTF-16 at the level of single code points and byte ranges:
// the decoder's tables, the encoders and the range helpers. Nothing here
// raises or allocates, so that the OS layer's console writes and the core
// share one encoder; the checked forms that raise the language's errors
// and the conversions of whole strings are in runtime/core/text_codecs.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zef::unicode {

// The table-driven DFA decoder: 256 byte classes, then 9 states x 12
// classes premultiplied by 12; state 0 accepts, 12 rejects.
extern const uint8_t utf8_dfa[256 + 108];
constexpr uint32_t DFA_ACCEPT = 0;
constexpr uint32_t DFA_REJECT = 12;
constexpr uint32_t MAX_CODE_POINT = 0x10FFFF;

// Decodes one sequence starting at p without reading at or past end (p <
// end). cp gets the code point, or -1 for an invalid or cut-off sequence;
// the returned position is after the bytes consumed (a bad lead byte
// consumes just itself, a bad follower is consumed with the sequence).
inline const uint8_t* fast_decode_utf8_char(const uint8_t* p, const uint8_t* end, int32_t& cp) {
    uint32_t byte = *p++;
    uint32_t k = utf8_dfa[byte];
    uint32_t code = (0xFFu >> k) & byte;
    uint32_t state = utf8_dfa[256 + k];
    while (state != DFA_ACCEPT) {
        if (state == DFA_REJECT || p == end) {
            cp = -1;
            return p;
        }
        byte = *p++;
        code = (code << 6) | (byte & 0x3Fu);
        state = utf8_dfa[256 + state + utf8_dfa[byte]];
    }
    cp = int32_t(code);
    return p;
}

// 4 for 1111xxxx, 3 for 1110xxxx, 2 for 110xxxxx, 0 for any other byte.
inline uint32_t utf8_lead_length(uint8_t b) {
    if ((b & 0xF0) == 0xF0) return 4;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xE0) == 0xC0) return 2;
    return 0;
}

// Bytes of the UTF-8 form of a code point up to MAX_CODE_POINT; the caller
// has checked the range (utf8_char_size raises above it).
inline uint32_t code_point_size(uint32_t cp) {
    return cp <= 0x7F ? 1 : cp <= 0x7FF ? 2 : cp <= 0xFFFF ? 3 : 4;
}

// Writes the UTF-8 form (1-4 bytes) of a code point up to MAX_CODE_POINT,
// which the caller has checked, and answers its length.
inline uint32_t put_utf8(uint32_t cp, uint8_t* out) {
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
    out[0] = uint8_t(0xF0 | (cp >> 18));
    out[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
    out[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    out[3] = uint8_t(0x80 | (cp & 0x3F));
    return 4;
}

// One unit below 10000h, a surrogate pair up to 10FFFFh, 0 above.
uint32_t encode_utf16(uint32_t cp, char16_t* out);

// Code points between begin and end as the fast decoder reads them (an
// invalid sequence counts as one).
uint32_t utf8_length(const uint8_t* begin, const uint8_t* end);
// The position after n code points, or end when it comes first.
const uint8_t* utf8_skip(const uint8_t* begin, const uint8_t* end, uint32_t n);
// Text that is UTF-8 by convention only (names and data from the system,
// the clipboard): every byte that starts no valid sequence, and U+FFFE,
// which the decoders keep for themselves, becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

}  // namespace zef::unicode
