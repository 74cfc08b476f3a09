/*
 * Finds the function that carries out an action for a value's datatype and calls it with typed
 * arguments. The typed entries resolve an implementation from one operand, normally the first, and
 * then pass their arguments straight to it. Evaluation of paths and comparison go their own way,
 * because a missing implementation there needs a different error or is a legitimate answer. A
 * separate table in the shared state maps action numbers to stack entries and back, and has to be
 * filled before a reverse lookup can find anything.
 */
#include "runtime/action_dispatch.h"

#include "runtime/block.h"
#include "runtime/fire.h"
#include "runtime/stack.h"
#include "runtime/stack_report.h"

namespace zef::actions {

state act;
// While this is null, ports are looked up in the datatype table like other values.
port_actor_fn port_actor_lookup = nullptr;

// Actions are numbered from 1, so list[0] lands in slot 1 and slot 0 is left alone. Entries past
// ACTION_COUNT are dropped, and a shorter list leaves the remaining slots as they were.
void fill_table(uint32_t count, const stack_entry* list) {
    for (uint32_t i = 0; i < count && i < ACTION_COUNT; i++) act.table[i + 1] = list[i];
}

// The answer 0 means "not an action". Null is turned away first because it would otherwise match a
// slot that was not filled. If one function stands under two numbers, the lower one is returned.
uint32_t number_of(stack_entry e) {
    if (!e) return 0;
    for (uint32_t n = 1; n <= ACTION_COUNT; n++)
        if (act.table[n] == e) return n;
    return 0;
}

// The action must be at least 1: each type owns ROW consecutive slots and action 1 sits in the
// first, so type 2 with action 3 reads slot 2 * ROW + 2. An action of 0 would read the last slot
// of the type before.
datatype::entry_fn lookup_raw(uint32_t type, const cell* value, uint32_t action) {
    // A port's own actor gets the first say, but only from ACT_APPEND upwards. When it has nothing
    // for the action, the search falls through to the datatype table.
    if (type == TYPE_PORT && action >= ACT_APPEND && port_actor_lookup) {
        if (datatype::entry_fn fn = port_actor_lookup(value, action)) return fn;
    }
    datatype::entry_fn fn = datatype::action_table[type * datatype::ROW + action - 1];
    // Callers invoke the result without testing it, so a missing implementation has to raise its
    // error here. The blame goes to argument 0, the one whose type chose the row.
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

// The template's body is visible only in this source file, so a signature used from elsewhere
// needs an explicit instantiation like the one below, or the program fails to link.
template <typename Sig>
Sig lookup_on_first_arg(uint32_t action) {
    return lookup_on_value<Sig>(stack::arg(0), action);
}
template action_sig::direct lookup_on_first_arg<action_sig::direct>(uint32_t);

// Asks the table without raising the general argument error, so that the message can show the path
// and where it failed. Without a path, only the element and the container's type can be reported.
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
    // The copy is shortened instead of the path itself, which the error also reports in full. It
    // takes the path's type so that both are shown as the same kind of value.
    cell_ops::set_type(cut, type_of(path));
    // The step counts from 0. In a path of 4 elements, a failure at step 1 cuts at 2, while at
    // step 3 the test 4 < 4 fails and the copy stays whole.
    if (step + 1 < block::zs_length(cut)) block::cut_at(cut, uint32_t(step + 1));
    fire(err::script_bad_path_type, path, &t, cut);
}

// --- Comparison ---------------------------------------------------------------

namespace {

// Only the first value's type picks the comparison, so swapping the operands may reach a different
// implementation. A type without one counts as not comparable.
int raw_compare(cell* value1, cell* value2, int op) {
    auto fn = datatype::implementation<action_sig::compare>(type_of(value1), ACT_COMPARE);
    return fn ? fn(value1, value2, op) : COMPARE_NOT_COMPARABLE;
}

}  // namespace

// Values that cannot be compared are simply unequal: their code -2 makes the equality operations
// false and COMP_NOT_EQUAL true, with no error. The ordering operations raise one instead. The two
// sort codes have no yes-or-no meaning and must not be passed here.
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
    // This has to come before the sign is read, since -2 would otherwise pass as "lesser".
    if (r == COMPARE_NOT_COMPARABLE) fire(err::script_invalid_compare, value1, value2);
    switch (op) {
        case COMP_LESSER: return r < 0;
        case COMP_LESSER_EQUAL: return r <= 0;
        case COMP_GREATER: return r > 0;
        case COMP_GREATER_EQUAL: return r >= 0;
        default: unreachable_switch();
    }
}

// Gives a sign rather than a yes or no, and raises nothing itself: the default branch hands on the
// datatype's raw answer, -2 included. The operation code matters only in that branch.
int compare_order(cell* value1, cell* value2, int op) {
    // Comparing instead of subtracting keeps the sign right for unsigned words, where 1 - 2 would
    // wrap to a huge number.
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

// --- Typed entries --------------------------------------------------------------

namespace {

// The signature named by the caller must be the one that belongs to the action, because the
// function found is called through that type.
template <typename Sig>
inline Sig impl(const cell* value, uint32_t action) {
    return lookup_on_value<Sig>(value, action);
}

// The target may be a datatype or an example value: a datatype! cell gives the type it names, any
// other cell its own type. The number is passed along as well, so the implementation need not work
// it out again.
cell* make_or_to(cell* type, cell* spec, uint32_t action) {
    uint32_t t = type_of(type) == TYPE_DATATYPE ? datatype_id(type) : type_of(type);
    return lookup<action_sig::make>(t, type, action)(type, spec, int(t));
}

}  // namespace

cell* dispatch_make(cell* type, cell* spec) { return make_or_to(type, spec, ACT_MAKE); }
cell* dispatch_to(cell* type, cell* spec) { return make_or_to(type, spec, ACT_TO); }
cell* dispatch_random(cell* value, bool seed, bool secure, bool only) {
    return impl<action_sig::random>(value, ACT_RANDOM)(value, seed, secure, only);
}
cell* dispatch_reflect(cell* value, cell* field) {
    return impl<action_sig::reflect>(value, ACT_REFLECT)(value, int(word_symbol(field)));
}
int32_t dispatch_form(cell* value, cell* buffer, cell* arg, int32_t part) {
    return impl<action_sig::form>(value, ACT_FORM)(value, buffer, arg, part);
}
int32_t dispatch_mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg,
                      int32_t part, int32_t indent) {
    return impl<action_sig::mold>(value, ACT_MOLD)(value, buffer, only, all, flat, arg, part,
                                                   indent);
}
// The index serves twice: it is passed to the implementation, and it tells the error how much of
// the path to show.
cell* dispatch_eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent,
                         cell* p_item, int index, bool case_, bool get, bool tail, bool evt) {
    return lookup_path_action(parent, path, element, index)(parent, element, value, path, gparent,
                                                            p_item, index, case_, get, tail, evt);
}
cell* dispatch_negate(cell* value) { return impl<action_sig::one>(value, ACT_NEGATE)(value); }
cell* dispatch_round(cell* value, cell* scale, bool even, bool down, bool half_down, bool floor,
                     bool ceiling, bool half_ceiling) {
    return impl<action_sig::round>(value, ACT_ROUND)(value, scale, even, down, half_down, floor,
                                                     ceiling, half_ceiling);
}
bool dispatch_even_q(cell* value) { return impl<action_sig::predicate>(value, ACT_EVEN_Q)(value); }
bool dispatch_odd_q(cell* value) { return impl<action_sig::predicate>(value, ACT_ODD_Q)(value); }
cell* dispatch_complement(cell* value) {
    return impl<action_sig::one>(value, ACT_COMPLEMENT)(value);
}
// Append and insert share one signature. The closing true marks an append, and the function comes
// from the ACT_APPEND slot.
cell* dispatch_append(cell* series, cell* value, int32_t part, bool only, int32_t dup) {
    return impl<action_sig::append>(series, ACT_APPEND)(series, value, part, only, dup, true);
}
// The slot searched is ACT_INSERT even when the append flag is true, so the implementation itself
// must honour the flag.
cell* dispatch_insert(cell* series, cell* value, int32_t part, bool only, int32_t dup,
                      bool append) {
    return impl<action_sig::append>(series, ACT_INSERT)(series, value, part, only, dup, append);
}
cell* dispatch_change(cell* series, cell* value, int32_t part, bool only, int32_t dup) {
    return impl<action_sig::change>(series, ACT_CHANGE)(series, value, part, only, dup);
}
cell* dispatch_clear(cell* series) { return impl<action_sig::one>(series, ACT_CLEAR)(series); }
cell* dispatch_copy(cell* value, cell* result, cell* part, bool deep, cell* types) {
    return impl<action_sig::copy>(value, ACT_COPY)(value, result, part, deep, types);
}
cell* dispatch_find(cell* series, cell* value, const search_options& how) {
    return impl<action_sig::find>(series, ACT_FIND)(series, value, how);
}
cell* dispatch_select(cell* series, cell* value, const search_options& how) {
    return impl<action_sig::select>(series, ACT_SELECT)(series, value, how);
}
// A result of -1 stands for none, so it must be tested before it is used as a count.
int32_t dispatch_length_q(cell* series) {
    return impl<action_sig::length>(series, ACT_LENGTH_Q)(series);
}
// The origin alone selects the implementation, which therefore has to deal with whatever type the
// target has.
cell* dispatch_move(cell* origin, cell* target, cell* part) {
    return impl<action_sig::move>(origin, ACT_MOVE)(origin, target, part);
}
cell* dispatch_pick(cell* series, int32_t index, cell* boxed) {
    return impl<action_sig::pick>(series, ACT_PICK)(series, index, boxed);
}
cell* dispatch_poke(cell* series, int32_t index, cell* data, cell* boxed) {
    return impl<action_sig::poke>(series, ACT_POKE)(series, index, data, boxed);
}
cell* dispatch_put(cell* series, cell* key, cell* value, bool case_) {
    return impl<action_sig::put>(series, ACT_PUT)(series, key, value, case_);
}
cell* dispatch_remove(cell* series, cell* part, cell* key) {
    return impl<action_sig::remove>(series, ACT_REMOVE)(series, part, key);
}
cell* dispatch_reverse(cell* series, cell* part, cell* skip) {
    return impl<action_sig::reverse>(series, ACT_REVERSE)(series, part, skip);
}
cell* dispatch_sort(cell* series, bool case_, cell* skip, cell* comparator, cell* part, bool all,
                    bool reverse, bool stable) {
    return impl<action_sig::sort>(series, ACT_SORT)(series, case_, skip, comparator, part, all,
                                                    reverse, stable);
}
// Only the first series is looked up; the second one's type is left for that implementation to
// check.
cell* dispatch_swap(cell* series1, cell* series2) {
    return impl<action_sig::two>(series1, ACT_SWAP)(series1, series2);
}
cell* dispatch_take(cell* series, cell* part, bool deep, bool last) {
    return impl<action_sig::take>(series, ACT_TAKE)(series, part, deep, last);
}
cell* dispatch_trim(cell* series, bool head, bool tail, bool auto_, bool lines, bool all,
                    cell* with) {
    return impl<action_sig::trim>(series, ACT_TRIM)(series, head, tail, auto_, lines, all, with);
}
cell* dispatch_create(cell* port) { return impl<action_sig::one>(port, ACT_CREATE)(port); }
cell* dispatch_close(cell* port) { return impl<action_sig::one>(port, ACT_CLOSE)(port); }
cell* dispatch_delete(cell* file) { return impl<action_sig::one>(file, ACT_DELETE)(file); }
cell* dispatch_modify(cell* target, cell* field, cell* value, bool case_) {
    return impl<action_sig::modify>(target, ACT_MODIFY)(target, field, value, case_);
}
cell* dispatch_open(cell* port, bool new_, bool read, bool write, bool seek, cell* allow) {
    return impl<action_sig::open>(port, ACT_OPEN)(port, new_, read, write, seek, allow);
}
cell* dispatch_open_q(cell* port) { return impl<action_sig::one>(port, ACT_OPEN_Q)(port); }
cell* dispatch_query(cell* target) { return impl<action_sig::one>(target, ACT_QUERY)(target); }
cell* dispatch_read(cell* source, cell* part, cell* seek, bool binary, bool lines, bool info,
                    cell* as) {
    return impl<action_sig::read>(source, ACT_READ)(source, part, seek, binary, lines, info, as);
}
cell* dispatch_rename(cell* from, cell* to) {
    return impl<action_sig::two>(from, ACT_RENAME)(from, to);
}
cell* dispatch_update(cell* port) { return impl<action_sig::one>(port, ACT_UPDATE)(port); }
// The destination decides who writes, not the data.
cell* dispatch_write(cell* destination, cell* data, bool binary, bool lines, bool info,
                     bool append, cell* part, cell* seek, cell* allow, cell* as) {
    return impl<action_sig::write>(destination, ACT_WRITE)(destination, data, binary, lines, info,
                                                           append, part, seek, allow, as);
}

}  // namespace zef::actions
