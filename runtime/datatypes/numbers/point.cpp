#include "runtime/datatypes/numbers/point.h"

#include <cmath>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_scan.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/path_write.h"
#include "runtime/datatypes/series/series.h"

// The twins share every routine, written once over the number of
// coordinates N; the differences (which operands and scales a point3D!
// takes, what its reverse swaps) are spelled out where they arise.
namespace zef::points {

namespace {

template <int N> constexpr uint32_t own_type = N == 2 ? TYPE_POINT2D : TYPE_POINT3D;

template <int N> cell* make_at(cell* c, const float* v) {
    cell_ops::set_type(c, own_type<N>);
    for (int i = 0; i < 3; i++) set_point_coord(c, i, i < N ? v[i] : 0.0f);
    return c;
}

template <int N> cell* push(const float* v) {
    cell* c = stack::push_star();
    c->header = 0;
    return make_at<N>(c, v);
}

[[noreturn]] void fire_type(const cell* value) {
    cell t = datatype::value(type_of(value));
    fire(err::script_invalid_type, &t);
}

// ---- make and to ----

template <int N> [[noreturn]] void bad_spec(const cell* spec) {
    cell self = datatype::value(own_type<N>), s = *spec;
    fire(err::script_bad_to_arg, &self, &s);
}

bool number_q(const cell* c) { return type_of(c) == TYPE_INTEGER || type_of(c) == TYPE_FLOAT; }
float single_of(const cell* c) {
    return type_of(c) == TYPE_INTEGER ? float(cell_ops::get_int(c)) : float(cell_ops::get_double(c));
}

// The lexer's reading of the text must be a point of the same kind.
template <int N> cell* from_text(cell* spec) {
    cell* out = text_scan::load_one(spec);
    if (type_of(out) != own_type<N>) bad_spec<N>(spec);
    return out;
}

// make calls to: the prototype plays no part. A narrower value (a pair!,
// or a point2D! for point3D!) gives 0 for the coordinates it lacks.
template <int N> cell* to(cell*, cell* spec, int) {
    float v[3] = {0.0f, 0.0f, 0.0f};
    uint32_t t = type_of(spec);
    if (t == own_type<N>) return spec;
    switch (t) {
        case TYPE_INTEGER: case TYPE_FLOAT:
            v[0] = v[1] = v[2] = single_of(spec);
            break;
        case TYPE_BLOCK: {
            cell s = *spec;
            if (block::zs_length(&s) < N) fire(err::syntax_malconstruct, spec);
            const cell* e = block::zs_head(&s);
            for (int i = 0; i < N; i++) {
                if (!number_q(e + i)) fire(err::syntax_malconstruct, spec);
                v[i] = single_of(e + i);
            }
            break;
        }
        case TYPE_PAIR:
            v[0] = float(pair_x(spec));
            v[1] = float(pair_y(spec));
            break;
        case TYPE_STRING: return from_text<N>(spec);
        default:
            if (N == 3 && t == TYPE_POINT2D) {
                v[0] = point_coord(spec, 0);
                v[1] = point_coord(spec, 1);
                break;
            }
            bad_spec<N>(spec);
    }
    return push<N>(v);
}

// ---- text ----

// "(x, y)" with each coordinate as form writes a point's number, so an
// integral coordinate has no decimal point.
template <int N> int32_t write(cell* value, cell* out, int32_t part) {
    char text[128];
    size_t n = 0;
    text[n++] = '(';
    for (int i = 0; i < N; i++) {
        if (i) {
            text[n++] = ',';
            text[n++] = ' ';
        }
        const char* digits = float_::format(double(point_coord(value, i)), float_::FORMAT_POINT);
        size_t len = std::strlen(digits);
        if (len > 32) len = 32;
        std::memcpy(text + n, digits, len);
        n += len;
    }
    text[n++] = ')';
    text[n] = 0;
    return numbers::append_ascii(out, text, part);
}

template <int N> int32_t form(cell* value, cell* out, cell*, int32_t part) {
    return write<N>(value, out, part);
}
template <int N> int32_t mold(cell* value, cell* out, bool, bool, bool, cell*, int32_t part, int32_t) {
    return write<N>(value, out, part);
}

// ---- comparison ----

uint32_t bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Equality is tolerant (10 units in the last place), strict equality
// exact and sameness bitwise; the orderings take the first coordinate whose
// difference is not near zero, and a NaN difference orders as equal.
template <int N> int compare_points(const cell* a, const cell* b, int op) {
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL:
            for (int i = 0; i < N; i++)
                if (!float_::near_equal32_q(point_coord(a, i), point_coord(b, i))) return 1;
            return 0;
        case COMP_STRICT_EQUAL:
            for (int i = 0; i < N; i++)
                if (!(point_coord(a, i) == point_coord(b, i))) return 1;
            return 0;
        case COMP_SAME:
            for (int i = 0; i < N; i++)
                if (bits_of(point_coord(a, i)) != bits_of(point_coord(b, i))) return 1;
            return 0;
        default: break;
    }
    float d = 0.0f;
    for (int i = 0; i < N; i++) {
        d = point_coord(a, i) - point_coord(b, i);
        if (!float_::near_equal32_q(d, 0.0f)) break;
    }
    return d < 0.0f ? -1 : d > 0.0f ? 1 : 0;
}

int compare3(cell* a, cell* b, int op) {
    if (type_of(b) != TYPE_POINT3D) return COMPARE_NOT_COMPARABLE;
    return compare_points<3>(a, b, op);
}

// ---- arithmetic ----

// Every operation runs on doubles through float!'s core and is stored as
// single; a float or percent operand is first rounded to single. There is
// no check on a zero divisor: it gives infinities, or NaN for a zero
// coordinate.
template <int N> cell* do_math(int op) {
    cell* a = stack::arg(0);
    cell* b = stack::arg(1);
    float v[3];
    switch (type_of(b)) {
        case TYPE_INTEGER: v[0] = v[1] = v[2] = float(cell_ops::get_int(b)); break;
        case TYPE_FLOAT: case TYPE_PERCENT: v[0] = v[1] = v[2] = float(cell_ops::get_double(b)); break;
        case TYPE_PAIR:
            if (N == 3) fire_type(b);
            v[0] = float(pair_x(b));
            v[1] = float(pair_y(b));
            break;
        default:
            if (type_of(b) != own_type<N>) fire_type(b);
            for (int i = 0; i < N; i++) v[i] = point_coord(b, i);
    }
    for (int i = 0; i < N; i++)
        set_point_coord(a, i, float(float_::arith(double(point_coord(a, i)), double(v[i]), op)));
    return a;
}

template <int N> cell* add() { return do_math<N>(OP_ADD); }
template <int N> cell* subtract() { return do_math<N>(OP_SUB); }
template <int N> cell* multiply() { return do_math<N>(OP_MUL); }
template <int N> cell* divide() { return do_math<N>(OP_DIV); }
template <int N> cell* remainder() { return do_math<N>(OP_REM); }

template <int N> cell* absolute() {
    cell* p = stack::arg(0);
    for (int i = 0; i < N; i++) set_point_coord(p, i, std::fabs(point_coord(p, i)));
    return p;
}

// 0.0 minus the coordinate, so a zero stays 0.0 rather than -0.0.
template <int N> cell* negate(cell* value) {
    for (int i = 0; i < N; i++) set_point_coord(value, i, 0.0f - point_coord(value, i));
    return value;
}

// The scale for coordinate i: a compound scale gives its own coordinate
// (a pair's as integer!, a point's as float!); a point2D! scale gives a
// point3D!'s z the step 0.0, which leaves it as it is. A pair! scale means
// nothing to a point3D! and reaches float!'s round as it came.
template <int N> cell scale_for(const cell* scale, int i) {
    switch (type_of(scale)) {
        case TYPE_PAIR:
            if (N == 3) break;
            return cell{TYPE_INTEGER, 0, uint32_t(i == 0 ? pair_x(scale) : pair_y(scale)), 0};
        case TYPE_POINT2D: case TYPE_POINT3D: {
            cell s{};
            bool missing = i >= (type_of(scale) == TYPE_POINT2D ? 2 : 3);
            float_::set(&s, missing ? 0.0 : double(point_coord(scale, i)));
            return s;
        }
        default: break;
    }
    return *scale;
}

template <int N> cell* round(cell* value, cell* scale, bool even, bool down, bool half_down, bool floor,
                             bool ceiling, bool half_ceiling) {
    if (scale && type_of(scale) == TYPE_MONEY) numbers::fire_not_related(ACT_ROUND, TYPE_MONEY);
    float v[3];
    for (int i = 0; i < N; i++) {
        cell n{};
        float_::set(&n, double(point_coord(value, i)));
        cell s;
        if (scale) s = scale_for<N>(scale, i);
        cell* r = float_::round(&n, scale ? &s : nullptr, even, down, half_down, floor, ceiling,
                                half_ceiling);
        v[i] = type_of(r) == TYPE_INTEGER ? float(cell_ops::get_int(r)) : float(cell_ops::get_double(r));
    }
    for (int i = 0; i < N; i++) set_point_coord(value, i, v[i]);
    return value;
}

// ---- coordinates by index ----

// 1 to N for the index or the coordinate word, 0 for anything else.
template <int N> int axis_of(const cell* e) {
    if (type_of(e) == TYPE_INTEGER) {
        int32_t i = cell_ops::get_int(e);
        return i >= 1 && i <= N ? i : 0;
    }
    if (type_of(e) != TYPE_WORD) return 0;
    uint32_t s = symbol::resolve(word_symbol(e));
    if (words::names(s, words::SYM_X)) return 1;
    if (words::names(s, words::SYM_Y)) return 2;
    if (N == 3 && words::names(s, words::SYM_Z)) return 3;
    return 0;
}

// After a write through a longer path the holder hears of it: an object
// through its on-change* handler with the whole old and new point, a
// block's owner through set-path with the written value and the index.
template <int N> cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent,
                                 cell* p_item, int, bool, bool, bool, bool evt) {
    int axis = axis_of<N>(element);
    if (!axis) fire(err::script_invalid_path, path, element);
    if (!value) return float_::push(double(point_coord(parent, axis - 1)));
    if (!number_q(value)) fire_type(value);
    cell old = *parent;
    set_point_coord(parent, axis - 1, single_of(value));
    if (evt) path_write::report(gparent, p_item, &old, parent, axis, value);
    return value;
}

template <int N> cell* pick(cell* series, int32_t index, cell* boxed) {
    cell position = boxed ? *boxed : cell{TYPE_INTEGER, 0, uint32_t(index), 0};
    int axis = axis_of<N>(&position);
    if (!axis) {
        cell v = *series;
        if (type_of(&position) == TYPE_WORD) fire(err::script_cannot_use, &position, &v);
        fire(err::script_out_of_range, &position);
    }
    return float_::push(double(point_coord(series, axis - 1)));
}

// The outer coordinates change places: x and y, or x and z.
template <int N> cell* reverse(cell* series, cell*, cell*) {
    float x = point_coord(series, 0);
    set_point_coord(series, 0, point_coord(series, N - 1));
    set_point_coord(series, N - 1, x);
    return series;
}

// ---- random ----

// One 31-bit draw, 0 to 2^31 - 1: the bounded draw of the widest negative
// range gives -(1..2^31), which is a raw draw shifted by one.
double draw31(bool secure) { return double(-int64_t(series::hooks.random_between(secure, INT32_MIN)) - 1); }

// A double from 0 to x inclusive, from one draw or, secure, two.
double random_value(double x, bool secure) {
    if (!secure) return x * draw31(false) / 2147483647.0;
    double s1 = draw31(true);
    double s2 = draw31(true);
    return x * (s2 + s1 / 2147483647.0) / 2147483648.0;
}

template <int N> cell* random(cell* value, bool seed, bool secure, bool) {
    if (seed) {
        if (!series::hooks.random_seed) fire(err::internal_not_done);
        series::hooks.random_seed(int32_t(hashtable::murmur3_bytes(&value->data1, 4 * N)));
        *value = UNSET_CELL;
        return value;
    }
    if (!series::hooks.random_between) fire(err::internal_not_done);
    for (int i = 0; i < N; i++) {
        float c = point_coord(value, i);
        if (c != 0.0f) set_point_coord(value, i, float(random_value(double(c), secure)));
    }
    return value;
}

template <int N> void register_point(const char* name, action_sig::compare compare) {
    datatype::register_type(own_type<N>, 0, name, {
        .make = to<N>,
        .random = random<N>,
        .to = to<N>,
        .form = form<N>,
        .mold = mold<N>,
        .eval_path = eval_path<N>,
        .compare = compare,
        .absolute = absolute<N>,
        .add = add<N>,
        .divide = divide<N>,
        .multiply = multiply<N>,
        .negate = negate<N>,
        .remainder = remainder<N>,
        .round = round<N>,
        .subtract = subtract<N>,
        .pick = pick<N>,
        .reverse = reverse<N>,
    });
}

}  // namespace

}  // namespace zef::points

namespace zef::point2D {

cell* make_at(cell* c, float x, float y) {
    float v[2] = {x, y};
    return points::make_at<2>(c, v);
}

cell* do_math(int op) { return points::do_math<2>(op); }

int compare(cell* value1, cell* value2, int op) {
    cell converted;
    if (type_of(value2) == TYPE_PAIR) {
        converted.header = 0;
        make_at(&converted, float(pair_x(value2)), float(pair_y(value2)));
        value2 = &converted;
    } else if (type_of(value2) != TYPE_POINT2D) {
        return COMPARE_NOT_COMPARABLE;
    }
    return points::compare_points<2>(value1, value2, op);
}

void register_type() { points::register_point<2>("point2D!", compare); }

}  // namespace zef::point2D

namespace zef::point3D {

cell* make_at(cell* c, float x, float y, float z) {
    float v[3] = {x, y, z};
    return points::make_at<3>(c, v);
}

void register_type() { points::register_point<3>("point3D!", points::compare3); }

}  // namespace zef::point3D
