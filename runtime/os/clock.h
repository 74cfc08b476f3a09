// The clock and pauses: the date with its time zone and the time of day,
// read from the system clock, and sleeping the thread.
#pragma once

#include <csignal>
#include <cstdint>

namespace zef::platform {

// Bits of the packed date word: year << 17 | month << 12 | day << 7 | zone,
// the zone in bits 0-6 (bit 6 west of UTC, bits 2-5 hours, bits 0-1
// quarter hours).
constexpr uint32_t ZONE_MASK = 0x7Fu;
constexpr uint32_t ZONE_WEST = 1u << 6;

// One reading of the system clock, broken down once, so the date, the
// time of day and the zone never come from two readings that straddle a
// midnight or a change of daylight time.
struct clock_reading {
    uint32_t packed;        // date and zone (zone 0 in UTC)
    double time_of_day;     // seconds since the local (or UTC) midnight
    int32_t zone_seconds;   // the packed zone as an offset in seconds
    int32_t weekday;        // 1 Monday .. 7 Sunday
    int32_t yearday;        // from 1
};

// Local date and zone, or with `utc` the UTC date and zone 0. With
// `precise` the time of day has its fraction of a second (to 100 ns), else
// it is whole seconds.
clock_reading read_clock(bool utc, bool precise);

// The zone bits of an offset from UTC in seconds: whole hours and quarter
// hours of its absolute value, and the sign bit when it is negative.
uint32_t pack_zone(int32_t offset_seconds);
// The offset in seconds that zone bits stand for.
int32_t zone_offset(uint32_t zone);

// Sleeps for the seconds times 1000 truncated to whole milliseconds, at
// least 1 millisecond (zero, negative, tiny and NaN waits included); a
// signal that leaves `stop` set (Ctrl-C at the console asking for an
// interruption) ends it early.
void sleep(double seconds, const volatile sig_atomic_t* stop);

}  // namespace zef::platform
