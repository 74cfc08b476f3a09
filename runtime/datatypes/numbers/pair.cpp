/*
 * Gives the pair! type its behaviour through a table of actions, with two int32 coordinates held
 * directly in the cell. Arithmetic actions all funnel into do_math, which takes its operands from
 * the first two stack arguments and leaves the result in the first. Results that cannot stay
 * integral cross over to point2D! by way of as_point, so an operation on a pair may return a
 * different type. Path access and pick share axis_of to turn an index or word into a coordinate,
 * with 0 as the signal to raise an error.
 */
#include "runtime/datatypes/numbers/pair.h"

#include <cmath>
#include <cstdio>

#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "runtime/codecs/random.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_scan.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/point.h"
#include "runtime/datatypes/series/path_write.h"
#include "runtime/datatypes/text/string.h"

namespace zef::pair {

namespace {

int32_t x_of(const cell* p) { return pair_x(p); }
int32_t y_of(const cell* p) { return pair_y(p); }

// `out` (which may be the pair's own cell) becomes the pair's point2D!.
void as_point(cell* out, const cell* pair) {
    // Both coordinates are read before the write because out may alias pair. Single precision
    // holds integers exactly only up to 2^24, so 16777217 becomes 16777216.
    float x = float(x_of(pair)), y = float(y_of(pair));
    point2D::make_at(out, x, y);
}

// Drops the fraction toward zero, so -2.7 gives -2. The negated range test also catches NaN, for
// which every comparison is false; NaN and out-of-range values give INT32_MIN instead of an
// undefined conversion.
int32_t truncated(double d) {
    if (!(d >= -2147483648.0 && d < 2147483648.0)) return INT32_MIN;
    return int32_t(std::trunc(d));
}

bool number_q(const cell* c) { return type_of(c) == TYPE_INTEGER || type_of(c) == TYPE_FLOAT; }
int32_t coordinate(const cell* c) {
    return type_of(c) == TYPE_INTEGER ? cell_ops::get_int(c) : truncated(cell_ops::get_double(c));
}

// Serves both make and to, ignoring the prototype. A pair! spec is returned as it is, without a
// push; a single number fills both coordinates, so 5 gives 5x5.
cell* make(cell*, cell* spec, int) {
    switch (type_of(spec)) {
        case TYPE_PAIR: return spec;
        case TYPE_POINT2D: {
            // A zero coordinate is refused along with infinities and NaN.
            float x = point_coord(spec, 0), y = point_coord(spec, 1);
            if (x == 0.0f || y == 0.0f || !std::isfinite(x) || !std::isfinite(y)) {
                cell s = *spec;
                fire(err::script_invalid_arg, &s);
            }
            return push(truncated(x), truncated(y));
        }
        case TYPE_INTEGER: return push(cell_ops::get_int(spec), cell_ops::get_int(spec));
        case TYPE_FLOAT: {
            int32_t v = truncated(cell_ops::get_double(spec));
            return push(v, v);
        }
        case TYPE_BLOCK: {
            cell s = *spec;
            // The length test comes first so that a short block is never read past its end.
            // Elements after the second are ignored.
            if (block::zs_length(&s) < 2 || !number_q(block::zs_head(&s)) || !number_q(block::zs_head(&s) + 1))
                fire(err::syntax_malconstruct, spec);
            return push(coordinate(block::zs_head(&s)), coordinate(block::zs_head(&s) + 1));
        }
        case TYPE_STRING: {
            // The text is scanned as a literal, and a result of any type other than pair! is
            // refused.
            cell* out = text_scan::load_one(spec);
            if (type_of(out) == TYPE_PAIR) return out;
            cell self = datatype::value(TYPE_PAIR);
            fire(err::script_bad_to_arg, &self, spec);
        }
        default: {
            cell self = datatype::value(TYPE_PAIR);
            fire(err::script_bad_to_arg, &self, spec);
        }
    }
}

int32_t write(cell* value, cell* out, int32_t part) {
    // The longest text, -2147483648x-2147483648, takes 23 characters plus the terminator.
    char text[32];
    int n = std::snprintf(text, sizeof text, "%dx%d", x_of(value), y_of(value));
    string::append_text(out, text);
    // The text is appended whole and part is only counted down by its length, so 10x20 takes 5 off
    // and the result may be negative.
    return part - n;
}
int32_t form(cell* value, cell* out, cell*, int32_t part) { return write(value, out, part); }
int32_t mold(cell* value, cell* out, bool, bool, bool, cell*, int32_t part, int32_t) { return write(value, out, part); }

// 1 for x, 2 for y, 0 for anything else.
int axis_of(const cell* e) {
    if (type_of(e) == TYPE_INTEGER) {
        int32_t i = cell_ops::get_int(e);
        return i == 1 || i == 2 ? i : 0;
    }
    if (type_of(e) != TYPE_WORD) return 0;
    uint32_t s = symbol::resolve(word_symbol(e));
    if (words::names(s, words::SYM_X)) return 1;
    if (words::names(s, words::SYM_Y)) return 2;
    return 0;
}

cell* push_coordinate(const cell* p, int axis) {
    cell n{TYPE_INTEGER, 0, uint32_t(axis == 1 ? x_of(p) : y_of(p)), 0};
    return stack::push(&n);
}

cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent, cell* p_item,
                int, bool, bool, bool, bool evt) {
    int axis = axis_of(element);
    if (!axis) fire(err::script_invalid_path, path, element);
    // A null value means a read, which pushes a new integer!; otherwise the coordinate is written
    // in place.
    if (!value) return push_coordinate(parent, axis);
    if (type_of(value) != TYPE_INTEGER) {
        cell t = datatype::value(type_of(value));
        fire(err::script_invalid_type, &t);
    }
    // The old pair must be copied before the write, since report is given both the previous and
    // the new state.
    cell old = *parent;
    if (axis == 1) parent->data2 = value->data2;
    else parent->data3 = value->data2;
    if (evt) path_write::report(gparent, p_item, &old, parent, axis, value);
    return value;
}

// Against another pair x decides and y only breaks ties, so 1x9 sorts before 2x0, whatever op is.
// Against a point2D! the left side is converted in a scratch cell, leaving a untouched, and op
// matters.
int compare(cell* a, cell* b, int op) {
    if (type_of(b) == TYPE_POINT2D) {
        cell p{};
        as_point(&p, a);
        return point2D::compare(&p, b, op);
    }
    if (type_of(b) != TYPE_PAIR) return COMPARE_NOT_COMPARABLE;
    if (x_of(a) != x_of(b)) return x_of(a) < x_of(b) ? -1 : 1;
    if (y_of(a) != y_of(b)) return y_of(a) < y_of(b) ? -1 : 1;
    return 0;
}

cell* absolute() {
    cell* p = stack::arg(0);
    return make_at(p, integer::absolute_value(x_of(p)), integer::absolute_value(y_of(p)));
}

cell* negate(cell* value) {
    // Unsigned subtraction wraps where signed negation would overflow: -2147483648 stays itself.
    return make_at(value, int32_t(0u - uint32_t(x_of(value))), int32_t(0u - uint32_t(y_of(value))));
}

cell* add() { return do_math(OP_ADD); }
cell* subtract() { return do_math(OP_SUB); }
cell* multiply() { return do_math(OP_MUL); }
cell* divide() { return do_math(OP_DIV); }
cell* remainder() { return do_math(OP_REM); }
cell* and_t() { return do_math(OP_AND); }
cell* or_t() { return do_math(OP_OR); }
cell* xor_t() { return do_math(OP_XOR); }

cell* round(cell* value, cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling) {
    if (scale && type_of(scale) == TYPE_MONEY) {
        cell money = datatype::value(TYPE_MONEY);
        fire(err::script_not_related, stack::arguments(), &money);
    }
    // Each coordinate goes through integer!'s own round action, so the rounding modes behave as
    // they do for a plain integer.
    auto int_round = datatype::implementation<action_sig::round>(TYPE_INTEGER, ACT_ROUND);
    int32_t out[2];
    cell p = *value;
    for (int axis = 0; axis < 2; axis++) {
        cell n{TYPE_INTEGER, 0, uint32_t(axis == 0 ? x_of(&p) : y_of(&p)), 0};
        cell s;
        cell* sp = nullptr;
        if (scale) {
            s = *scale;
            // A pair! scale is split by axis: with 5x10, x is rounded to 5 and y to 10. Any other
            // scale serves both axes, and s is copied afresh on each pass.
            if (type_of(&s) == TYPE_PAIR) s = cell{TYPE_INTEGER, 0, uint32_t(axis == 0 ? pair_x(&s) : pair_y(&s)), 0};
            sp = &s;
        }
        cell* r = int_round(&n, sp, even, down, half_down, floor, ceiling, half_ceiling);
        out[axis] = type_of(r) == TYPE_INTEGER ? cell_ops::get_int(r) : truncated(cell_ops::get_double(r));
    }
    return make_at(value, out[0], out[1]);
}

cell* pick(cell* series, int32_t index, cell* boxed) {
    // A plain index is wrapped as an integer! so that axis_of handles both forms of position.
    cell position = boxed ? *boxed : cell{TYPE_INTEGER, 0, uint32_t(index), 0};
    int axis = axis_of(&position);
    if (!axis) {
        cell v = *series;
        if (type_of(&position) == TYPE_WORD) fire(err::script_cannot_use, &position, &v);
        fire(err::script_out_of_range, &position);
    }
    return push_coordinate(series, axis);
}

cell* reverse(cell* series, cell*, cell*) {
    uint32_t x = series->data2;
    series->data2 = series->data3;
    series->data3 = x;
    return series;
}

cell* random(cell* value, bool seed, bool secure, bool) {
    if (seed) {
        // Seeding folds both coordinates into one number, 3x5 giving 6, and turns the value cell
        // into unset.
        random_generator::seed(int32_t(value->data2 ^ value->data3));
        *value = UNSET_CELL;
        return value;
    }
    // The draws are separate statements to fix their order, x before y, which keeps a seeded
    // sequence repeatable.
    value->data2 = uint32_t(random_generator::int_between(secure, int32_t(value->data2)));
    value->data3 = uint32_t(random_generator::int_between(secure, int32_t(value->data3)));
    return value;
}

}  // namespace

cell* make_at(cell* c, int32_t x, int32_t y) {
    // Only the type bits change; other header flags of the cell survive, which is why push clears
    // the header first.
    c->header = (c->header & ~TYPE_MASK) | TYPE_PAIR;
    c->data1 = 0;
    c->data2 = uint32_t(x);
    c->data3 = uint32_t(y);
    return c;
}

cell* push(int32_t x, int32_t y) {
    cell* c = stack::push_star();
    c->header = 0;
    return make_at(c, x, y);
}

// Integer arithmetic on each coordinate; whatever cannot stay integral (a
// point2D! operand, a float multiplier or divisor, an overflow or an
// inexact division) is done on point2D! values instead.
cell* do_math(int op) {
    cell* a = stack::arg(0);
    cell* b = stack::arg(1);
    int32_t bx, by;
    switch (type_of(b)) {
        case TYPE_PAIR: bx = x_of(b); by = y_of(b); break;
        case TYPE_INTEGER: bx = by = cell_ops::get_int(b); break;
        case TYPE_POINT2D:
            as_point(a, a);
            return point2D::do_math(op);
        case TYPE_FLOAT: case TYPE_PERCENT: {
            double f = cell_ops::get_double(b);
            cell v = *b;
            // Division lets a zero double through, while the other operations refuse it.
            bool refused = op == OP_DIV ? !std::isfinite(f) : (f == 0.0 || !std::isfinite(f));
            if (refused) fire(err::script_invalid_arg, &v);
            // The products and quotients take the double as it is.
            if (op == OP_MUL || op == OP_DIV) {
                double x = x_of(a), y = y_of(a);
                if (op == OP_MUL) return point2D::make_at(a, float(x * f), float(y * f));
                return point2D::make_at(a, float(x / f), float(y / f));
            }
            // Remaining operations use the whole part: 10x20 + 2.7 gives 12x22.
            bx = by = truncated(f);
            break;
        }
        default: {
            cell t = datatype::value(type_of(b));
            fire(err::script_invalid_type, &t);
        }
    }
    // Results go to scratch cells so that a still holds its original coordinates if the fallback
    // is needed.
    cell rx{TYPE_INTEGER, 0, 0, 0}, ry{TYPE_INTEGER, 0, 0, 0};
    integer::arith(x_of(a), bx, op, &rx);
    integer::arith(y_of(a), by, op, &ry);
    // One failing axis moves both: 7x8 / 2 becomes (3.5, 4). A scalar b is first widened to a
    // pair, because point2D::do_math rereads both stack arguments.
    if (type_of(&rx) != TYPE_INTEGER || type_of(&ry) != TYPE_INTEGER) {
        make_at(b, bx, by);
        as_point(a, a);
        as_point(b, b);
        return point2D::do_math(op);
    }
    return make_at(a, integer_value(&rx), integer_value(&ry));
}

void register_type() {
    datatype::register_type(TYPE_PAIR, 0, "pair!", {
        .make = make,
        .random = random,
        .to = make,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .absolute = absolute,
        .add = add,
        .divide = divide,
        .multiply = multiply,
        .negate = negate,
        .remainder = remainder,
        .round = round,
        .subtract = subtract,
        .and_t = and_t,
        .or_t = or_t,
        .xor_t = xor_t,
        .pick = pick,
        .reverse = reverse,
    });
}

}  // namespace zef::pair
