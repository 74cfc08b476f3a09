// What the two halves of money! share: the amount as an exact integer of
// hundred-thousandths, and the action entries that the arithmetic half
// implements and the registration lists.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::money {

// An amount's 22 digits as one integer (the amount times 10^5). Products
// and scaled dividends of two such integers stay below 10^28, well inside
// 128 bits, so arithmetic on them is exact without a digit loop.
using magnitude = unsigned __int128;
constexpr magnitude LIMIT = magnitude(10000000000ull) * 1000000000000ull;  // 10^22
constexpr magnitude SCALE = 100000;  // one unit, 10^5 hundred-thousandths

magnitude magnitude_of(const cell* c);
// The digits of a magnitude below LIMIT.
void set_magnitude(cell* c, magnitude m);

// script/type-limit naming money!.
[[noreturn]] void fire_overflow();

namespace entries {

cell* absolute();
cell* add();
cell* divide();
cell* multiply();
cell* negate(cell* value);
cell* remainder();
cell* subtract();
cell* round(cell* value, cell* scale, bool even, bool down, bool half_down, bool floor,
            bool ceiling, bool half_ceiling);
int compare(cell* value, cell* other, int op);
cell* random(cell* value, bool seed, bool secure, bool only);
bool even_q(cell* value);
bool odd_q(cell* value);

}  // namespace entries

}  // namespace zef::money
