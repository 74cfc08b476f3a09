// Making the compound scalars inside their cells, as the value natives need
// them (max and min, zero?, the sign tests, as-pair and the points); their
// payload words are read through runtime/base/value.h. money! has its sign in
// header bit 14, the currency in payload byte 0 and packed decimal digits
// in payload bytes 1-11.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/value.h"
#include "runtime/datatypes/numbers/money.h"

namespace zef::natives::scalar {

// Writers keep the cell's flag bits (the new-line marker) and set the type.
inline cell* make_pair(cell* c, int32_t x, int32_t y) {
    *c = cell{(c->header & ~TYPE_MASK) | TYPE_PAIR, 0, uint32_t(x), uint32_t(y)};
    return c;
}

inline cell* make_point2D(cell* c, float x, float y) {
    cell_ops::set_type(c, TYPE_POINT2D);
    set_point_coord(c, 0, x);
    set_point_coord(c, 1, y);
    set_point_coord(c, 2, 0.0f);
    return c;
}
inline cell* make_point3D(cell* c, float x, float y, float z) {
    cell_ops::set_type(c, TYPE_POINT3D);
    set_point_coord(c, 0, x);
    set_point_coord(c, 1, y);
    set_point_coord(c, 2, z);
    return c;
}

// -1, 0 or 1; all digits zero is zero whatever the sign bit says.
inline int money_sign(const cell* c) { return money::sign_q(c); }

}  // namespace zef::natives::scalar
