/*
 * Finds the function that carries out an action for a datatype, and raises a script error where
 * there is none. The header's inline lookup reads the flat table itself and comes to lookup_raw
 * for ports and empty slots. Paths and comparisons treat a missing implementation in their own
 * way, so they ask the datatype table directly. The stack entries in act are a separate table,
 * indexed by action number alone.
 */
#include "runtime/core/action_dispatch.h"

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/stack.h"
#include "runtime/core/stack_report.h"

namespace zef::actions {

state act;
port_actor_fn port_actor_lookup = nullptr;

// list[0] goes to slot 1. Entries past ACTION_COUNT are ignored, and slots past count keep what
// they held.
void fill_table(uint32_t count, const stack_entry* list) {
    for (uint32_t i = 0; i < count && i < ACTION_COUNT; i++) act.table[i + 1] = list[i];
}

uint32_t number_of(stack_entry e) {
    // Without this test a null would match the first empty slot and return its number.
    if (!e) return 0;
    for (uint32_t n = 1; n <= ACTION_COUNT; n++)
        if (act.table[n] == e) return n;
    return 0;
}

datatype::entry_fn lookup_raw(uint32_t type, const cell* value, uint32_t action) {
    // With no lookup installed, or a null answer from it, the port falls through to the table like
    // other datatypes.
    if (type == TYPE_PORT && action >= ACT_APPEND && port_actor_lookup) {
        if (datatype::entry_fn fn = port_actor_lookup(value, action)) return fn;
    }
    // Actions count from 1, hence the - 1: type 2 with action 3 is at 2 * ROW + 2.
    datatype::entry_fn fn = datatype::action_table[type * datatype::ROW + action - 1];
    if (!fn) {
        cell word = error::argument_word(0);
        expect_arg(type, &word);
    }
    return fn;
}

void expect_arg(uint32_t type, const cell* word) {
    cell name, t;
    stack::caller_name(&name);
    datatype::make_at(&t, type);
    fire(err::script_expect_arg, &name, &t, word);
}

template <typename Sig>
Sig lookup_on_first_arg(uint32_t action) {
    return lookup_on_value<Sig>(stack::arg(0), action);
}
// The template's body is visible only in this source file, so a signature used elsewhere needs its
// instantiation here to link.
template action_sig::direct lookup_on_first_arg<action_sig::direct>(uint32_t);

action_sig::eval_path lookup_path_action(const cell* container, const cell* path,
                                         const cell* element, int step) {
    uint32_t type = type_of(container);
    auto fn = datatype::implementation<action_sig::eval_path>(type, ACT_EVAL_PATH);
    if (fn) [[likely]] return fn;
    cell t;
    datatype::make_at(&t, type);
    if (!path) fire(err::script_bad_path_type2, element, &t);
    // The path as far as the element that failed, for the message.
    cell* cut = block::clone(path, false, false);
    cell_ops::set_type(cut, type_of(path));
    // A step of 1 in a path of four elements keeps the first two. When the last element failed
    // there is nothing to cut.
    if (step + 1 < block::zs_length(cut)) block::cut_at(cut, uint32_t(step + 1));
    fire(err::script_bad_path_type, path, &t, cut);
}

// --- Comparison ---------------------------------------------------------------

namespace {

// A missing implementation is a result here, not an error, so that the caller can choose between
// unequal and raising.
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
    // This must come before the ordering tests: the code for not comparable is -2, which would
    // pass as lesser.
    if (r == COMPARE_NOT_COMPARABLE) fire(err::script_invalid_compare, value1, value2);
    switch (op) {
        case COMP_LESSER: return r < 0;
        case COMP_LESSER_EQUAL: return r <= 0;
        case COMP_GREATER: return r > 0;
        case COMP_GREATER_EQUAL: return r >= 0;
        default: unreachable_switch();
    }
}

// The type of value1 alone picks the case. Unlike compare, this raises nothing itself for values
// that can't be compared and hands the -2 back.
int compare_order(cell* value1, cell* value2, int op) {
    // Compares instead of subtracting, since an unsigned difference wraps: 1 - 3 would be a huge
    // number, not a negative one.
    auto three_way = [](uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; };
    switch (type_of(value1)) {
        case TYPE_LOGIC:
            return three_way(truthy(value1), truthy(value2));
        // By table number and by more-block; a value of another type is
        // read by the same payload word.
        case TYPE_NATIVE: case TYPE_ACTION: case TYPE_OP:
            return three_way(native_entry(value1), payload_word(value2, 1));
        case TYPE_FUNCTION: case TYPE_ROUTINE:
            return three_way(function_more(value1), payload_word(value2, 3));
        default:
            return raw_compare(value1, value2, op);
    }
}

// --- make and to ----------------------------------------------------------------

namespace {

// Both actions share the make signature, so only the action number tells them apart.
cell* make_or_to(cell* type, cell* spec, uint32_t action) {
    uint32_t t = type_of(type) == TYPE_DATATYPE ? datatype_id(type) : type_of(type);
    return lookup<action_sig::make>(t, type, action)(type, spec, int(t));
}

}  // namespace

cell* dispatch_make(cell* type, cell* spec) { return make_or_to(type, spec, ACT_MAKE); }
cell* dispatch_to(cell* type, cell* spec) { return make_or_to(type, spec, ACT_TO); }

}  // namespace zef::actions
