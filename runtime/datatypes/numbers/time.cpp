/*
 * Keeps a time as one signed count of seconds in a double and derives the hour, minute and second
 * from it when a path, a pick or the text needs them. Integers, floats, blocks and loaded text are
 * all reduced to that number before a cell is built. Arithmetic and rounding are handed to the
 * float! code, which works on the frame's arguments; the wrappers here turn away some operand
 * types, pass a date! on to its own add, and correct the result type. The functions after the
 * anonymous namespace take or return bare doubles, so they also serve holders of seconds that are
 * not time! cells.
 */
#include "runtime/datatypes/numbers/time.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_scan.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/path_write.h"
#include "runtime/datatypes/text/string.h"

namespace zef::time {

namespace {

double seconds_of(const cell* c) { return cell_ops::get_double(c); }

[[noreturn]] void bad_spec(const cell* spec) {
    cell self = datatype::value(TYPE_TIME), s = *spec;
    fire(err::script_bad_to_arg, &self, &s);
}

bool text_type_q(uint32_t t) {
    return t == TYPE_STRING || t == TYPE_FILE || t == TYPE_URL || t == TYPE_TAG || t == TYPE_EMAIL ||
           t == TYPE_REF;
}

// Reads up to hours, minutes and seconds in that order; absent parts count 0, so an empty block is
// 0:00:00. The sign of the first part covers the whole time: [-1 30] adds 3600 and 1800, then
// answers -5400.
double from_block(const cell* spec) {
    int32_t n = block::zs_length(spec);
    if (n > 3) bad_spec(spec);
    double parts[3] = {0, 0, 0};
    bool negative = false;
    cell s = *spec;
    for (int32_t i = 0; i < n; i++) {
        const cell* e = block::zs_head(&s) + i;
        double v;
        if (type_of(e) == TYPE_INTEGER) v = double(cell_ops::get_int(e));
        else if (type_of(e) == TYPE_FLOAT && i == 2) v = seconds_of(e);
        else bad_spec(spec);
        if (v < 0) {
            // A minus sign after the first part would contradict the single sign of the total, so
            // [1 -30] raises.
            if (i != 0) bad_spec(spec);
            negative = true;
            v = -v;
        }
        parts[i] = v;
    }
    double total = parts[0] * SECONDS_PER_HOUR + parts[1] * SECONDS_PER_MINUTE + parts[2];
    return negative ? -total : total;
}

double from_text(const cell* spec) {
    cell* out = text_scan::load_one(spec);
    if (type_of(out) != TYPE_TIME) bad_spec(spec);
    // The number is read before the pop, because out points at the loaded value that the pop gives
    // up.
    double s = seconds_of(out);
    stack::pop(1);
    return s;
}

// The prototype is ignored. A time! spec is returned as it is; the other accepted types push a new
// cell, with a bare number taken as seconds, so 90 becomes 0:01:30.
cell* make(cell*, cell* spec, int) {
    double s;
    switch (type_of(spec)) {
        case TYPE_TIME: return spec;
        case TYPE_INTEGER: s = double(cell_ops::get_int(spec)); break;
        case TYPE_FLOAT: case TYPE_PERCENT: s = seconds_of(spec); break;
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH: s = from_block(spec); break;
        default:
            if (!text_type_q(type_of(spec))) bad_spec(spec);
            s = from_text(spec);
    }
    cell* out = stack::push_star();
    *out = cell{TYPE_TIME, 0, 0, 0};
    cell_ops::set_double(out, s);
    return out;
}

int32_t form(cell* value, cell* buffer, cell*, int32_t part) { return to_text(seconds_of(value), buffer, part); }
int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell*, int32_t part, int32_t) {
    return to_text(seconds_of(value), buffer, part);
}

// 1, 2 or 3 for hour, minute and second; 0 for anything else.
int field_of(const cell* e) {
    if (type_of(e) == TYPE_INTEGER) {
        int32_t i = cell_ops::get_int(e);
        return i >= 1 && i <= 3 ? i : 0;
    }
    if (type_of(e) != TYPE_WORD) return 0;
    uint32_t s = symbol::resolve(word_symbol(e));
    if (words::names(s, words::SYM_HOUR)) return 1;
    if (words::names(s, words::SYM_MINUTE)) return 2;
    if (words::names(s, words::SYM_SECOND)) return 3;
    return 0;
}

// Hour and second carry the sign of the time, the minute does not: -5400 seconds reads as hour -1,
// minute 30. The second comes back as a float! so that its fraction survives.
cell* read_field(double s, int field) {
    if (field == 1) {
        cell h{TYPE_INTEGER, 0, uint32_t(hours(s)), 0};
        return stack::push(&h);
    }
    if (field == 2) {
        cell m{TYPE_INTEGER, 0, uint32_t(minutes(s)), 0};
        return stack::push(&m);
    }
    return float_::push(std::fmod(s, SECONDS_PER_MINUTE));
}

// Without a value this reads the field; with one it rewrites the parent cell in place and answers
// the value. Only the second accepts a float!.
cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent, cell* p_item,
                int, bool, bool, bool, bool evt) {
    int field = field_of(element);
    if (!field) fire(err::script_invalid_path, path, element);
    double s = seconds_of(parent);
    if (!value) return read_field(s, field);
    double v;
    if (type_of(value) == TYPE_INTEGER) v = double(cell_ops::get_int(value));
    else if (type_of(value) == TYPE_FLOAT && field == 3) v = seconds_of(value);
    else fire(err::script_invalid_arg, value);
    // The write adds the difference between the new and the current field, leaving the other
    // fields alone. Setting the hour of 1:30:00 to 3 gives 5400 - (1 - 3) * 3600 = 12600, or
    // 3:30:00. Values are not range checked, so minute 90 carries: 5400 - (30 - 90) * 60 = 9000,
    // or 2:30:00.
    if (field == 1) s -= (std::floor(s / SECONDS_PER_HOUR) - v) * SECONDS_PER_HOUR;
    else if (field == 2) s -= (std::floor(std::fmod(s, SECONDS_PER_HOUR) / SECONDS_PER_MINUTE) - v) * SECONDS_PER_MINUTE;
    else s -= std::fmod(s, SECONDS_PER_MINUTE) - v;
    // The old cell is copied before the overwrite because the change report needs both states.
    cell old = *parent;
    cell_ops::set_double(parent, s);
    if (evt) path_write::report(gparent, p_item, &old, parent, field, value);
    return value;
}

// The plain index is used only when no boxed argument is given. An unknown word and a bad number
// raise different errors.
cell* pick(cell* series, int32_t index, cell* boxed) {
    cell position = boxed ? *boxed : cell{TYPE_INTEGER, 0, uint32_t(index), 0};
    int field = field_of(&position);
    if (!field) {
        cell v = *series;
        if (type_of(&position) == TYPE_WORD) fire(err::script_cannot_use, &position, &v);
        fire(err::script_out_of_range, &position);
    }
    return read_field(seconds_of(series), field);
}

[[noreturn]] void not_related(words::word_slot action) {
    cell self = datatype::value(TYPE_TIME);
    fire(err::script_not_related, words::global(action), &self);
}

// A time plus a date is exchanged in the frame first, since the date! implementation takes no
// parameters and expects the date as the first argument.
cell* add() {
    if (type_of(stack::arg(1)) == TYPE_DATE) {
        cell t = *stack::arg(0);
        *stack::arg(0) = *stack::arg(1);
        *stack::arg(1) = t;
        auto date_add = datatype::implementation<action_sig::direct>(TYPE_DATE, ACT_ADD);
        if (!date_add) fire(err::internal_not_done);
        return date_add();
    }
    return float_::do_math(OP_ADD);
}

// Subtraction does not commute, so a date on the right is refused rather than exchanged as in add.
cell* subtract() {
    if (type_of(stack::arg(1)) == TYPE_DATE) not_related(words::W_SUBTRACT);
    return float_::do_math(OP_SUB);
}

cell* multiply() {
    if (type_of(stack::arg(1)) == TYPE_TIME) not_related(words::W_MULTIPLY);
    return float_::do_math(OP_MUL);
}

// A time divided by a time is a plain ratio: 1:00:00 by 0:30:00 gives 2.0. Only the type is
// changed, as the payload is already a double.
cell* divide() {
    bool ratio = type_of(stack::arg(1)) == TYPE_TIME;
    cell* r = float_::do_math(OP_DIV);
    if (ratio) cell_ops::set_type(r, TYPE_FLOAT);
    return r;
}

cell* round(cell* value, cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling) {
    if (scale && type_of(scale) == TYPE_MONEY) {
        cell money = datatype::value(TYPE_MONEY);
        fire(err::script_not_related, stack::arguments(), &money);
    }
    cell* r = float_::round(value, scale, even, down, half_down, floor, ceiling, half_ceiling);
    // The rounded number may be an integer! or a double, and it must be taken out before the cell
    // is overwritten as a time!.
    double s = type_of(r) == TYPE_INTEGER ? double(cell_ops::get_int(r)) : cell_ops::get_double(r);
    *r = cell{TYPE_TIME, 0, 0, 0};
    cell_ops::set_double(r, s);
    return r;
}

// The nudge of a millionth away from zero absorbs binary error before the cut: 1.9999999 becomes
// 2.0000009 and counts as 2. Dropping whole minutes cannot alter parity, since 60 is even.
int32_t whole_seconds(cell* v) {
    double s = seconds_of(v);
    s += s >= 0 ? SMALLEST_FRACTION : -SMALLEST_FRACTION;
    return number::truncate_to_int32(std::fmod(s, SECONDS_PER_MINUTE));
}

bool even_q(cell* v) { return whole_seconds(v) % 2 == 0; }
bool odd_q(cell* v) { return whole_seconds(v) % 2 != 0; }

}  // namespace

cell* make_at(double seconds, cell* c) {
    c->header = (c->header & ~TYPE_MASK) | TYPE_TIME;
    c->data1 = 0;
    cell_ops::set_double(c, seconds);
    return c;
}

cell* push(double seconds) {
    cell* c = stack::push_star();
    // make_at keeps the flag bits it finds, so the header of the new stack cell has to be cleared
    // first.
    c->header = 0;
    return make_at(seconds, c);
}

int32_t hours(double s) { return number::truncate_to_int32(s / SECONDS_PER_HOUR); }

int32_t minutes(double s) {
    double m = std::floor(std::fmod(std::fabs(s), SECONDS_PER_HOUR) / SECONDS_PER_MINUTE);
    // NaN is the one value unequal to itself; it also arises here from infinite seconds, through
    // fmod.
    return m == m ? number::truncate_to_int32(m) : 0;
}

double shown(double s) {
    double r = std::fmod(s, SECONDS_PER_MINUTE);
    // Written as a negated test so that NaN is returned unchanged too, along with negative
    // seconds.
    if (!(r >= SMALLEST_FRACTION)) return s;
    // Six significant digits of 59.99995 and above read "60": the text
    // carries into the minute instead, as the value will read back.
    if (std::strcmp(float_::format(r, float_::FORMAT_SECONDS), "60") != 0) return s;
    // 119.99996 has r = 59.99996, so the answer is 120 and the text becomes 0:02:00 instead of
    // 0:01:60.
    return s - r + SECONDS_PER_MINUTE;
}

int32_t to_text(double s, cell* out, int32_t budget) {
    if (!std::isfinite(s)) {
        const char* special = float_::format(s, float_::FORMAT_FLOAT);
        string::append_text(out, special);
        return budget - int32_t(std::strlen(special));
    }
    // The largest double holds about 305 digits of hours, which leaves room for the sign, minutes
    // and seconds.
    char text[400];
    size_t n = 0;
    if (s < 0) {
        text[n++] = '-';
        // The sign is written first and removed, because shown carries only positive seconds.
        s = -s;
    }
    s = shown(s);
    // The whole hour count, even beyond what the hour field can hold.
    n += size_t(std::snprintf(text + n, sizeof text - n, "%.0f:%02d:", std::floor(s / SECONDS_PER_HOUR),
                              minutes(s)));
    double r = std::fmod(s, SECONDS_PER_MINUTE);
    if (r < SMALLEST_FRACTION) {
        std::memcpy(text + n, "00", 3);
        n += 2;
    } else {
        const char* digits = float_::format(r, float_::FORMAT_SECONDS);
        size_t len = std::strlen(digits);
        // One digit before the point gets a leading zero: 5.25 becomes 05.25, while 12.5 stays.
        if (len == 1 || (len > 1 && digits[1] == '.')) text[n++] = '0';
        std::memcpy(text + n, digits, len + 1);
        n += len;
    }
    text[n] = 0;
    string::append_text(out, text);
    return budget - int32_t(n);
}

void register_type() {
    datatype::register_type(TYPE_TIME, TYPE_FLOAT, "time!", {
        .make = make,
        .to = make,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .add = add,
        .divide = divide,
        .multiply = multiply,
        .power = nullptr,
        .round = round,
        .subtract = subtract,
        .even_q = even_q,
        .odd_q = odd_q,
        .pick = pick,
    });
}

}  // namespace zef::time
