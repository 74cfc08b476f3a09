// The JSON routines: the decoder's grammar and the encoder's walk (their
// own files), and the escape resolver they share with `unescape`. The
// resolver works in place, reading ahead of where it writes, so a string
// already copied out of the input is never copied again.
#include <cstdint>

#include "library/json_routines.h"
#include "library/routines.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/stack.h"

namespace zef::library {

namespace {

using routine::machine_value;

constexpr uint32_t HIGH_FIRST = 0xD800, LOW_FIRST = 0xDC00, LOW_LAST = 0xDFFF;
// A low half with no high half before it cannot stand in a char!: it is
// read as the replacement character.
constexpr uint32_t REPLACEMENT = 0xFFFD;

int hex_value(uint32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

// The four hexadecimal digits at index i, or -1 when one is missing or is
// not a digit.
int32_t hex4(memory::series_buffer* b, uint32_t i, uint32_t end) {
    if (end - i < 4) return -1;
    int32_t v = 0;
    for (uint32_t k = 0; k < 4; k++) {
        int d = hex_value(string::char_at(b, i + k));
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

uint32_t short_escape(uint32_t c) {
    switch (c) {
        case '"': case '\\': case '/': return c;
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        default: return 0;
    }
}

}  // namespace

namespace json {

void unescape_in_place(cell* s) {
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t end = b->length();
    uint32_t r = uint32_t(series_head(s)), w = r;
    while (r < end) {
        uint32_t c = string::char_at(b, r++);
        if (c == '\\' && r < end) {
            uint32_t e = string::char_at(b, r++);
            if (e == 'u') {
                int32_t cp = hex4(b, r, end);
                if (cp < 0) fire(err::script_invalid_data, s);
                r += 4;
                if (uint32_t(cp) >= HIGH_FIRST && uint32_t(cp) < LOW_FIRST) {
                    int32_t low = end - r >= 6 && string::char_at(b, r) == '\\' &&
                                          string::char_at(b, r + 1) == 'u'
                                      ? hex4(b, r + 2, end)
                                      : -1;
                    if (low < int32_t(LOW_FIRST) || low > int32_t(LOW_LAST))
                        fire(err::script_invalid_data, s);
                    r += 6;
                    cp = 0x10000 + (cp - HIGH_FIRST) * 1024 + (low - LOW_FIRST);
                } else if (uint32_t(cp) >= LOW_FIRST && uint32_t(cp) <= LOW_LAST) {
                    cp = REPLACEMENT;
                }
                c = uint32_t(cp);
            } else if (uint32_t v = short_escape(e)) {
                c = v;
            } else {
                c = e;
            }
        }
        b = string::store_char(b, w++, c);
    }
    string::truncate(b, w);
}

}  // namespace json

namespace {

machine_value unescape(const machine_value*) {
    json::unescape_in_place(stack::arg(0));
    machine_value result;
    result.c = stack::arguments();
    return result;
}

const routine_def JSON_ROUTINES[] = {
    {"unescape", unescape},
    {"decode-text", json::decode},
    {"encode-value", json::encode},
};

}  // namespace

routine_table json_routines() {
    return {JSON_ROUTINES, uint32_t(sizeof JSON_ROUTINES / sizeof JSON_ROUTINES[0]), false};
}

}  // namespace zef::library
