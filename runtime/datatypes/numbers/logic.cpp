/*
 * Gives logic! its actions and enters them in the datatype table. Conversions go through make,
 * which tests numbers for zero and leaves other specs to the truth rule of to. Text actions append
 * to a buffer and return the remaining budget, while complement, random and the bitwise actions
 * overwrite an argument cell and return it.
 */
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/codecs/random.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"

namespace zef::logic {

// Overwrites the first argument slot, so anything still needed from that argument must be read
// before the call.
cell* box(bool value) {
    make_at(stack::arguments(), value);
    return stack::arguments();
}

bool true_cell_q(const cell* c, bool unset_check, const cell* word) {
    if (unset_check && type_of(c) == TYPE_UNSET) fire(err::script_no_value, word);
    return truthy(c);
}

namespace {

// Only none and false give false here: integer 0 converts to true, whereas make turns it into
// false.
cell* to(cell*, cell* spec, int) {
    switch (type_of(spec)) {
        case TYPE_LOGIC: return stack::set_last(spec);
        case TYPE_NONE: return stack::set_last(false_value);
        default: return stack::set_last(true_value);
    }
}

cell* make(cell* proto, cell* spec, int type) {
    switch (type_of(spec)) {
        case TYPE_INTEGER: return box(cell_ops::get_int(spec) != 0);
        // Negative zero equals 0.0 and gives false; NaN equals nothing and gives true.
        case TYPE_FLOAT: case TYPE_PERCENT: return box(!(cell_ops::get_double(spec) == 0.0));
        default: return to(proto, spec, type);
    }
}

int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    const char* text = logic_value(value) == 1 ? "true" : "false";
    string::append_text(buffer, text);
    // The text is appended whole even when it exceeds the budget, so the result can go negative:
    // part 3 with "false" returns -2.
    return part - int32_t(std::strlen(text));
}

int32_t mold(cell* value, cell* buffer, bool, bool all, bool, cell* arg, int32_t part, int32_t) {
    if (!all) return form(value, buffer, arg, part);
    const char* text = logic_value(value) == 1 ? "#(true)" : "#(false)";
    string::append_text(buffer, text);
    return part - int32_t(std::strlen(text));
}

int compare(cell* value, cell* other, int op) {
    if (type_of(other) != TYPE_LOGIC) return COMPARE_NOT_COMPARABLE;
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SAME:
        case COMP_FIND_KEY: case COMP_SORT: case COMP_CASE_SORT:
            // False sorts before true: 0 - 1 gives -1, and equal values give 0. The ordering
            // operators fall to the default.
            return int(logic_value(value)) - int(logic_value(other));
        default:
            return COMPARE_NOT_COMPARABLE;
    }
}

cell* complement(cell* value) {
    set_logic_value(value, logic_value(value) ^ 1);
    return value;
}

// and~, or~ and xor~ combine the value words of two logic! arguments.
cell* bitwise(int op) {
    cell* a = stack::arg(0);
    cell* b = stack::arg(1);
    // Only the second argument is checked, before the first is overwritten.
    if (type_of(b) != TYPE_LOGIC) runtime::fire_expect_arg(b, 1);
    switch (op) {
        case OP_AND: set_logic_value(a, logic_value(a) & logic_value(b)); break;
        case OP_OR: set_logic_value(a, logic_value(a) | logic_value(b)); break;
        default: set_logic_value(a, logic_value(a) ^ logic_value(b)); break;
    }
    return a;
}

cell* random(cell* value, bool seed, bool secure, bool) {
    if (seed) {
        random_generator::seed(int32_t(logic_value(value)));
        *value = UNSET_CELL;
        return value;
    }
    int32_t r = secure ? random_generator::secure_next() : random_generator::next();
    // The threshold halves the range 0 to 0x7FFFFFFF: 0x3FFFFFFF gives false, 0x40000000 true.
    make_at(value, r > 0x3FFFFFFF);
    return value;
}

cell* and_t() { return bitwise(OP_AND); }
cell* or_t() { return bitwise(OP_OR); }
cell* xor_t() { return bitwise(OP_XOR); }

}  // namespace

// Initializers must follow the field order of the table; omitted actions such as add keep their
// defaults.
void register_type() {
    datatype::register_type(TYPE_LOGIC, 0, "logic!", {
        .make = make,
        .random = random,
        .to = to,
        .form = form,
        .mold = mold,
        .compare = compare,
        .and_t = and_t,
        .complement = complement,
        .or_t = or_t,
        .xor_t = xor_t,
    });
}

}  // namespace zef::logic
