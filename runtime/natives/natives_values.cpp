// Text and value-construction natives: case change in place, the type view
// of a series (`as`), the compound scalars made from numbers and the
// new-line markers of block cells.
#include <cmath>

#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/money.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/natives_args.h"
#include "runtime/eval/natives.h"
#include "runtime/natives/scalar_cells.h"
#include "runtime/base/fire.h"
#include "runtime/unicode/case_map.h"

namespace zef::natives {

namespace {

constexpr uint64_t FLOAT_OR_INT = types_of({TYPE_FLOAT, TYPE_INTEGER});

uint32_t change_case(bool check, const int32_t* refs, int direction) {
    if (check) {
        check_arg(0, 0, ANY_STRING | types_of({TYPE_CHAR}));
        check_arg(refs[0], 1, NUMBER | ANY_STRING);
    }
    string::change_case(stack::arg(0), refs[0] == -1 ? nullptr : stack::arg(refs[0]), direction);
    return 0;
}

}  // namespace

uint32_t uppercase_star(bool check, const int32_t* refs) {
    return change_case(check, refs, case_folding::TO_UPPER);
}
uint32_t lowercase_star(bool check, const int32_t* refs) {
    return change_case(check, refs, case_folding::TO_LOWER);
}

// ---- as ----

namespace {

constexpr uint64_t LIST_CLASS = types_of({TYPE_BLOCK, TYPE_PAREN}) | ANY_PATH;

}  // namespace

// The same series and position seen as another type of its class: no copy,
// so a change through one view shows through the other.
uint32_t as_star(bool check, const int32_t*) {
    if (check) {
        check_arg(0, 0, types_of({TYPE_DATATYPE}) | LIST_CLASS | ANY_STRING);
        check_arg(1, 1, LIST_CLASS | ANY_STRING);
    }
    cell* type = stack::arg(0);
    cell* spec = stack::arg(1);
    uint32_t target = type_of(type) == TYPE_DATATYPE ? datatype_id(type) : type_of(type);
    uint64_t both = types_of({target, type_of(spec)});
    if ((both & ~LIST_CLASS) != 0 && (both & ~ANY_STRING) != 0) {
        cell from, to;
        datatype::make_at(&from, type_of(spec));
        datatype::make_at(&to, target);
        fire(err::script_not_same_class, &from, &to);
    }
    cell result = *spec;
    cell_ops::set_type(&result, target);
    stack::set_last(&result);
    return 0;
}

// ---- the compound scalars ----

namespace {

// A pair coordinate: an integer as it is, a float truncated toward zero.
// A float that no integer holds (infinite, NaN, or beyond 32 bits) is
// refused rather than turned into an arbitrary number.
int32_t pair_coordinate(const cell* c) {
    if (type_of(c) == TYPE_INTEGER) return integer_value(c);
    if (integer::float_out_of_range_q(c)) fire(err::script_invalid_arg, c);
    return int32_t(cell_ops::get_double(c));
}

float point_coordinate(const cell* c) {
    return type_of(c) == TYPE_INTEGER ? float(integer_value(c))
                                      : float(cell_ops::get_double(c));
}

void check_numbers(bool check, int n) {
    if (!check) return;
    for (int i = 0; i < n; i++) check_arg(i, uint32_t(i), FLOAT_OR_INT);
}

// Coordinates become 32-bit floats: an integer converted, a float rounded.
uint32_t make_point(bool check, int n) {
    check_numbers(check, n);
    float c[3] = {};
    for (int i = 0; i < n; i++) c[i] = point_coordinate(stack::arg(i));
    if (n == 2) scalar::make_point2D(stack::arg(0), c[0], c[1]);
    else scalar::make_point3D(stack::arg(0), c[0], c[1], c[2]);
    return 0;
}

}  // namespace

uint32_t as_pair_star(bool check, const int32_t*) {
    check_numbers(check, 2);
    int32_t x = pair_coordinate(stack::arg(0));
    int32_t y = pair_coordinate(stack::arg(1));
    scalar::make_pair(stack::arg(0), x, y);
    return 0;
}

uint32_t as_point2D_star(bool check, const int32_t*) { return make_point(check, 2); }
uint32_t as_point3D_star(bool check, const int32_t*) { return make_point(check, 3); }

// The amount as given, in a listed currency: an integer exactly, a float by
// its shortest text, which may not hold more than five decimals.
uint32_t as_money_star(bool check, const int32_t*) {
    if (check) {
        check_arg(0, 0, types_of({TYPE_WORD}));
        check_arg(1, 1, FLOAT_OR_INT);
    }
    cell* word = stack::arg(0);
    int32_t index = money::currency_index(word_symbol(word));
    if (index < 0) fire(err::script_bad_denom, word);
    const cell* amount = stack::arg(1);
    cell result;
    if (type_of(amount) == TYPE_INTEGER) money::from_integer(&result, integer_value(amount));
    else money::from_float(&result, cell_ops::get_double(amount), true);
    money::set_currency(&result, uint32_t(index));
    stack::set_last(&result);
    return 0;
}

// ---- new-line markers ----

// Without /all and /skip only the cell at the position changes. With them,
// every cell from the position to the tail is on the step or off it, and
// the cells off the step get the opposite marker.
uint32_t new_line_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, ANY_LIST);
        check_arg(1, 1, types_of({TYPE_LOGIC}));
        check_arg(refs[1], 2, types_of({TYPE_INTEGER}));
    }
    cell* position = stack::arg(0);
    bool on = truthy(stack::arg(1));
    bool every = refs[0] != -1 || refs[1] != -1;
    int32_t step = 1;
    if (refs[1] != -1) {
        const cell* size = stack::arg(refs[1]);
        step = integer_value(size);
        if (step < 1) fire(err::script_out_of_range, size);
    }
    cell* c = block::zs_head(position);
    cell* tail = block::zs_tail(position);
    for (int32_t i = 0; c < tail; c++, i++) {
        bool mark = (step == 1 || i % step == 0) ? on : !on;
        c->header = mark ? (c->header | FLAG_NEW_LINE) : (c->header & ~FLAG_NEW_LINE);
        if (!every) break;
    }
    return 0;
}

uint32_t new_line_q_star(bool check, const int32_t*) {
    if (check) check_arg(0, 0, ANY_LIST);
    cell* position = stack::arg(0);
    bool marked = !block::zs_tail_q(position) && cell_ops::new_line_q(block::zs_head(position));
    logic::make_at(position, marked);
    return 0;
}

}  // namespace zef::natives
