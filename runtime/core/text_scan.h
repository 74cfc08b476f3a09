// What the core and the datatypes ask of the lexer, which sits above them:
// make and to from text read the text as source (a block of its values, or
// its first value) or scan one number in the string's own unit, and a
// word's conversions check that a text is one word-shaped token. The lexer
// installs its functions here when it starts (lexer::init), before any code
// runs; the callers go through these slots and never name the lexer.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::text_scan {

struct services {
    // Scans a UTF-8 text as one whole value into `out`: false when it is not
    // one token. Until the lexer starts, word::scan_stand_in.
    bool (*scan_one)(const uint8_t* utf8, uint32_t length, cell* out) = nullptr;
    // The values of `length` characters of a string from its index (all of
    // them up to the tail when negative), as a block into `destination`.
    int32_t (*load_block)(cell* destination, const cell* string, int64_t length) = nullptr;
    // The first value of a text, pushed and answered; none when the text
    // does not lex. Only a language error is taken for a failure: any other
    // exit on the way (a throw, a halt) passes through.
    cell* (*load_one)(const cell* text) = nullptr;
    // Readers of string content in its own unit (1, 2 or 4 bytes): failure
    // is a negative code in `error` (untouched on success), never raised.
    int32_t (*scan_integer)(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error) = nullptr;
    double (*scan_float)(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error) = nullptr;
    void (*scan_money)(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error,
                       cell* result) = nullptr;
};

extern services hooks;

inline bool scan_one(const uint8_t* utf8, uint32_t length, cell* out) {
    return hooks.scan_one(utf8, length, out);
}
inline int32_t load_block(cell* destination, const cell* string, int64_t length) {
    return hooks.load_block(destination, string, length);
}
inline cell* load_one(const cell* text) { return hooks.load_one(text); }
inline int32_t scan_integer(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error) {
    return hooks.scan_integer(text, length, unit, error);
}
inline double scan_float(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error) {
    return hooks.scan_float(text, length, unit, error);
}
inline void scan_money(const uint8_t* text, int64_t length, uint32_t unit, int32_t* error,
                       cell* result) {
    hooks.scan_money(text, length, unit, error, result);
}

}  // namespace zef::text_scan
