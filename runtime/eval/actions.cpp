#include "runtime/eval/actions.h"

#include "runtime/fire.h"
#include "runtime/support.h"

namespace zef::actions {

template <typename Sig>
Sig lookup_on_value(const cell* value, uint32_t action) {
    Sig fn = datatype::implementation<Sig>(type_of(value), action);
    if (!fn) runtime::fire_expect_arg(value, 0);
    return fn;
}

template action_sig::form lookup_on_value<action_sig::form>(const cell*, uint32_t);
template action_sig::mold lookup_on_value<action_sig::mold>(const cell*, uint32_t);
template action_sig::compare lookup_on_value<action_sig::compare>(const cell*, uint32_t);

int32_t dispatch_form(cell* value, cell* buffer, cell* arg, int32_t part) {
    return lookup_on_value<action_sig::form>(value, ACT_FORM)(value, buffer, arg, part);
}

int32_t dispatch_mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg,
                      int32_t part, int32_t indent) {
    return lookup_on_value<action_sig::mold>(value, ACT_MOLD)(value, buffer, only, all, flat, arg,
                                                              part, indent);
}

namespace {

int raw_compare(cell* value1, cell* value2, int op) {
    auto fn = datatype::implementation<action_sig::compare>(type_of(value1), ACT_COMPARE);
    return fn ? fn(value1, value2, op) : COMPARE_NOT_COMPARABLE;
}

}  // namespace

bool compare(cell* value1, cell* value2, int op) {
    int r = raw_compare(value1, value2, op);
    switch (op) {
        case COMP_EQUAL: case COMP_STRICT_EQUAL: case COMP_SAME: case COMP_FIND:
        case COMP_STRICT_EQUAL_WORD: case COMP_FIND_KEY:
            return r == 0;
        case COMP_NOT_EQUAL:
            return r != 0;
        default:
            break;
    }
    if (r == COMPARE_NOT_COMPARABLE) fire(err::script_invalid_compare, value1, value2);
    switch (op) {
        case COMP_LESSER: return r < 0;
        case COMP_LESSER_EQUAL: return r <= 0;
        case COMP_GREATER: return r > 0;
        case COMP_GREATER_EQUAL: return r >= 0;
        default: unreachable_switch();
    }
}

int compare_order(cell* value1, cell* value2, int op) {
    auto three_way = [](uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    switch (type_of(value1)) {
        case TYPE_NATIVE: case TYPE_ACTION: case TYPE_OP:
            return three_way(value1->data3, value2->data3);
        case TYPE_FUNCTION: case TYPE_ROUTINE:
            return three_way(value1->data3, value2->data3);
        default:
            return raw_compare(value1, value2, op);
    }
}

}  // namespace zef::actions
