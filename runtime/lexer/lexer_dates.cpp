// Times (1:30, -1:30:15.5, 12:30.5) and dates in their common forms
// (15-Jan-2020, 2020/1/15), the compact ISO form (20200115T1230Z), ISO week
// dates (2020-W03-2) and ordinal dates (2020-015), each with an optional
// time of day and zone.
#include <cmath>

#include "runtime/lexer/lexer_internal.h"
#include "runtime/lexer/lexer_values.h"

namespace zef::lexer {

namespace {


// Up to `most` digits (at least one); false when none is there.
bool read_digits(const uint8_t*& p, const uint8_t* end, uint32_t most, int32_t* value,
                 uint32_t* count = nullptr) {
    // The count tells callers how wide the field was, which the value alone loses: "0050" and "50"
    // both read as 50.
    uint32_t n = 0;
    int32_t v = 0;
    while (p < end && n < most && digit_q(*p)) {
        v = v * 10 + (*p++ - '0');
        n++;
    }
    if (count) *count = n;
    *value = v;
    return n > 0;
}

// A year or day field: an optional minus and up to four digits.
bool read_field(const uint8_t*& p, const uint8_t* end, int32_t* value, uint32_t* count) {
    bool negative = p < end && *p == '-';
    if (negative) p++;
    // On failure p may already be past the minus, so callers give up rather than try another form
    // from there.
    if (!read_digits(p, end, 4, value, count)) return false;
    if (negative) *value = -*value;
    return true;
}

bool read_exactly(const uint8_t*& p, const uint8_t* end, uint32_t digits, int32_t* value) {
    uint32_t n;
    return read_digits(p, end, digits, value, &n) && n == digits;
}

// Digits with apostrophes as separators, up to 2^31 in magnitude.
bool read_separated(const uint8_t*& p, const uint8_t* end, int64_t* value) {
    int64_t v = 0;
    bool any = false;
    while (p < end && (digit_q(*p) || *p == '\'')) {
        if (*p != '\'') {
            v = v * 10 + (*p - '0');
            // Tested at each digit, so the 64-bit value cannot overflow. The bound lets 2^31
            // itself through; load_time narrows it where needed.
            if (v > (int64_t(1) << 31)) return false;
            any = true;
        }
        p++;
    }
    *value = v;
    return any;
}

// Seconds: digits and dots (a comma standing for the dot) read as a decimal.
bool read_seconds(const uint8_t* p, const uint8_t* end, double* out) {
    // The length test also guarantees that the text fits the local buffer.
    if (p >= end || size_t(end - p) > MAX_FLOAT_TEXT) return false;
    uint8_t text[MAX_FLOAT_TEXT];
    size_t n = 0;
    for (; p < end; p++) {
        if (!digit_q(*p) && *p != '.' && *p != ',') return false;
        text[n++] = *p == ',' ? '.' : *p;
    }
    return read_decimal(text, text + n, 0, out) && *out >= 0;
}

// The run of digits and dots at p, read as seconds.
bool read_seconds_run(const uint8_t*& p, const uint8_t* end, double* out) {
    // A comma does not belong to the run, so in a date "12:30:15,5" stops at the comma, which
    // read_zone then refuses. load_time calls read_seconds directly and does take a comma.
    const uint8_t* s = p;
    while (p < end && (digit_q(*p) || *p == '.')) p++;
    return read_seconds(s, p, out);
}

// The fields of a date as written, before the time is moved to UTC. The sign of the zone is kept
// apart from its hours, because -0:30 would otherwise lose it. Month and day start at 1, and a
// zone counts only when `has_time` is set.
struct date_fields {
    int32_t year = 0, month = 1, day = 1;
    bool has_time = false;
    double seconds = 0;  // local time of day
    bool zone_negative = false;
    int32_t zone_hours = 0, zone_minutes = 0;
};

// Day numbers count from 1 March of year 0, as the date datatype does.
int32_t to_days(int32_t y, int32_t m, int32_t d) {
    // Months are renumbered so that March is 0 and January and February are 10 and 11 of the year
    // before. The leap day then ends the year, and (306 * mm + 5) / 10 gives the days before each
    // month. For 1 January 2020, mm is 10 and yy is 2019: 737424 + 306 + 0 = 737730.
    int32_t mm = (m + 9) % 12;
    int32_t yy = y - mm / 10;
    return 365 * yy + yy / 4 - yy / 100 + yy / 400 + (306 * mm + 5) / 10 + (d - 1);
}

// The inverse of to_days. It estimates the year, steps back one when the day falls before that
// year's start, and then finds the month from the rest. For 737730 the year is 2019 and the rest
// 306, so mi is 10, which becomes month 1 of 2020, day 1. Only the year, month and day are
// written, so a time already read into `f` survives.
void from_days(int32_t g, date_fields& f) {
    // Computed as a double because 10000 * g exceeds 32 bits for present-day dates.
    int32_t y = int32_t((10000.0 * g + 14780.0) / 3652425.0);
    int32_t r = g - (365 * y + y / 4 - y / 100 + y / 400);
    if (r < 0) {
        y--;
        r = g - (365 * y + y / 4 - y / 100 + y / 400);
    }
    int32_t mi = (100 * r + 52) / 3060;
    f.month = (mi + 2) % 12 + 1;
    f.year = y + (mi + 2) / 12;
    f.day = r - (306 * mi + 5) / 10 + 1;
}

// Monday is 1 and Sunday 7: 737730, 1 January 2020, gives 3, a Wednesday. The second modulo keeps
// the result in range for negative day numbers.
int32_t weekday(int32_t g) { return ((g + 2) % 7 + 7) % 7 + 1; }

// The Monday of ISO week 1, the week that holds the year's first Thursday. When 1 January falls on
// Monday to Thursday, that is the Monday on or before it: for 2020, 737730 + 1 - 3 = 737728, 30
// December 2019. Otherwise it is the next Monday, which for 2021 is 4 January.
int32_t isoweek_start(int32_t year) {
    int32_t start = to_days(year, 1, 1);
    int32_t w = weekday(start);
    return w <= 4 ? start + 1 - w : start + 8 - w;
}

bool leap_year_q(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; valid_q tests that before calling.
int32_t month_days(int32_t y, int32_t m) {
    static constexpr int32_t DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && !leap_year_q(y) ? 28 : DAYS[m - 1];
}

constexpr const char* MONTHS[12] = {"january",   "february", "march",    "april",
                                    "may",       "june",     "july",     "august",
                                    "september", "october",  "november", "december"};

// 3 to 9 letters, the start of a month name in any letter case.
int32_t month_by_name(const uint8_t* p, size_t n) {
    // Three letters are enough to tell the months apart, so the first match is the only one.
    if (n < 3 || n > 9) return 0;
    for (int32_t m = 0; m < 12; m++) {
        const char* name = MONTHS[m];
        size_t i = 0;
        while (i < n && name[i] && (p[i] | 0x20) == uint8_t(name[i])) i++;
        if (i == n) return m + 1;
    }
    return 0;
}

// The zone after a time: Z, or a sign, hours and optional minutes.
bool read_zone(const uint8_t*& p, const uint8_t* end, date_fields& f, bool compact) {
    // No zone at all is accepted and leaves the offset at zero.
    if (p >= end) return true;
    if (*p == 'Z') {
        p++;
        return true;
    }
    if (*p != '+' && *p != '-') return false;
    f.zone_negative = *p++ == '-';
    // The compact form wants exactly four digits, as in +0530, with no colon.
    if (compact)
        return read_exactly(p, end, 2, &f.zone_hours) && read_exactly(p, end, 2, &f.zone_minutes);
    if (!read_digits(p, end, 2, &f.zone_hours)) return false;
    if (p < end && *p == ':') p++;
    // The result is ignored because the minutes are optional; without digits they are set to 0.
    read_digits(p, end, 2, &f.zone_minutes);
    return true;
}

// hh:mm[:ss[.fff]] then a zone, after the / or T of a date.
bool read_time_part(const uint8_t*& p, const uint8_t* end, date_fields& f, int32_t* hour,
                    int32_t* minute) {
    // Hour and minute go back to the caller as well as into `f.seconds`, so that valid_q can check
    // each by itself.
    if (!read_digits(p, end, 2, hour) || p >= end || *p++ != ':' || !read_digits(p, end, 2, minute))
        return false;
    double seconds = 0;
    if (p < end && *p == ':' && !read_seconds_run(++p, end, &seconds)) return false;
    f.has_time = true;
    f.seconds = *hour * 3600.0 + *minute * 60.0 + seconds;
    return read_zone(p, end, f, false);
}

bool valid_q(const date_fields& f, int32_t hour, int32_t minute) {
    if (f.month < 1 || f.month > 12 || f.year < -9999 || f.year > 9999) return false;
    if (f.day < 1 || f.day > month_days(f.year, f.month)) return false;
    if (f.zone_hours > 15 || f.zone_minutes > 59 || hour > 23 || minute > 59) return false;
    // Takes the hours and minutes off again to test the seconds field alone; a date without a time
    // gives 0 and passes.
    return f.seconds - hour * 3600.0 - minute * 60.0 < 60.0;
}

void append_date(scan_state& s, const date_fields& f) {
    uint32_t zone = 0;
    double seconds = 0;
    if (f.has_time) {
        // Bits 0 and 1 hold the zone's quarter hours, the hours start at bit 2 and the sign is bit
        // 6. +5:30 gives 5 << 2 | 2 = 22.
        zone = (f.zone_negative ? 0x40u : 0) | (uint32_t(f.zone_hours) << 2) |
               uint32_t(f.zone_minutes / 15);
        // Uses the same whole quarters as the packed zone, so +5:40 counts as +5:30 in both.
        double offset = f.zone_hours * 3600.0 + (f.zone_minutes / 15) * 900.0;
        // Local time becomes UTC: 12:30+5:30 is 45000 - 19800 = 25200, or 7:00. The packed date
        // stays the local one, so the seconds can be negative: 1:00+5:00 gives -14400.
        seconds = f.seconds - (f.zone_negative ? -offset : offset);
    }
    uint32_t packed = (uint32_t(f.year) << 17) | (f.has_time ? 1u << 16 : 0) |
                      (uint32_t(f.month) << 12) | (uint32_t(f.day) << 7) | zone;
    make_date(alloc_cell(s), packed, seconds);
}

// Parses every form; false on anything malformed or out of range.
bool parse_date(const uint8_t* p, const uint8_t* end, date_fields& f) {
    int32_t hour = 0, minute = 0;
    int32_t first;
    uint32_t first_digits;
    // At most four digits are taken, so in "20200115T1230Z" the year ends at 2020 and the digit
    // after it marks the compact form.
    if (!read_field(p, end, &first, &first_digits)) return false;

    if (p < end && digit_q(*p)) {  // compact ISO: yyyymmddThhmm[ss][zone]
        f.year = first;
        if (!read_exactly(p, end, 2, &f.month) || !read_exactly(p, end, 2, &f.day)) return false;
        // The compact form needs a time; "20200115" alone is refused.
        if (p >= end || *p++ != 'T') return false;
        if (!read_exactly(p, end, 2, &hour) || !read_exactly(p, end, 2, &minute)) return false;
        double seconds = 0;
        if (p < end && digit_q(*p) && !read_seconds_run(p, end, &seconds)) return false;
        f.has_time = true;
        f.seconds = hour * 3600.0 + minute * 60.0 + seconds;
        return read_zone(p, end, f, true) && p == end && valid_q(f, hour, minute);
    }

    if (end - p >= 2 && p[0] == '-' && p[1] == 'W' && first_digits == 4) {  // yyyy-Www[-d]
        p += 2;
        int32_t week, day = 1;
        if (!read_exactly(p, end, 2, &week)) return false;
        if (p < end && *p == '-') {
            p++;
            if (!read_exactly(p, end, 1, &day) || day < 1 || day > 7) return false;
        }
        if (p < end && (*p++ != 'T' || !read_time_part(p, end, f, &hour, &minute))) return false;
        if (p != end) return false;
        // For 2020-W03-2 this is 737728 + 14 + 1 = 737743, 14 January 2020.
        from_days(isoweek_start(first) + 7 * (week - 1) + (day - 1), f);
        return true;
    }

    // Exactly three digits must follow the minus, which keeps 2020-01-15 for the common forms
    // below.
    if (end - p >= 4 && p[0] == '-' && digit_q(p[1]) && digit_q(p[2]) && digit_q(p[3]) &&
        (end - p == 4 || !digit_q(p[4]))) {  // yyyy-ddd
        p++;
        int32_t yearday;
        // Cannot fail, as the condition above has already seen the three digits.
        read_exactly(p, end, 3, &yearday);
        if (yearday == 0) return false;
        if (p < end && (*p++ != 'T' || !read_time_part(p, end, f, &hour, &minute))) return false;
        if (p != end) return false;
        // For 2020-015 this is 737730 + 15 - 1 = 737744, 15 January.
        from_days(to_days(first, 1, 1) + yearday - 1, f);
        return true;
    }

    if (p >= end || (*p != '-' && *p != '/')) return false;
    // Both separators must be the same: 2020/1-15 is refused.
    uint8_t separator = *p++;
    if (p < end && digit_q(*p)) {
        if (!read_digits(p, end, 2, &f.month)) return false;
    } else {
        const uint8_t* name = p;
        while (p < end && *p != separator) p++;
        f.month = month_by_name(name, size_t(p - name));
        if (f.month == 0) return false;
    }
    if (p >= end || *p++ != separator) return false;
    int32_t third;
    uint32_t third_digits;
    if (!read_field(p, end, &third, &third_digits)) return false;
    uint32_t year_digits;
    // Decides which end holds the year. 15-Jan-2020 has a first field of at most 99, so the day
    // comes first; 2020/1/15 has a larger first field and a third that can be a day, so the year
    // does. 1/2/3 is therefore day 1, month 2, and a negative third field is a year.
    if (third < 0 || third > 31 || first <= 99) {
        f.day = first;
        f.year = third;
        year_digits = third_digits;
    } else {
        f.year = first;
        f.day = third;
        year_digits = first_digits;
    }
    // Years written with one or two digits are completed: 49 becomes 2049 and 50 becomes 1950.
    // Written as 0050, the year stays 50.
    if (year_digits <= 2 && f.year >= 0 && f.year <= 99) f.year += f.year < 50 ? 2000 : 1900;
    if (p < end && (*p == '/' || *p == 'T')) {
        p++;
        if (!read_time_part(p, end, f, &hour, &minute)) return false;
    }
    return p == end && valid_q(f, hour, minute);
}

}  // namespace

void load_time(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool load) {
    const uint8_t* p = start;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t first, second;
    // The first number may reach 2^31 only after a minus sign.
    if (!read_separated(p, end, &first) || (!negative && first > INT32_MAX) || p >= end ||
        *p++ != ':')
        throw_error(s, start, end, TYPE_TIME);
    // Kept because the second number may turn out to be seconds with a fraction, which is then
    // read again from here.
    const uint8_t* second_start = p;
    if (!read_separated(p, end, &second) || second > INT32_MAX)
        throw_error(s, start, end, TYPE_TIME);
    double hours = double(first), minutes = double(second), seconds = 0;
    if (p < end) {
        uint8_t b = *p;
        if ((b != '.' && b != ',' && b != ':') || (flags & F_EXPONENT) ||
            (b == ':' && p + 1 == end))
            throw_error(s, start, end, TYPE_TIME);
        if (b == ':') {
            if (!read_seconds(p + 1, end, &seconds)) throw_error(s, start, end, TYPE_TIME);
        } else {
            // With two parts and a fraction, the parts are minutes and seconds: 12:30.5 is 12 * 60
            // + 30.5 = 750.5 seconds.
            hours = 0;
            minutes = double(first);
            if (!read_seconds(second_start, end, &seconds)) throw_error(s, start, end, TYPE_TIME);
        }
    }
    if (load) {
        // The parts are not limited to 59, so 1:90 gives 9000 seconds. The sign applies to the
        // whole sum: -1:30:15.5 is -5415.5.
        double total = hours * 3600.0 + minutes * 60.0 + seconds;
        make_double(alloc_cell(s), TYPE_TIME, negative ? -total : total);
    }
    s.token_type = TYPE_TIME;
    s.position = end;
}

void load_date(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    date_fields f;
    // Parsed even when nothing is loaded, so a malformed date is reported in both modes.
    if (!parse_date(start, end, f)) throw_error(s, start, end, TYPE_DATE);
    if (load) append_date(s, f);
    s.token_type = TYPE_DATE;
    s.position = end;
}

}  // namespace zef::lexer
