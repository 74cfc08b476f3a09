// float!: an IEEE double in words 2-3. percent! and time! share the layout
// and most of the actions, so the dispatcher and the comparison here decide
// the result types of mixed arithmetic among integer!, float!, percent! and
// time!.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::float_ {

struct constants_t {
    double largest;     // the largest finite double
    double infinity;
    double minus_infinity;
    double nan;         // a quiet NaN
    double below_half;  // 0.49999999999999994, the largest double below 0.5
};
extern const constants_t constants;

inline double get(const cell* c) { return cell_ops::get_double(c); }

// The whole header is written: the cell becomes a float! with the double.
cell* set(cell* c, double d);
cell* box(double d);
cell* push(double d);

double absolute_bits(double d);
// Exponent bits all ones: an infinity or a NaN.
bool special_q(double d);

// The tolerant equality of = : never for NaN or infinities; otherwise
// equal IEEE values, values closer than 2^-52, or values at most 10 units
// in the last place apart.
bool near_equal_q(double a, double b);
bool near_equal32_q(float a, float b);

double arith(double x, double y, int op);
cell* do_math(int op);
int32_t to_nearest_int(double d);
// A double from 0 to x inclusive: one twister draw, or two secure ones
// for a finer grain.
double random_value(double x, bool secure);

// Entries that integer! delegates to and percent! inherits.
int compare(cell* value, cell* other, int op);
cell* power();
cell* round(cell* value, cell* scale, bool even, bool down, bool half_down, bool floor,
            bool ceiling, bool half_ceiling);

void register_type();

}  // namespace zef::float_
