// The UTF-8 steps that names need: decoding a name into code points and
// encoding code points back. A stand-in until the Unicode text codecs
// land: strict enough for names (which the lexer and the runtime make from
// valid UTF-8); an invalid byte reads as itself. Replace with the codecs'
// decoder and encoder once they exist; callers do not change.
#pragma once

#include <cstdint>

namespace zef::name_text {

// The code point at p (p < end), advancing p past it.
inline uint32_t next(const uint8_t*& p, const uint8_t* end) {
    uint32_t c = *p++;
    if (c < 0x80) return c;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = more == 3 ? (c & 0x07) : more == 2 ? (c & 0x0F) : (c & 0x1F);
    if (more == 0 || end - p < more) return c;
    for (int i = 0; i < more; i++) {
        if ((p[i] & 0xC0) != 0x80) return c;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += more;
    return cp;
}

// Writes the UTF-8 form of cp at out (room for 4 bytes); returns its length.
inline uint32_t encode(uint32_t cp, uint8_t* out) {
    if (cp < 0x80) {
        out[0] = uint8_t(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = uint8_t(0xC0 | (cp >> 6));
        out[1] = uint8_t(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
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

}  // namespace zef::name_text
