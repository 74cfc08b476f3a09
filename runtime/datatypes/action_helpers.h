// Small services that many actions share: converting a number argument or
// a double to a 32-bit integer with a range check, and filling memory with
// a repeated pattern.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::number {

// An integer! cell's value, or a float! truncated toward zero; a float
// outside the int32 range, or NaN, raises script/out-of-range with it.
int32_t to_integer_checked(const cell* value);

// The double truncated toward zero; math/overflow when that is no 32-bit
// integer (or the double is NaN), since converting it would be undefined
// behaviour. Every count that time! and date! derive from seconds comes
// through here.
int32_t truncate_to_int32(double d);

}  // namespace zef::number

namespace zef::memory {

// The first n bytes at the address are the pattern; repeats it to fill
// n x count bytes, doubling the copied length each time. Answers the end.
uint8_t* fill_pattern(uint8_t* address, uint32_t n, uint32_t count);

}  // namespace zef::memory
