// Generic action dispatch, a core service: the datatypes and the evaluator
// reach an action's implementation for a value through it. A typed entry
// finds the implementation for the datatype of its first argument in the
// flat action table (one lookup, one indirect call) and calls it with the
// arguments directly; absent refinement arguments are null. The table of
// stack entries, which action! values are made from, is kept here and
// filled by the evaluator (runtime/eval/actions.h), which defines them.
#pragma once

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"
#include "runtime/base/value.h"
#include "runtime/core/datatype.h"

namespace zef::actions {

using stack_entry = void (*)(const int32_t* refs);

struct state {
    stack_entry table[ACTION_COUNT + 1];  // indexed from 1; 8 and 9 stay empty
};
extern state act;

void fill_table(uint32_t count, const stack_entry* list);
// The stack entry an action! value is made from; null for the numbers that
// have none (8 set-path, 9 compare) and for numbers outside 1-62.
inline stack_entry entry(uint32_t number) {
    return number >= 1 && number <= ACTION_COUNT ? act.table[number] : nullptr;
}
// The action number of a stack entry, 0 when it is none.
uint32_t number_of(stack_entry e);

// --- Lookup -----------------------------------------------------------------
// A port whose actor is native serves the actions from append (25) on from
// its actor's table; the port datatype installs the lookup (null entry: the
// port raises access/no-port-action itself).
using port_actor_fn = datatype::entry_fn (*)(const cell* port, uint32_t action);
extern port_actor_fn port_actor_lookup;

// The implementation for a datatype (and the value it was found for); a
// datatype without it raises script/expect-arg naming the call, the datatype
// and the call's first argument.
datatype::entry_fn lookup_raw(uint32_t type, const cell* value, uint32_t action);
// script/expect-arg naming the innermost call, the datatype and the word.
[[noreturn]] void expect_arg(uint32_t type, const cell* word);

template <typename Sig>
inline Sig lookup(uint32_t type, const cell* value, uint32_t action) {
    if (type != TYPE_PORT) {
        datatype::entry_fn fn = datatype::action_table[type * datatype::ROW + action - 1];
        if (fn) [[likely]] return reinterpret_cast<Sig>(fn);
    }
    return reinterpret_cast<Sig>(lookup_raw(type, value, action));
}
template <typename Sig>
inline Sig lookup_on_value(const cell* value, uint32_t action) {
    return lookup<Sig>(type_of(value), value, action);
}
template <typename Sig>
Sig lookup_on_first_arg(uint32_t action);
// The eval-path implementation of a container; a container without one
// raises script/bad-path-type (with a path) or bad-path-type2 (without).
action_sig::eval_path lookup_path_action(const cell* container, const cell* path,
                                         const cell* element, int step);

// --- Typed entries ------------------------------------------------------------
// make and to dispatch on the datatype a datatype! names, else on the
// prototype's own datatype, and hand that id to the implementation.
cell* dispatch_make(cell* type, cell* spec);
cell* dispatch_to(cell* type, cell* spec);
inline cell* dispatch_random(cell* value, bool seed, bool secure, bool only) {
    return lookup_on_value<action_sig::random>(value, ACT_RANDOM)(value, seed, secure, only);
}
inline cell* dispatch_reflect(cell* value, cell* field) {
    return lookup_on_value<action_sig::reflect>(value, ACT_REFLECT)(value, int(word_symbol(field)));
}
// Appends the value's text to the output string; returns the part left.
inline int32_t dispatch_form(cell* value, cell* buffer, cell* arg, int32_t part) {
    return lookup_on_value<action_sig::form>(value, ACT_FORM)(value, buffer, arg, part);
}
inline int32_t dispatch_mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg,
                             int32_t part, int32_t indent) {
    return lookup_on_value<action_sig::mold>(value, ACT_MOLD)(value, buffer, only, all, flat, arg,
                                                              part, indent);
}
inline cell* dispatch_eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent,
                                cell* p_item, int index, bool case_, bool get, bool tail,
                                bool evt) {
    return lookup_path_action(parent, path, element, index)(parent, element, value, path, gparent,
                                                            p_item, index, case_, get, tail, evt);
}
inline cell* dispatch_negate(cell* value) {
    return lookup_on_value<action_sig::one>(value, ACT_NEGATE)(value);
}
inline cell* dispatch_round(cell* value, cell* scale, bool even, bool down, bool half_down,
                            bool floor, bool ceiling, bool half_ceiling) {
    return lookup_on_value<action_sig::round>(value, ACT_ROUND)(value, scale, even, down, half_down,
                                                                floor, ceiling, half_ceiling);
}
inline bool dispatch_even_q(cell* value) {
    return lookup_on_value<action_sig::predicate>(value, ACT_EVEN_Q)(value);
}
inline bool dispatch_odd_q(cell* value) {
    return lookup_on_value<action_sig::predicate>(value, ACT_ODD_Q)(value);
}
inline cell* dispatch_complement(cell* value) {
    return lookup_on_value<action_sig::one>(value, ACT_COMPLEMENT)(value);
}
inline cell* dispatch_append(cell* series, cell* value, int32_t part, bool only, int32_t dup) {
    return lookup_on_value<action_sig::append>(series, ACT_APPEND)(series, value, part, only, dup,
                                                                   true);
}
inline cell* dispatch_insert(cell* series, cell* value, int32_t part, bool only, int32_t dup,
                             bool append) {
    return lookup_on_value<action_sig::append>(series, ACT_INSERT)(series, value, part, only, dup,
                                                                   append);
}
inline cell* dispatch_change(cell* series, cell* value, int32_t part, bool only, int32_t dup) {
    return lookup_on_value<action_sig::change>(series, ACT_CHANGE)(series, value, part, only, dup);
}
inline cell* dispatch_clear(cell* series) {
    return lookup_on_value<action_sig::one>(series, ACT_CLEAR)(series);
}
inline cell* dispatch_copy(cell* value, cell* result, cell* part, bool deep, cell* types) {
    return lookup_on_value<action_sig::copy>(value, ACT_COPY)(value, result, part, deep, types);
}
inline cell* dispatch_find(cell* series, cell* value, const search_options& how) {
    return lookup_on_value<action_sig::find>(series, ACT_FIND)(series, value, how);
}
inline cell* dispatch_select(cell* series, cell* value, const search_options& how) {
    return lookup_on_value<action_sig::select>(series, ACT_SELECT)(series, value, how);
}
inline int32_t dispatch_length_q(cell* series) {
    return lookup_on_value<action_sig::length>(series, ACT_LENGTH_Q)(series);
}
inline cell* dispatch_move(cell* origin, cell* target, cell* part) {
    return lookup_on_value<action_sig::move>(origin, ACT_MOVE)(origin, target, part);
}
inline cell* dispatch_pick(cell* series, int32_t index, cell* boxed) {
    return lookup_on_value<action_sig::pick>(series, ACT_PICK)(series, index, boxed);
}
inline cell* dispatch_poke(cell* series, int32_t index, cell* data, cell* boxed) {
    return lookup_on_value<action_sig::poke>(series, ACT_POKE)(series, index, data, boxed);
}
inline cell* dispatch_put(cell* series, cell* key, cell* value, bool case_) {
    return lookup_on_value<action_sig::put>(series, ACT_PUT)(series, key, value, case_);
}
inline cell* dispatch_remove(cell* series, cell* part, cell* key) {
    return lookup_on_value<action_sig::remove>(series, ACT_REMOVE)(series, part, key);
}
inline cell* dispatch_reverse(cell* series, cell* part, cell* skip) {
    return lookup_on_value<action_sig::reverse>(series, ACT_REVERSE)(series, part, skip);
}
inline cell* dispatch_sort(cell* series, bool case_, cell* skip, cell* comparator, cell* part,
                           bool all, bool reverse, bool stable) {
    return lookup_on_value<action_sig::sort>(series, ACT_SORT)(series, case_, skip, comparator,
                                                               part, all, reverse, stable);
}
inline cell* dispatch_swap(cell* series1, cell* series2) {
    return lookup_on_value<action_sig::two>(series1, ACT_SWAP)(series1, series2);
}
inline cell* dispatch_take(cell* series, cell* part, bool deep, bool last) {
    return lookup_on_value<action_sig::take>(series, ACT_TAKE)(series, part, deep, last);
}
inline cell* dispatch_trim(cell* series, bool head, bool tail, bool auto_, bool lines, bool all,
                           cell* with) {
    return lookup_on_value<action_sig::trim>(series, ACT_TRIM)(series, head, tail, auto_, lines,
                                                               all, with);
}
inline cell* dispatch_create(cell* port) {
    return lookup_on_value<action_sig::one>(port, ACT_CREATE)(port);
}
inline cell* dispatch_close(cell* port) {
    return lookup_on_value<action_sig::one>(port, ACT_CLOSE)(port);
}
inline cell* dispatch_delete(cell* file) {
    return lookup_on_value<action_sig::one>(file, ACT_DELETE)(file);
}
inline cell* dispatch_modify(cell* target, cell* field, cell* value, bool case_) {
    return lookup_on_value<action_sig::modify>(target, ACT_MODIFY)(target, field, value, case_);
}
inline cell* dispatch_open(cell* port, bool new_, bool read, bool write, bool seek, cell* allow) {
    return lookup_on_value<action_sig::open>(port, ACT_OPEN)(port, new_, read, write, seek, allow);
}
inline cell* dispatch_open_q(cell* port) {
    return lookup_on_value<action_sig::one>(port, ACT_OPEN_Q)(port);
}
inline cell* dispatch_query(cell* target) {
    return lookup_on_value<action_sig::one>(target, ACT_QUERY)(target);
}
inline cell* dispatch_read(cell* source, cell* part, cell* seek, bool binary, bool lines, bool info,
                           cell* as) {
    return lookup_on_value<action_sig::read>(source, ACT_READ)(source, part, seek, binary, lines,
                                                               info, as);
}
inline cell* dispatch_rename(cell* from, cell* to) {
    return lookup_on_value<action_sig::two>(from, ACT_RENAME)(from, to);
}
inline cell* dispatch_update(cell* port) {
    return lookup_on_value<action_sig::one>(port, ACT_UPDATE)(port);
}
inline cell* dispatch_write(cell* destination, cell* data, bool binary, bool lines, bool info,
                            bool append, cell* part, cell* seek, cell* allow, cell* as) {
    return lookup_on_value<action_sig::write>(destination, ACT_WRITE)(
        destination, data, binary, lines, info, append, part, seek, allow, as);
}

// --- Comparison ------------------------------------------------------------
// The generic comparison: true or false for the operation code. Values that
// cannot be compared are unequal, and raise script/invalid-compare for an
// ordering test.
bool compare(cell* value1, cell* value2, int op);
// The raw order (-1, 0, 1, or -2) as sorting and put use it.
int compare_order(cell* value1, cell* value2, int op);

}  // namespace zef::actions
