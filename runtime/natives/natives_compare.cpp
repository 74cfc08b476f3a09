// The comparison natives (logic! results of the compare action), same?,
// not, the sign and zero tests of numbers, and max and min, which work
// component by component on pairs, points and tuples.
#include <cmath>
#include <cstring>

#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/natives_args.h"
#include "runtime/eval/natives.h"
#include "runtime/natives/scalar_cells.h"
#include "runtime/base/fire.h"

namespace zef::natives {

// Every comparison native takes any two values: no argument check.
#define ZEF_COMPARISON_NATIVE(name, op)           \
    uint32_t name(bool, const int32_t*) {         \
        actions::compare_to_logic(op);            \
        return 0;                                 \
    }
ZEF_COMPARISON_NATIVE(equal_q_star, COMP_EQUAL)
ZEF_COMPARISON_NATIVE(not_equal_q_star, COMP_NOT_EQUAL)
ZEF_COMPARISON_NATIVE(strict_equal_q_star, COMP_STRICT_EQUAL)
ZEF_COMPARISON_NATIVE(lesser_q_star, COMP_LESSER)
ZEF_COMPARISON_NATIVE(greater_q_star, COMP_GREATER)
ZEF_COMPARISON_NATIVE(lesser_or_equal_q_star, COMP_LESSER_EQUAL)
ZEF_COMPARISON_NATIVE(greater_or_equal_q_star, COMP_GREATER_EQUAL)
#undef ZEF_COMPARISON_NATIVE

// Identity: values of the same datatype that are one value, not merely
// equal ones. Immediate values compare their payload bits, so two NaNs with
// the same bits are the same and 0.0 and -0.0 are not; series must share
// the buffer and the position.
bool same_value(const cell* a, const cell* b) {
    uint32_t t = type_of(a);
    if (t != type_of(b)) return false;
    auto same_words = [a, b](int first, int last) {
        for (int i = first; i <= last; i++)
            if (payload_word(a, i) != payload_word(b, i)) return false;
        return true;
    };
    switch (t) {
        case TYPE_NONE: case TYPE_UNSET:
            return true;
        case TYPE_DATATYPE: case TYPE_LOGIC: case TYPE_OBJECT:
            return same_words(1, 1);
        case TYPE_CHAR: case TYPE_INTEGER: case TYPE_BITSET:
            return same_words(2, 2);
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH: case TYPE_PATH: case TYPE_LIT_PATH:
        case TYPE_SET_PATH: case TYPE_GET_PATH: case TYPE_STRING: case TYPE_FILE: case TYPE_URL:
        case TYPE_TAG: case TYPE_EMAIL: case TYPE_REF: case TYPE_BINARY: case TYPE_VECTOR:
        case TYPE_IMAGE:
            return same_words(1, 2);
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_PAIR: case TYPE_TIME: case TYPE_OP:
            return same_words(2, 3);
        case TYPE_TUPLE:
            return tuple_length(a) == tuple_length(b) &&
                   std::memcmp(tuple_bytes(a), tuple_bytes(b), tuple_length(a)) == 0;
        case TYPE_MONEY: {
            cell x = *a, y = *b;
            return actions::compare(&x, &y, COMP_SAME);
        }
        case TYPE_NATIVE: case TYPE_ACTION: case TYPE_POINT2D:
            return same_words(1, 2);
        default:
            return same_words(1, 3);
    }
}

uint32_t same_q_star(bool, const int32_t*) {
    logic::make_at(stack::arg(0), same_value(stack::arg(0), stack::arg(1)));
    return 0;
}

uint32_t not_star(bool, const int32_t*) {
    logic::make_at(stack::arg(0), !truthy(stack::arg(0)));
    return 0;
}

// ---- the number tests ----

namespace {

constexpr uint64_t SIGNED = NUMBER | types_of({TYPE_MONEY, TYPE_TIME});

// -1, 0 or 1; a NaN counts as 0, so it is neither negative nor positive.
// Outside the spec's types (reachable only without the check) the value is
// refused as the check would have.
int number_sign(const cell* v) {
    switch (type_of(v)) {
        case TYPE_INTEGER:
            return integer::sign(integer_value(v));
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: {
            double d = cell_ops::get_double(v);
            return d > 0.0 ? 1 : d < 0.0 ? -1 : 0;
        }
        case TYPE_MONEY:
            return scalar::money_sign(v);
        default:
            runtime::fire_expect_arg(v, 0);
    }
}

int checked_sign(bool check) {
    if (check) check_arg(0, 0, SIGNED);
    return number_sign(stack::arg(0));
}

bool zero_value_q(const cell* v) {
    switch (type_of(v)) {
        case TYPE_CHAR:
            return char_value(v) == 0;
        case TYPE_INTEGER:
            return integer_value(v) == 0;
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME:
            return cell_ops::get_double(v) == 0.0;
        case TYPE_PAIR:
            return pair_x(v) == 0 && pair_y(v) == 0;
        case TYPE_TUPLE: {
            const uint8_t* bytes = tuple_bytes(v);
            for (uint32_t i = 0; i < tuple_length(v); i++)
                if (bytes[i]) return false;
            return true;
        }
        case TYPE_MONEY:
            return scalar::money_sign(v) == 0;
        case TYPE_POINT2D:
            return point_coord(v, 0) == 0.0f && point_coord(v, 1) == 0.0f;
        case TYPE_POINT3D:
            return point_coord(v, 0) == 0.0f && point_coord(v, 1) == 0.0f &&
                   point_coord(v, 2) == 0.0f;
        default:
            runtime::fire_expect_arg(v, 0);
    }
}

}  // namespace

uint32_t negative_q_star(bool check, const int32_t*) {
    logic::make_at(stack::arg(0), checked_sign(check) < 0);
    return 0;
}

uint32_t positive_q_star(bool check, const int32_t*) {
    logic::make_at(stack::arg(0), checked_sign(check) > 0);
    return 0;
}

uint32_t sign_q_star(bool check, const int32_t*) {
    integer::box(checked_sign(check));
    return 0;
}

uint32_t zero_q_star(bool check, const int32_t*) {
    if (check) {
        check_arg(0, 0, NUMBER | ANY_POINT |
                            types_of({TYPE_MONEY, TYPE_PAIR, TYPE_TIME, TYPE_CHAR, TYPE_TUPLE}));
    }
    logic::make_at(stack::arg(0), zero_value_q(stack::arg(0)));
    return 0;
}

uint32_t NaN_q_star(bool check, const int32_t*) {
    if (check) check_arg(0, 0, NUMBER);
    cell* v = stack::arg(0);
    bool nan = type_of(v) != TYPE_INTEGER && std::isnan(cell_ops::get_double(v));
    logic::make_at(v, nan);
    return 0;
}

// ---- max and min ----

namespace {

bool nan_number_q(const cell* v) {
    uint32_t t = type_of(v);
    return (t == TYPE_FLOAT || t == TYPE_PERCENT) && std::isnan(cell_ops::get_double(v));
}
bool plain_number_q(const cell* v) { return type_in(v, NUMBER); }

inline int32_t pick_int(int32_t x, int32_t other, bool greater) {
    return greater ? (other > x ? other : x) : (other < x ? other : x);
}
// A point coordinate gives way to a greater (max) or lesser (min) one, and
// to a NaN, so a NaN on either side is never lost silently.
inline float pick_coord(float x, float other, bool greater) {
    if (std::isnan(other)) return other;
    return (greater ? other > x : other < x) ? other : x;
}

// The other value's coordinates for a point rule: a number stands for all of
// them; false when the other value has no coordinates here.
bool coords_of(const cell* other, float out[3], bool three) {
    switch (type_of(other)) {
        case TYPE_INTEGER:
            out[0] = out[1] = out[2] = float(integer_value(other));
            return true;
        case TYPE_FLOAT:
            out[0] = out[1] = out[2] = float(cell_ops::get_double(other));
            return true;
        case TYPE_PAIR:
            if (three) return false;
            out[0] = float(pair_x(other));
            out[1] = float(pair_y(other));
            return true;
        case TYPE_POINT2D:
            if (three) return false;
            out[0] = point_coord(other, 0);
            out[1] = point_coord(other, 1);
            return true;
        case TYPE_POINT3D:
            if (!three) return false;
            for (int i = 0; i < 3; i++) out[i] = point_coord(other, i);
            return true;
        default:
            return false;
    }
}

bool point_rule(cell* a, const cell* b, bool greater) {
    bool three = type_of(a) == TYPE_POINT3D;
    float other[3];
    if (!coords_of(b, other, three)) return false;
    for (int i = 0; i < (three ? 3 : 2); i++)
        set_point_coord(a, i, pick_coord(point_coord(a, i), other[i], greater));
    return true;
}

// A number against a tuple: made an integer (a float beyond 32 bits raises
// script/type-limit) and clamped to a byte.
uint8_t tuple_level(const cell* n) {
    int32_t v;
    if (type_of(n) == TYPE_INTEGER) {
        v = integer_value(n);
    } else {
        if (integer::float_out_of_range_q(n)) {
            cell t = numbers::datatype_cell(TYPE_INTEGER);
            fire(err::script_type_limit, &t);
        }
        v = int32_t(cell_ops::get_double(n));
    }
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

bool tuple_rule(cell* a, const cell* b, bool greater) {
    uint32_t n = tuple_length(a);
    uint8_t* bytes = tuple_bytes(a);
    uint32_t tb = type_of(b);
    if (tb == TYPE_INTEGER || tb == TYPE_FLOAT) {
        uint8_t level = tuple_level(b);
        for (uint32_t i = 0; i < n; i++)
            bytes[i] = uint8_t(pick_int(bytes[i], level, greater));
        return true;
    }
    if (tb == TYPE_TUPLE && tuple_length(b) == n) {
        const uint8_t* other = tuple_bytes(b);
        for (uint32_t i = 0; i < n; i++)
            bytes[i] = uint8_t(pick_int(bytes[i], other[i], greater));
        return true;
    }
    return false;
}

bool pair_rule(cell* a, cell* b, bool greater) {
    switch (type_of(b)) {
        case TYPE_FLOAT:
            if (integer::float_out_of_range_q(b)) {
                // The float cannot be a pair coordinate: it becomes a point,
                // and the pair follows it.
                float f = float(cell_ops::get_double(b));
                scalar::make_point2D(b, f, f);
                scalar::make_point2D(a, float(pair_x(a)), float(pair_y(a)));
                return point_rule(a, b, greater);
            }
            [[fallthrough]];
        case TYPE_INTEGER: {
            int32_t n = type_of(b) == TYPE_INTEGER ? integer_value(b)
                                                   : int32_t(cell_ops::get_double(b));
            scalar::make_pair(a, pick_int(pair_x(a), n, greater),
                              pick_int(pair_y(a), n, greater));
            return true;
        }
        case TYPE_PAIR:
            scalar::make_pair(a, pick_int(pair_x(a), pair_x(b), greater),
                              pick_int(pair_y(a), pair_y(b), greater));
            return true;
        case TYPE_POINT2D:
            scalar::make_point2D(a, float(pair_x(a)), float(pair_y(a)));
            return point_rule(a, b, greater);
        default:
            return false;
    }
}

uint32_t min_max(bool check, bool greater) {
    if (check) {
        check_arg(0, 0, SCALAR | SERIES);
        check_arg(1, 1, SCALAR | SERIES);
    }
    cell* a = stack::arg(0);
    cell* b = stack::arg(1);
    if (nan_number_q(a) && plain_number_q(b)) return 0;
    if (nan_number_q(b) && plain_number_q(a)) {
        *a = *b;
        return 0;
    }
    uint32_t tb = type_of(b);
    bool compound_b = tb == TYPE_PAIR || tb == TYPE_POINT2D || tb == TYPE_POINT3D ||
                      tb == TYPE_TUPLE;
    uint32_t ta = type_of(a);
    if (compound_b && (ta == TYPE_INTEGER || ta == TYPE_FLOAT)) {
        cell t = *a;
        *a = *b;
        *b = t;
    }
    bool done = false;
    switch (type_of(a)) {
        case TYPE_PAIR: done = pair_rule(a, b, greater); break;
        case TYPE_POINT2D: case TYPE_POINT3D: done = point_rule(a, b, greater); break;
        case TYPE_TUPLE: done = tuple_rule(a, b, greater); break;
        default: break;
    }
    if (done) return 0;
    // Equal values: max keeps the first and min the second, each with its
    // own datatype.
    bool lesser = actions::compare(a, b, COMP_LESSER);
    if (greater == lesser) *a = *b;
    return 0;
}

}  // namespace

uint32_t max_star(bool check, const int32_t*) { return min_max(check, true); }
uint32_t min_star(bool check, const int32_t*) { return min_max(check, false); }

}  // namespace zef::natives
