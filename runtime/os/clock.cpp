#include "runtime/os/clock.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace zef::platform {

uint32_t pack_zone(int32_t offset_seconds) {
    int32_t minutes = std::abs(offset_seconds) / 60;
    uint32_t zone = uint32_t((minutes / 60) & 15) << 2 | uint32_t((minutes % 60) / 15);
    return offset_seconds < 0 ? zone | ZONE_WEST : zone;
}

int32_t zone_offset(uint32_t zone) {
    int32_t seconds = int32_t((zone >> 2) & 15) * 3600 + int32_t(zone & 3) * 900;
    return zone & ZONE_WEST ? -seconds : seconds;
}

clock_reading read_clock(bool utc, bool precise) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts;
    if (utc) gmtime_r(&now.tv_sec, &parts);
    else localtime_r(&now.tv_sec, &parts);

    clock_reading r;
    uint32_t zone = utc ? 0 : pack_zone(int32_t(parts.tm_gmtoff));
    r.packed = uint32_t(parts.tm_year + 1900) << 17 | uint32_t(parts.tm_mon + 1) << 12 |
               uint32_t(parts.tm_mday) << 7 | zone;
    r.zone_seconds = zone_offset(zone);
    r.time_of_day = double(parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec);
    if (precise) r.time_of_day += double(now.tv_nsec / 100) / 1e7;
    r.weekday = (parts.tm_wday + 6) % 7 + 1;
    r.yearday = parts.tm_yday + 1;
    return r;
}

void sleep(double seconds, const volatile sig_atomic_t* stop) {
    double ms = seconds * 1000.0;
    if (!(ms >= 1.0)) ms = 1.0;
    // Beyond a few thousand years the pause is as good as endless; the cap
    // only keeps the conversion defined.
    if (ms > 1e17) ms = 1e17;
    uint64_t whole = uint64_t(ms);
    timespec left{time_t(whole / 1000), long(whole % 1000) * 1000000L};
    // Ctrl-C at the console ends the wait early: the evaluation it belongs
    // to is interrupted at the next safe point.
    while (nanosleep(&left, &left) != 0 && errno == EINTR && !*stop) {
    }
}

}  // namespace zef::platform
