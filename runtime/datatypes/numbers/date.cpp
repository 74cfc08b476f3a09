/*
 * Keeps a date as a packed word of year, month, day, time bit and zone, plus a double of seconds.
 * The packed day is the local calendar day, while the seconds have the zone's offset taken off, so
 * they may be negative or exceed a day; local time is seconds plus zone_seconds. Edits turn the
 * fields into a day number with to_days, let normalize_time carry whole days, and repack with
 * from_days, which refuses years that do not fit. Code that sets the zone or time bit must do so
 * before settle, which reads both from the cell.
 */
#include "runtime/datatypes/numbers/date.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "runtime/base/fire.h"
#include "runtime/codecs/random.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/time.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/series/path_write.h"
#include "runtime/datatypes/text/string.h"

namespace zef::date {

namespace {

double seconds_of(const cell* c) { return cell_ops::get_double(c); }
bool has_time(const cell* c) { return (c->data1 & TIME_BIT) != 0; }

// Only the type bits of the header are replaced and the other bits survive. A fresh stack slot
// therefore needs its header zeroed first, or it would keep flags of whatever was there before.
void store(cell* c, uint32_t bits, double seconds) {
    c->header = (c->header & ~TYPE_MASK) | TYPE_DATE;
    c->data1 = bits;
    cell_ops::set_double(c, seconds);
}

// The % operator takes the sign of the dividend, and day numbers before 1 March of year 0 are
// negative, so a negative remainder is moved up into 0 to b - 1.
int32_t floor_mod(int32_t a, int32_t b) {
    int32_t m = a % b;
    return m < 0 ? m + b : m;
}

// Monday is 1 and Sunday 7. Day 719468, 1 January 1970, gives 719470 mod 7 = 3, plus 1 is 4, a
// Thursday.
int32_t weekday(int32_t days) { return floor_mod(days + 2, 7) + 1; }
int32_t year_start(int32_t year) { return to_days(year, 1, 1); }
bool leap_q(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The Monday that opens ISO week 1, the week holding the year's first Thursday. In 2021 the year
// begins on a Friday, w is 5, and the result is ys + 3, 4 January; with w up to 4 the Monday lies
// on or before 1 January.
int32_t isoweek_start(int32_t year) {
    int32_t ys = year_start(year);
    int32_t w = weekday(ys);
    return w <= 4 ? ys + 1 - w : ys + 8 - w;
}

// The day number of day `day` of month n of the year, the year carried.
int64_t month_days(int64_t year, int64_t n, int64_t day) {
    // Division truncates toward zero, so months below 1 need their own formula: month 0 gives -(12
    // / 12), December of the year before, and month -11 gives January of that same year. Month 13
    // carries forward to the next January.
    year += n - 1 >= 0 ? (n - 1) / 12 : -((12 - n) / 12);
    auto month = int32_t(((n - 1) % 12 + 12) % 12 + 1);
    return to_days(year, month, 1) - 1 + day;
}

// Month n with the year carried, the day kept and normalised.
uint32_t with_month(uint32_t bits, int32_t n) {
    // A day the new month lacks spills over: 31 January 2023 set to month 2 becomes 3 March.
    return from_days(month_days(year_of(bits), n, day_of(bits)), zone_of(bits), (bits & TIME_BIT) != 0);
}

// Zone bits from hours and minutes: the sign is the hours'.
uint32_t zone_from(int32_t hours, int32_t minutes) {
    // Hours take bits 2 to 5 and quarter hours bits 0 and 1, so 5:30 becomes 20 + 2 = 22. Negating
    // as unsigned keeps even the lowest int32 defined, and the mask drops hours beyond 15.
    uint32_t z = ((hours < 0 ? 0u - uint32_t(hours) : uint32_t(hours)) << 2) & 0x3Cu;
    z |= uint32_t(minutes / 15) & 3u;
    if (hours < 0) z |= ZONE_SIGN;
    return z;
}

// Repacks a day number with the value's zone and time bit, normalising the seconds.
void settle(cell* c, int64_t days, double seconds) {
    uint32_t zone = zone_of(c->data1);
    days = normalize_time(days, seconds, zone);
    store(c, from_days(days, zone, has_time(c)), seconds);
}

// ---- text ----

const cell* month_names() {
    cell* system = _context::global_value_cell(symbol::make("system"));
    if (!system || type_of(system) != TYPE_OBJECT) return nullptr;
    cell locale_word = *_context::add_global(symbol::make("locale"));
    const cell* locale = object::select_word(system, &locale_word);
    if (type_of(locale) != TYPE_OBJECT) return nullptr;
    cell months_word = *_context::add_global(symbol::make("months"));
    const cell* months = object::select_word(locale, &months_word);
    return type_of(months) == TYPE_BLOCK ? months : nullptr;
}

int32_t write(cell* value, cell* out, int32_t part) {
    uint32_t bits = value->data1;
    double local = seconds_of(value) + zone_seconds(zone_of(bits));
    if (has_time(value)) {
        // A time of day that prints as 24:00:00 is midnight of the next day.
        local = time::shown(local);
        // Only the local copies are changed, not the date itself. On 31 December 16383 the carry
        // is left out, because from_days would raise math/overflow for the next day.
        if (local >= 86400.0 && to_days(bits) < to_days(16383, 12, 31)) {
            local -= 86400.0;
            bits = from_days(to_days(bits) + 1, zone_of(bits), true);
        }
    }
    int32_t year = year_of(bits);
    // A negative year brings its own minus sign, so slashes separate the parts there.
    char sep = year >= 0 ? '-' : '/';
    char text[48];
    int n = std::snprintf(text, sizeof text, "%d%c", day_of(bits), sep);
    string::append_text(out, text);
    part -= n;
    const cell* months = month_names();
    int32_t m = month_of(bits);
    // The month table belongs to the script and may be short or hold other values, so the entry is
    // checked before it is read as a string.
    if (!months || block::zs_length(months) < m || type_of(block::zs_head(const_cast<cell*>(months)) + m - 1) != TYPE_STRING)
        fire(err::script_invalid_months);
    cell name = *(block::zs_head(const_cast<cell*>(months)) + m - 1);
    memory::series_buffer* nb = series_buffer_of(&name);
    // Printing starts at the string's own index and stops after three characters, or sooner for a
    // shorter name.
    for (uint32_t i = uint32_t(series_head(&name)), k = 0; i < nb->length() && k < 3; i++, k++) {
        string::append_char(out, string::char_at(nb, i));
        part--;
    }
    int32_t ay = year < 0 ? -year : year;
    // Years up to 99 are padded to four digits, so year 44 prints as 0044; 150 stays 150.
    n = ay <= 99 ? std::snprintf(text, sizeof text, "%c%s%04d", sep, year < 0 ? "-" : "", ay)
                 : std::snprintf(text, sizeof text, "%c%s%d", sep, year < 0 ? "-" : "", ay);
    string::append_text(out, text);
    part -= n;
    if (!has_time(value)) return part;
    string::append_char(out, '/');
    // The 1 taken from part accounts for the slash just written.
    part = time::to_text(local, out, part - 1);
    uint32_t zone = zone_of(bits);
    if (zone != 0) {
        n = std::snprintf(text, sizeof text, "%c%02u:%02u", (zone & ZONE_SIGN) ? '-' : '+', (zone >> 2) & 15u,
                          (zone & 3u) * 15u);
        string::append_text(out, text);
        part -= n;
    }
    return part;
}

int32_t form(cell* value, cell* out, cell*, int32_t part) { return write(value, out, part); }
int32_t mold(cell* value, cell* out, bool, bool, bool, cell*, int32_t part, int32_t) { return write(value, out, part); }

// ---- making ----

[[noreturn]] void bad_spec(const cell* spec) {
    cell self = datatype::value(TYPE_DATE), s = *spec;
    fire(err::script_bad_to_arg, &self, &s);
}

// These values index v in from_block, whose length of 11 must cover the last one.
enum slot { NONE_SLOT, D, M, Y, H, MI, S, T, ZH, ZM, ZT };
struct transition {
    int8_t next;
    uint8_t slot;
};
// By state: integer!, time!, float!.
const transition TABLE[14][3] = {
    {{1, D}, {-1, 0}, {-1, 0}},  {{2, M}, {-1, 0}, {-1, 0}},   {{3, Y}, {-1, 0}, {-1, 0}},
    {{8, H}, {4, T}, {-1, 0}},   {{6, ZH}, {5, ZT}, {-1, 0}},  {{-1, 0}, {-1, 0}, {-1, 0}},
    {{7, ZM}, {-1, 0}, {-1, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}},  {{9, MI}, {-1, 0}, {-1, 0}},
    {{10, S}, {-1, 0}, {10, S}}, {{12, ZH}, {11, ZT}, {-1, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}},
    {{13, ZM}, {-1, 0}, {-1, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}},
};

// Reads the block through TABLE, carries oversized fields in local time, and applies the zone at
// the end. Strict mode compares the carried result with what was given, so [31 2 2020] is refused
// there, while without it the answer is 2 March 2020.
cell* from_block(cell* spec, bool strict) {
    cell s = *spec;
    int32_t n = block::zs_length(&s);
    if (n < 3) bad_spec(spec);
    int64_t v[11] = {0};
    double sf = 0, t = 0, zt = 0;
    bool got_h = false, got_t = false, got_zt = false, s_float = false;
    int state = 0;
    for (int32_t i = 0; i < n; i++) {
        const cell* e = block::zs_head(&s) + i;
        int cls = type_of(e) == TYPE_INTEGER ? 0 : type_of(e) == TYPE_TIME ? 1 : type_of(e) == TYPE_FLOAT ? 2 : -1;
        if (cls < 0 || TABLE[state][cls].next < 0) bad_spec(spec);
        uint8_t slot_id = TABLE[state][cls].slot;
        state = TABLE[state][cls].next;
        if (slot_id == T) {
            t = seconds_of(e);
            got_t = true;
        } else if (slot_id == ZT) {
            zt = seconds_of(e);
            got_zt = true;
        } else if (slot_id == S && cls == 2) {
            sf = seconds_of(e);
            s_float = true;
        } else {
            v[slot_id] = cell_ops::get_int(e);
            if (slot_id == H) got_h = true;
        }
    }
    // The zone packs 4 bits of hours and a count of quarter hours: hours
    // beyond 15 or minutes beyond the hour would mean another zone.
    if (v[ZH] < -15 || v[ZH] > 15 || v[ZM] < 0 || v[ZM] > 59) bad_spec(spec);
    int64_t d = v[D], m = v[M], y = v[Y];
    // Accepts year-first order: in [2020 12 25] the first number is at least 100 and greater than
    // the third, so the two trade places.
    if (d >= 100 && d > y) std::swap(d, y);
    int32_t zh = int32_t(v[ZH]), zm = int32_t(v[ZM]);
    if (got_zt) {
        // 57600 seconds are 16 hours, so the remainder's hours fit the zone's four bits.
        zh = time::hours(std::fmod(zt, 57600.0));
        zm = time::minutes(std::fmod(zt, 57600.0));
    }
    uint32_t zone = (zh != 0 || zm != 0) ? zone_from(zh, zm) : 0;
    double seconds = 0;
    if (got_h) seconds = double(v[H]) * 3600 + double(v[MI]) * 60 + (s_float && sf != 0.0 ? sf : double(v[S]));
    else if (got_t) seconds = t;
    uint32_t bits = from_days(month_days(y, m, d), 0, n > 3);
    int64_t day_number = normalize_time(to_days(bits), seconds, 0);
    // Anything after the year, even a zero hour, makes n exceed 3 and gives the date a time.
    bits = from_days(day_number, 0, n > 3);
    if (strict) {
        // A day, month or hour out of range has been carried into another calendar day by now, so
        // any difference from the input shows it.
        if (year_of(bits) != y || month_of(bits) != m || day_of(bits) != d) bad_spec(spec);
        int32_t given_minutes = got_t ? time::minutes(t) : int32_t(v[MI]);
        if (seconds != 0) {
            // Minute 75 would come back as 15, and second 75 would raise the minute by one, so
            // comparing the minutes catches both.
            if (time::hours(seconds) < 0 || time::hours(seconds) > 23 || time::minutes(seconds) != given_minutes)
                bad_spec(spec);
        } else if (got_h && (v[H] != 0 || v[MI] != 0)) {
            bad_spec(spec);
        }
    }
    cell* out = stack::push_star();
    out->header = 0;
    // The zone goes on last, turning the local time into UTC.
    double utc = seconds - zone_seconds(zone);
    // The zone is passed so that the day is judged by local time: 01:00 at +02:00 is stored as
    // -3600 seconds and keeps its day.
    int64_t g = normalize_time(to_days(bits), utc, zone);
    store(out, from_days(g, zone, n > 3), utc);
    return out;
}

cell* build(cell* spec, bool make) {
    switch (type_of(spec)) {
        case TYPE_DATE: return spec;
        case TYPE_INTEGER: {
            // Only the to action reads an integer, as seconds since 1 January 1970 UTC.
            if (make) bad_spec(spec);
            int32_t n = cell_ops::get_int(spec);
            // Both quotient and remainder truncate toward zero, and normalize_time repairs the
            // negative case: -1 becomes day 0 with -1 second, then the day before at 23:59:59.
            double seconds = double(n % 86400);
            int64_t days = n / 86400 + to_days(1970, 1, 1);
            days = normalize_time(days, seconds, 0);
            cell* out = stack::push_star();
            out->header = 0;
            store(out, from_days(days, 0, true), seconds);
            return out;
        }
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH:
            return from_block(spec, make);
        default:
            bad_spec(spec);
    }
}

cell* make(cell*, cell* spec, int) { return build(spec, true); }
cell* to(cell*, cell* spec, int) { return build(spec, false); }

// ---- fields ----

enum field_id { F_DATE = 1, F_YEAR, F_MONTH, F_DAY, F_ZONE, F_TIME, F_HOUR, F_MINUTE, F_SECOND, F_WEEKDAY,
                F_YEARDAY, F_TIMEZONE, F_WEEK, F_ISOWEEK };

int field_of(const cell* e) {
    if (type_of(e) == TYPE_INTEGER) {
        int32_t i = cell_ops::get_int(e);
        return i >= 1 && i <= 14 ? i : 0;
    }
    if (type_of(e) != TYPE_WORD) return 0;
    // Resolving first lets the differently spelled aliases of one word reach the same field. A
    // word that matches nothing gives 0, which callers turn into an error.
    uint32_t s = symbol::resolve(word_symbol(e));
    static const std::pair<words::symbol_slot, int> names[] = {
        {words::SYM_DATE, F_DATE}, {words::SYM_YEAR, F_YEAR}, {words::SYM_MONTH, F_MONTH},
        {words::SYM_DAY, F_DAY}, {words::SYM_ZONE, F_ZONE}, {words::SYM_TIME, F_TIME},
        {words::SYM_HOUR, F_HOUR}, {words::SYM_MINUTE, F_MINUTE}, {words::SYM_SECOND, F_SECOND},
        {words::SYM_WEEKDAY, F_WEEKDAY}, {words::SYM_YEARDAY, F_YEARDAY}, {words::SYM_JULIAN, F_YEARDAY},
        {words::SYM_TIMEZONE, F_TIMEZONE}, {words::SYM_WEEK, F_WEEK}, {words::SYM_ISOWEEK, F_ISOWEEK},
    };
    for (auto& [slot, id] : names)
        if (words::names(s, slot)) return id;
    return 0;
}

cell* push_int(int32_t n) {
    cell c{TYPE_INTEGER, 0, uint32_t(n), 0};
    return stack::push(&c);
}

cell* read_field(const cell* v, int f) {
    uint32_t bits = v->data1;
    int32_t g = to_days(bits);
    // Clock fields are taken from local time, and the calendar fields need no shift because the
    // packed day is already local.
    double local = seconds_of(v) + zone_seconds(zone_of(bits));
    switch (f) {
        case F_DATE: {
            cell* out = stack::push_star();
            out->header = 0;
            store(out, bits & ~(TIME_BIT | ZONE_MASK), 0);
            return out;
        }
        case F_YEAR: return push_int(year_of(bits));
        case F_MONTH: return push_int(month_of(bits));
        case F_DAY: return push_int(day_of(bits));
        case F_ZONE: case F_TIMEZONE:
            if (!has_time(v)) return stack::push(none_value);
            return time::push(zone_seconds(zone_of(bits)));
        case F_TIME:
            if (!has_time(v)) return stack::push(none_value);
            return time::push(local);
        case F_HOUR: return push_int(time::hours(local));
        case F_MINUTE: return push_int(time::minutes(local));
        case F_SECOND: return float_::push(std::fmod(local, 60.0));
        case F_WEEKDAY: return push_int(weekday(g));
        case F_YEARDAY: return push_int(g - year_start(year_of(bits)) + 1);
        case F_WEEK: {
            int32_t ys = year_start(year_of(bits));
            // The number of days from the last Sunday to 1 January, 0 when the year starts on a
            // Sunday; weeks here begin on Sunday and week 1 may be short. In 2021 q is 5, so 3
            // January has yd 3, more than 7 - 5, and gives (3 + 5 - 1) / 7 + 1 = 2.
            int32_t q = floor_mod(ys + 3, 7);
            int32_t yd = g - ys + 1;
            return push_int(yd <= 7 - q ? 1 : (yd + q - 1) / 7 + 1);
        }
        case F_ISOWEEK: {
            int32_t y = year_of(bits);
            int32_t s = isoweek_start(y), e = isoweek_start(y + 1);
            // Late December days at or past the start of the next ISO year belong to its week 1.
            if (g >= s) return push_int(g < e ? (g - s) / 7 + 1 : 1);
            // Days before week 1 belong to the last week of the previous year. That year has 53
            // weeks if this one starts on a Friday, or on a Saturday after a leap year, and 52
            // otherwise.
            int32_t w = weekday(year_start(y));
            if (w == 5) return push_int(53);
            if (w == 6) return push_int(leap_q(y - 1) ? 53 : 52);
            return push_int(52);
        }
        default: unreachable_switch();
    }
}

void write_zone(cell* c, const cell* value, bool keep_instant) {
    int32_t hours, minutes;
    if (type_of(value) == TYPE_INTEGER) {
        // Reducing modulo 16 keeps the hours within the zone's four bits, so 17 acts as 1.
        hours = cell_ops::get_int(value) % 16;
        minutes = 0;
    } else if (type_of(value) == TYPE_TIME) {
        double z = std::fmod(seconds_of(value), 57600.0);
        hours = time::hours(z);
        minutes = time::minutes(z);
    } else {
        fire(err::script_invalid_arg, value);
    }
    uint32_t old_zone = zone_of(c->data1);
    uint32_t zone = zone_from(hours, minutes);
    double seconds = seconds_of(c);
    c->data1 = (c->data1 & ~ZONE_MASK) | TIME_BIT | zone;
    // Shifts the seconds so that the local clock stays: 10:00+02:00 holds 8 hours, and moving to
    // zone 5 makes it 5 hours, still 10:00. With keep_instant the 8 hours remain and the clock
    // shows 13:00, perhaps on another day.
    if (!keep_instant) seconds = seconds + zone_seconds(old_zone) - zone_seconds(zone);
    settle(c, to_days(c->data1), seconds);
}

void write_field(cell* c, int f, const cell* value) {
    uint32_t bits = c->data1;
    int32_t g = to_days(bits);
    double seconds = seconds_of(c);
    auto need_int = [&]() -> int32_t {
        if (type_of(value) != TYPE_INTEGER) fire(err::script_invalid_arg, value);
        return cell_ops::get_int(value);
    };
    switch (f) {
        case F_DATE:
            if (type_of(value) != TYPE_DATE) fire(err::script_invalid_arg, value);
            c->data1 = (value->data1 & ~ZONE_MASK) | zone_of(bits);
            return;
        // The day number takes 29 February of a common year as 1 March, so no separate leap check
        // is needed.
        case F_YEAR: settle(c, to_days(need_int(), month_of(bits), day_of(bits)), seconds); return;
        case F_MONTH: {
            uint32_t b = with_month(bits, need_int());
            settle(c, to_days(b), seconds);
            return;
        }
        // Counting from the first of the month lets any integer work: day 0 is the last day of the
        // month before.
        case F_DAY: settle(c, to_days(year_of(bits), month_of(bits), 1) - 1 + need_int(), seconds); return;
        case F_ZONE: write_zone(c, value, false); return;
        case F_TIMEZONE: write_zone(c, value, true); return;
        case F_TIME:
            if (type_of(value) == TYPE_NONE) {
                store(c, bits & ~TIME_BIT, 0);
                return;
            }
            if (type_of(value) != TYPE_TIME) fire(err::script_invalid_arg, value);
            c->data1 |= TIME_BIT;
            // The given time is local, so the zone is taken off before storing. The time bit was
            // set just above because settle copies it from the cell.
            settle(c, g, seconds_of(value) - zone_seconds(zone_of(bits)));
            return;
        case F_HOUR: case F_MINUTE: case F_SECOND: {
            cell t{TYPE_UNSET, 0, 0, 0};
            // Hour, minute and second are written by time!'s own path action on a temporary local
            // time, and the result is turned back into stored seconds. This way time! alone
            // decides how out-of-range parts carry.
            time::make_at(seconds + zone_seconds(zone_of(bits)), &t);
            cell element{TYPE_INTEGER, 0, uint32_t(f - F_HOUR + 1), 0};
            cell v = *value;
            cell path = NONE_CELL;
            auto step = datatype::implementation<action_sig::eval_path>(TYPE_TIME, ACT_EVAL_PATH);
            step(&t, &element, &v, &path, nullptr, nullptr, 0, false, false, true, false);
            c->data1 |= TIME_BIT;
            settle(c, g, seconds_of(&t) - zone_seconds(zone_of(bits)));
            return;
        }
        // Goes back to the Monday of the current week and forward again, so 1 is Monday and 8 the
        // Monday after.
        case F_WEEKDAY: settle(c, int64_t(g) - (weekday(g) - 1) + (int64_t(need_int()) - 1), seconds); return;
        case F_YEARDAY: settle(c, int64_t(year_start(year_of(bits))) + need_int() - 1, seconds); return;
        case F_WEEK: {
            int64_t n = need_int();
            int32_t ys = year_start(year_of(bits));
            int32_t q = floor_mod(ys + 3, 7);
            // Week 1 starts on 1 January itself and later weeks on a Sunday, matching what reading
            // the field computes: with q 5, week 2 is ys + 2, 3 January.
            settle(c, n <= 1 ? ys : ys + 7 * (n - 2) + 7 - q, seconds);
            return;
        }
        case F_ISOWEEK: settle(c, isoweek_start(year_of(bits)) + 7 * (int64_t(need_int()) - 1), seconds); return;
        default: unreachable_switch();
    }
}

cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent, cell* p_item,
                int, bool, bool, bool, bool evt) {
    int f = field_of(element);
    if (!f) fire(err::script_invalid_path, path, element);
    if (!value) return read_field(parent, f);
    // The field is written into the parent cell itself, so the earlier value must be copied first
    // for the change report.
    cell old = *parent;
    write_field(parent, f, value);
    if (evt) path_write::report(gparent, p_item, &old, parent, f, value);
    return value;
}

cell* pick(cell* series, int32_t index, cell* boxed) {
    cell position = boxed ? *boxed : cell{TYPE_INTEGER, 0, uint32_t(index), 0};
    int f = field_of(&position);
    if (!f) fire(err::script_out_of_range, &position);
    return read_field(series, f);
}

// ---- comparison and arithmetic ----

int compare(cell* a, cell* b, int op) {
    if (type_of(b) != TYPE_DATE) return COMPARE_NOT_COMPARABLE;
    // With the time bit and zone masked out, year, month and day remain from high bits to low, so
    // comparing the words compares calendar days.
    uint32_t ka = a->data1 & ~(TIME_BIT | ZONE_MASK), kb = b->data1 & ~(TIME_BIT | ZONE_MASK);
    double sa = seconds_of(a), sb = seconds_of(b);
    bool equal = ka == kb && float_::near_equal_q(sa, sb);
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_FIND_KEY:
            return equal ? 0 : 1;
        case COMP_SAME:
            // Sameness needs the stored double to match bit for bit, where equality accepts nearly
            // equal seconds.
            return ka == kb && a->data2 == b->data2 && a->data3 == b->data3 ? 0 : 1;
        default:
            if (equal) return 0;
            // The cast back to signed puts negative years before positive ones.
            if (ka != kb) return int32_t(ka) < int32_t(kb) ? -1 : 1;
            return sa < sb ? -1 : 1;
    }
}

cell* add_or_subtract(bool subtract) {
    cell* a = stack::arg(0);
    cell* b = stack::arg(1);
    int64_t g = to_days(a->data1);
    double seconds = seconds_of(a);
    switch (type_of(b)) {
        case TYPE_INTEGER:
            // Widening before the negation keeps the lowest int32 from overflowing.
            g += subtract ? -int64_t(cell_ops::get_int(b)) : int64_t(cell_ops::get_int(b));
            break;
        case TYPE_TIME:
            seconds += subtract ? -seconds_of(b) : seconds_of(b);
            a->data1 |= TIME_BIT;
            break;
        case TYPE_DATE: {
            if (!subtract) {
                cell self = datatype::value(TYPE_DATE);
                fire(err::script_not_related, words::global(words::W_ADD), &self);
            }
            int64_t d = g - to_days(b->data1);
            double s = seconds - seconds_of(b);
            d = normalize_time(d, s, zone_of(a->data1));
            *a = cell{TYPE_INTEGER, 0, uint32_t(d), 0};
            return a;
        }
        default: {
            cell t = datatype::value(type_of(b));
            fire(err::script_invalid_type, &t);
        }
    }
    settle(a, g, seconds);
    return a;
}

// ---- random ----

int32_t draw(bool secure) { return secure ? random_generator::secure_next() : random_generator::next(); }

// A day before the date; with a time, also a random zone and a time of day
// in steps of 24 seconds, taken as local time.
cell* random(cell* value, bool seed, bool secure, bool) {
    if (seed) {
        // The sum is unsigned so that it wraps instead of overflowing.
        random_generator::seed(int32_t(value->data1 + uint32_t(number::truncate_to_int32(seconds_of(value)))));
        *value = UNSET_CELL;
        return value;
    }
    bool time = has_time(value);
    int32_t days = random_generator::int_between(secure, to_days(value->data1)) - 1;
    if (!time) {
        store(value, from_days(days, zone_of(value->data1), false), seconds_of(value));
        return value;
    }
    // The zone is drawn before the time of day; changing that order would change the dates a given
    // seed produces.
    uint32_t zone = uint32_t(draw(secure)) & ZONE_MASK;
    double k;
    if (secure) {
        double a = random_generator::secure_next();
        double b = random_generator::secure_next();
        // The first draw supplies a fraction below the unit of the second, giving finer steps than
        // one draw would. The scale of 3600 is the number of 24-second steps in a day.
        k = std::floor((b + a / 2147483647.0) * 3600.0 / 2147483648.0);
    } else {
        k = std::floor(double(random_generator::next()) / 2147483647.0 * 3600.0);
    }
    double utc = k * 24.0 - zone_seconds(zone);
    days = normalize_time(days, utc, zone);
    store(value, from_days(days, zone, true), utc);
    return value;
}

cell* add() { return add_or_subtract(false); }
cell* subtract() { return add_or_subtract(true); }

}  // namespace

uint32_t pack(int32_t year, int32_t month, int32_t day, uint32_t zone, bool time) {
    // From the top: 15 bits of signed year, the time bit, 4 bits of month, 5 of day and the zone.
    // The year is not checked here, and one outside -16384 to 16383 would lose its high bits;
    // from_days checks it before calling.
    return (uint32_t(year) << 17) | (time ? TIME_BIT : 0) | (uint32_t(month & 15) << 12) | (uint32_t(day & 31) << 7) |
           (zone & ZONE_MASK);
}

int32_t to_epoch_seconds(const cell* date) {
    int64_t days = to_days(date->data1) - to_days(1970, 1, 1);
    // Rounds to the nearest second. The packed day times 86400 plus the stored seconds is already
    // UTC, so no zone is applied, and the 64-bit sum is checked before it is narrowed.
    int64_t seconds = days * 86400 + number::truncate_to_int32(std::floor(seconds_of(date) + 0.5));
    if (seconds < INT32_MIN || seconds > INT32_MAX) fire(err::math_overflow);
    return int32_t(seconds);
}

int64_t to_days(int64_t y, int32_t m, int64_t d) {
    // Counts the year from March, which puts the leap day last, so January and February belong to
    // the year before. (306 * mm + 5) / 10 is the number of days before the month. For 1 January
    // 1970 mm is 10 and yy 1969, giving 719162 + 306 = 719468.
    int64_t mm = (m + 9) % 12;
    int64_t yy = y - mm / 10;
    return 365 * yy + yy / 4 - yy / 100 + yy / 400 + (306 * mm + 5) / 10 + (d - 1);
}

uint32_t from_days(int64_t days, uint32_t zone, bool time) {
    // Beyond some 16 thousand years either way the year no longer packs.
    constexpr int32_t YEAR_MIN = -16384, YEAR_MAX = 16383;
    // A coarse test, one year wider on each side, that makes the narrowing to 32 bits lossless;
    // the exact test on the year follows at the end.
    if (days < to_days(YEAR_MIN - 1, 1, 1) || days > to_days(YEAR_MAX + 1, 12, 31)) fire(err::math_overflow);
    auto g = int32_t(days);
    // Estimates the March-based year from the mean length of 365.2425 days, in double because
    // 10000 * g would not fit 32 bits. The estimate can be one too high, which a negative r
    // reveals. For 719468 it gives 1969 and r 306, hence mi 10, then 1 January 1970.
    int32_t y = number::truncate_to_int32((10000.0 * g + 14780) / 3652425);
    int32_t r = g - (365 * y + y / 4 - y / 100 + y / 400);
    if (r < 0) {
        y--;
        r = g - (365 * y + y / 4 - y / 100 + y / 400);
    }
    int32_t mi = (100 * r + 52) / 3060;
    int32_t month = (mi + 2) % 12 + 1;
    int32_t year = y + (mi + 2) / 12;
    int32_t day = r - (306 * mi + 5) / 10 + 1;
    if (year < YEAR_MIN || year > YEAR_MAX) fire(err::math_overflow);
    return pack(year, month, day, zone, time);
}

double zone_seconds(uint32_t zone) {
    double s = double((zone >> 2) & 15) * 3600 + double(zone & 3) * 900;
    return (zone & ZONE_SIGN) ? -s : s;
}

// Moves whole days from the seconds into the day number until the local time, seconds plus zone,
// is not negative and below one day. Seconds change through the reference, so a caller must use
// the returned day together with them. With zone 0, 90000 seconds become one more day and 3600.
int64_t normalize_time(int64_t days, double& seconds, uint32_t zone) {
    double z = zone_seconds(zone) / 3600.0;
    double hours = std::trunc(seconds / 3600 + z);
    // Also refuses infinite and undefined times of day.
    if (!(std::fabs(hours) < 1e12)) fire(err::math_overflow);
    int64_t k = int64_t(hours) / 24;
    days += k;
    seconds -= double(k) * SECONDS_PER_DAY;
    // Truncation leaves a local time between minus one day and zero untouched, so one day is
    // borrowed here: -3600 becomes 82800 on the day before.
    if (seconds + z * 3600 < 0) {
        days -= 1;
        seconds += SECONDS_PER_DAY;
    }
    return days;
}

void register_type() {
    datatype::register_type(TYPE_DATE, 0, "date!", {
        .make = make,
        .random = random,
        .to = to,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .add = add,
        .subtract = subtract,
        .pick = pick,
    });
}

}  // namespace zef::date
