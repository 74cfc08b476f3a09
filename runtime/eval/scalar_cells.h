// Reading and writing the compound scalars inside their cells, as the
// value natives need them (max and min, zero?, the sign tests, as-pair and
// the points). The layouts are fixed: pair! holds x and y as int32 in words
// 2-3; point2D! and point3D! hold float32 coordinates in words 1-3; tuple!
// keeps its length in header bits 19-22 and its bytes in the payload from
// word 1's low byte; money! has its sign in header bit 14, the currency in
// payload byte 0 and packed decimal digits in payload bytes 1-11.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/cell.h"
#include "runtime/datatypes/money.h"

namespace zef::natives::scalar {

// Writers keep the cell's flag bits (the new-line marker) and set the type.
inline int32_t pair_x(const cell* c) { return int32_t(c->data2); }
inline int32_t pair_y(const cell* c) { return int32_t(c->data3); }
inline cell* make_pair(cell* c, int32_t x, int32_t y) {
    cell_ops::set_type(c, TYPE_PAIR);
    c->data1 = 0;
    c->data2 = uint32_t(x);
    c->data3 = uint32_t(y);
    return c;
}

inline float coord(const cell* c, int i) {
    float f;
    std::memcpy(&f, reinterpret_cast<const uint8_t*>(c) + 4 + 4 * i, sizeof f);
    return f;
}
inline void set_coord(cell* c, int i, float f) {
    std::memcpy(reinterpret_cast<uint8_t*>(c) + 4 + 4 * i, &f, sizeof f);
}
inline cell* make_point2D(cell* c, float x, float y) {
    cell_ops::set_type(c, TYPE_POINT2D);
    set_coord(c, 0, x);
    set_coord(c, 1, y);
    c->data3 = 0;
    return c;
}
inline cell* make_point3D(cell* c, float x, float y, float z) {
    cell_ops::set_type(c, TYPE_POINT3D);
    set_coord(c, 0, x);
    set_coord(c, 1, y);
    set_coord(c, 2, z);
    return c;
}

constexpr uint32_t TUPLE_LENGTH_SHIFT = 19;
constexpr uint32_t TUPLE_LENGTH_MASK = 0xFu << TUPLE_LENGTH_SHIFT;
inline uint32_t tuple_length(const cell* c) { return (c->header >> TUPLE_LENGTH_SHIFT) & 0x0Fu; }
inline void set_tuple_length(cell* c, uint32_t n) {
    c->header = (c->header & ~TUPLE_LENGTH_MASK) | (n << TUPLE_LENGTH_SHIFT);
}
inline uint8_t* tuple_bytes(cell* c) { return reinterpret_cast<uint8_t*>(c) + 4; }
inline const uint8_t* tuple_bytes(const cell* c) {
    return reinterpret_cast<const uint8_t*>(c) + 4;
}

// -1, 0 or 1; all digits zero is zero whatever the sign bit says.
inline int money_sign(const cell* c) { return money::sign_q(c); }

}  // namespace zef::natives::scalar
