// The cells the loaders build, one helper per datatype. Each keeps the
// header flags the output cell already has (the new-line flag) and lays the
// payload out as the datatype's cell layout says; a datatype's own maker
// takes over here once the datatype exists.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/base/cell.h"
#include "runtime/base/value.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/tuple.h"

namespace zef::lexer {

inline void set_cell(cell* c, uint32_t type, uint32_t w1, uint32_t w2, uint32_t w3) {
    *c = cell{(c->header & ~TYPE_MASK) | type, w1, w2, w3};
}

inline void make_integer(cell* c, int32_t v) { integer::make_at(c, v); }
inline void make_char(cell* c, uint32_t cp) { set_cell(c, TYPE_CHAR, 0, cp, 0); }

// float!, percent! and time! keep their double in words 2-3.
inline void make_double(cell* c, uint32_t type, double d) {
    set_cell(c, type, 0, 0, 0);
    cell_ops::set_double(c, d);
}

// date!: the packed date in word 1, the time of day (UTC) in words 2-3.
inline void make_date(cell* c, uint32_t packed, double seconds) {
    set_cell(c, TYPE_DATE, packed, 0, 0);
    cell_ops::set_double(c, seconds);
}

inline void make_pair(cell* c, int32_t x, int32_t y) {
    set_cell(c, TYPE_PAIR, 0, uint32_t(x), uint32_t(y));
}

inline uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline void make_point2d(cell* c, float x, float y) {
    set_cell(c, TYPE_POINT2D, float_bits(x), float_bits(y), 0);
}
inline void make_point3d(cell* c, float x, float y, float z) {
    set_cell(c, TYPE_POINT3D, float_bits(x), float_bits(y), float_bits(z));
}

// tuple!: the length in header bits 19-22, byte i in payload byte i - 1;
// fewer than 3 bytes are padded with zeros.
inline void make_tuple(cell* c, const uint8_t* bytes, uint32_t count) { tuple::make_at(c, bytes, count); }

// A string-family value of the type and unit with room for `capacity`
// characters.
void make_text(cell* c, uint32_t type, uint32_t capacity, uint32_t unit);
// An empty binary! with room for `capacity` bytes.
void make_binary(cell* c, uint32_t capacity);

// Turns a block of alternating keys and values into a map!.
void make_map(cell* c);
// Whether values of the datatype may be map keys.
bool map_key_type_q(uint32_t type);

}  // namespace zef::lexer
