// date!: a proleptic Gregorian date in a packed word 1 (year, time bit,
// month, day, zone) with the time of day in words 2-3, stored in UTC
// relative to the start of the local day. Every change goes through day
// numbers, so results are always valid dates.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::date {

constexpr uint32_t TIME_BIT = 1u << 16;
constexpr uint32_t ZONE_MASK = 0x7Fu;
constexpr uint32_t ZONE_SIGN = 1u << 6;
constexpr double SECONDS_PER_DAY = 86400.0;

inline int32_t year_of(uint32_t bits) { return int32_t(bits) >> 17; }
inline int32_t month_of(uint32_t bits) { return int32_t((bits >> 12) & 15); }
inline int32_t day_of(uint32_t bits) { return int32_t((bits >> 7) & 31); }
inline uint32_t zone_of(uint32_t bits) { return bits & ZONE_MASK; }

uint32_t pack(int32_t year, int32_t month, int32_t day, uint32_t zone, bool time);
// Day numbers are 64-bit on the way in, so that fields and arithmetic that
// run far past the calendar reach the range test in from_days instead of
// wrapping; the day number of a packed date always fits 32 bits.
int64_t to_days(int64_t year, int32_t month, int64_t day);
inline int32_t to_days(uint32_t bits) { return int32_t(to_days(year_of(bits), month_of(bits), day_of(bits))); }
// Raises math/overflow for a day whose year the packed word cannot hold.
uint32_t from_days(int64_t days, uint32_t zone, bool time);
double zone_seconds(uint32_t zone);
// Carries whole days out of the stored seconds; answers the day number.
int64_t normalize_time(int64_t days, double& seconds, uint32_t zone);
// Seconds since 1970-01-01 UTC; math/overflow outside the 32 bits that hold
// 13-Dec-1901/20:45:52 to 19-Jan-2038/3:14:07.
int32_t to_epoch_seconds(const cell* date);
void register_type();

}  // namespace zef::date
