// wait and now.
#include "runtime/natives/natives_time.h"

#include "runtime/base/fire.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"
#include "runtime/os/clock.h"

namespace zef::natives {

event_pass gui_wait_pass = nullptr;

namespace {

// Bit 16 of the packed date, free between the month in bits 12 to 15 and the year from bit 17 up.
constexpr uint32_t DATE_HAS_TIME = 1u << 16;

// The values index refs, and now_star counts NOW_YEAR through NOW_PRECISE as one range, so NOW_UTC
// has to stay outside it, at the end.
enum now_refinement {
    NOW_YEAR, NOW_MONTH, NOW_DAY, NOW_TIME, NOW_ZONE, NOW_DATE, NOW_WEEKDAY, NOW_YEARDAY,
    NOW_PRECISE, NOW_UTC
};

void set_double_result(uint32_t type, double value) {
    cell c{type, 0, 0, 0};
    cell_ops::set_double(&c, value);
    stack::set_last(&c);
}

void set_integer_result(uint32_t value) {
    cell c{TYPE_INTEGER, 0, value, 0};
    stack::set_last(&c);
}

}  // namespace

// Refinement: /all, which changes nothing.
uint32_t wait_star(bool check, const int32_t*) {
    if (check) check_arg(0, 0, NUMBER | types_of({TYPE_TIME, TYPE_BLOCK, TYPE_NONE}));
    cell* value = stack::arg(0);
    double seconds;
    switch (type_of(value)) {
        case TYPE_INTEGER: seconds = double(cell_ops::get_int(value)); break;
        case TYPE_FLOAT: case TYPE_TIME: seconds = cell_ops::get_double(value); break;
        default: fire(err::script_invalid_arg, value);
    }
    stack::set_last(none_value);
    platform::sleep(seconds, &collector::gc.interrupt_requested);
    if (gui_wait_pass) gui_wait_pass();
    // Set again after the pass, so that wait answers none whatever the pass left as the last
    // value.
    stack::set_last(none_value);
    return 0;
}

// Refinements: /year /month /day /time /zone /date /weekday /yearday
// /precise /utc. Everything comes from one clock reading.
uint32_t now_star(bool, const int32_t* refs) {
    int fields = 0;
    // /utc is left out of the count, so it goes with any field. /year with /month counts two and
    // is refused; /time with /precise also counts two but is let through, and /precise alone falls
    // to the full date below.
    for (int r = NOW_YEAR; r <= NOW_PRECISE; r++) fields += refs[r] >= 0;
    if (fields >= 2 && !(refs[NOW_TIME] >= 0 && refs[NOW_PRECISE] >= 0)) fire(err::script_bad_refines);

    platform::clock_reading now = platform::read_clock(refs[NOW_UTC] >= 0, refs[NOW_PRECISE] >= 0);
    if (refs[NOW_DATE] >= 0) {
        cell date{TYPE_DATE, now.packed & ~platform::ZONE_MASK, 0, 0};
        cell_ops::set_double(&date, 0.0);
        stack::set_last(&date);
    } else if (refs[NOW_YEAR] >= 0) {
        // The signed cast makes the shift carry the sign, so a negative year stays negative; month
        // and day are masked to four and five bits instead.
        set_integer_result(uint32_t(int32_t(now.packed) >> 17));
    } else if (refs[NOW_MONTH] >= 0) {
        set_integer_result(now.packed >> 12 & 15);
    } else if (refs[NOW_DAY] >= 0) {
        set_integer_result(now.packed >> 7 & 31);
    } else if (refs[NOW_ZONE] >= 0) {
        set_double_result(TYPE_TIME, double(now.zone_seconds));
    } else if (refs[NOW_TIME] >= 0) {
        set_double_result(TYPE_TIME, now.time_of_day);
    } else if (refs[NOW_WEEKDAY] >= 0) {
        set_integer_result(uint32_t(now.weekday));
    } else if (refs[NOW_YEARDAY] >= 0) {
        set_integer_result(uint32_t(now.yearday));
    } else {
        // A date! keeps its time of day in UTC relative to the local day.
        cell date{TYPE_DATE, now.packed | DATE_HAS_TIME, 0, 0};
        // The day stays the local one, so this may be negative: 01:00 local in a zone of +02:00
        // gives 3600 - 7200 = -3600 seconds.
        cell_ops::set_double(&date, now.time_of_day - now.zone_seconds);
        stack::set_last(&date);
    }
    return 0;
}

}  // namespace zef::natives
