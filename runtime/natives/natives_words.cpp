// The word and context natives: get, set, unset, value?, bind, in,
// context?, construct, extend and type?, and the assignment of many words
// that set shares with foreach.
#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/binding.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/objects/object_events.h"
#include "runtime/datatypes/series/map.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_flow.h"

namespace zef::natives {

namespace {

constexpr uint64_t ANY_OBJECT = types_of({TYPE_OBJECT, TYPE_ERROR, TYPE_PORT});
constexpr uint64_t ANY_FUNCTION =
    types_of({TYPE_NATIVE, TYPE_ACTION, TYPE_OP, TYPE_FUNCTION, TYPE_ROUTINE});
constexpr uint64_t SETTABLE_WORD =
    types_of({TYPE_WORD, TYPE_SET_WORD, TYPE_GET_WORD, TYPE_LIT_WORD});
constexpr uint64_t VALUE_SERIES = ANY_LIST | ANY_PATH | types_of({TYPE_MAP});

// The value i (from 0) of a series of values from its head, none past its
// end. A map gives the cells of its key/value block as they stand; the
// value cell of a removed entry reads as none. The address is good until
// the next allocation.
const cell* value_at(const cell* values, int32_t i) {
    int32_t p = series_head(values) + i;
    if (p < 0 || p >= series::absolute_length(values)) return &NONE_CELL;
    const cell* v = series_buffer_of(values)->cells() + p;
    return v->header == 0 ? &NONE_CELL : v;
}

// Word i (from 0) of the words block, or null past its tail: a change
// handler run by an earlier assignment may have shortened the block.
inline const cell* word_at(const cell* words, int32_t i) {
    int32_t p = series_head(words) + i;
    if (p >= series::absolute_length(words)) return nullptr;
    return block::zs_abs_at(words, uint32_t(p));
}

// A word's value without raising: null when the word is unbound, its
// context has no values now, or it lacks the word.
const cell* value_or_null(const cell* w) {
    if (const cell* v = binding::operator_value(w)) return v;
    if (!word_context(w) || _context::stack_q(word_context(w))) return nullptr;
    return _context::word_value_cell(word_context(w), word_symbol(w));
}

// The context a bind or in argument names: an object's, a function's, or
// the word's own binding; 0 when there is none.
node context_of_value(const cell* v) {
    uint32_t t = type_of(v);
    if (type_in(v, ANY_OBJECT)) return object_context(v);
    if (t == TYPE_FUNCTION || t == TYPE_ROUTINE) return function_context(v);
    if (t >= TYPE_WORD && t <= TYPE_REFINEMENT) return word_context(v);
    return 0;
}

}  // namespace

void set_many(cell* words, const cell* values, int32_t count, bool any, bool only, bool some) {
    bool series_of_values = !only && type_in(values, VALUE_SERIES);
    // Nothing is assigned until every word and value has passed.
    if (series_of_values) {
        for (int32_t i = 0; i < count; i++) {
            const cell* at = word_at(words, i);
            if (!at) break;
            cell w = *at;
            if (!type_in(&w, SETTABLE_WORD)) fire(err::script_invalid_arg, &w);
            if (!any && type_of(value_at(values, i)) == TYPE_UNSET)
                fire(err::script_need_value, &w);
        }
    }
    for (int32_t i = 0; i < count; i++) {
        cell v = series_of_values ? *value_at(values, i) : *values;
        if (some && type_of(&v) == TYPE_NONE) continue;
        const cell* at = word_at(words, i);
        if (!at) break;
        cell w = *at;
        if (!type_in(&w, SETTABLE_WORD)) fire(err::script_invalid_arg, &w);
        word::set(&w, &v);
    }
}

uint32_t get_star(bool, const int32_t* refs) {
    cell* target = stack::arg(0);
    if (type_in(target, ANY_PATH)) {
        cell* path = stack::push(target);
        int32_t pc = interpreter::eval_path(path, 0, 0, nullptr, false, true, false, refs[1] >= 0);
        return pc < 0 ? exits::ex.thrown : 0;
    }
    if (type_of(target) == TYPE_OBJECT) {
        cell field{TYPE_WORD, 0, words::symbol(words::SYM_VALUES), uint32_t(-1)};
        cell o = *target;
        stack::set_last(actions::dispatch_reflect(&o, &field));
        return 0;
    }
    const cell* v = word::value_cell(target);
    if (type_of(v) == TYPE_UNSET && refs[0] < 0) fire(err::script_no_value, target);
    stack::set_last(v);
    return 0;
}

uint32_t set_star(bool, const int32_t* refs) {
    bool any = refs[0] >= 0, case_ = refs[1] >= 0, only = refs[2] >= 0, some = refs[3] >= 0;
    cell* target = stack::arg(0);
    cell* value = stack::arg(1);
    if (!any && type_of(value) == TYPE_UNSET) fire(err::script_need_value, target);
    switch (type_of(target)) {
        case TYPE_BLOCK:
            set_many(target, value, block::zs_length(target), any, only, some);
            break;
        case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH: case TYPE_GET_PATH: {
            cell* path = stack::push(target);
            *stack::arg(0) = *value;
            if (interpreter::eval_path(path, 0, 0, nullptr, true, any, true, case_) < 0)
                return exits::ex.thrown;
            break;
        }
        case TYPE_OBJECT:
            object::set_from(target, value, any, only, some);
            break;
        default:
            word::set(target, value);
            break;
    }
    stack::set_last(stack::arg(1));
    return 0;
}

uint32_t unset_star(bool, const int32_t*) {
    cell* target = stack::arg(0);
    if (type_of(target) == TYPE_BLOCK) {
        int32_t n = block::zs_length(target);
        for (int32_t i = 0; i < n; i++) {
            const cell* at = word_at(target, i);
            if (!at) break;
            cell w = *at;
            if (type_of(&w) == TYPE_WORD) word::set(&w, &UNSET_CELL);
        }
    } else {
        word::set(target, &UNSET_CELL);
    }
    unset::box();
    return 0;
}

uint32_t value_q_star(bool, const int32_t*) {
    const cell* target = stack::arg(0);
    bool has;
    if (word::any_word_type_q(type_of(target))) {
        const cell* v = value_or_null(target);
        has = v && type_of(v) != TYPE_UNSET;
    } else {
        has = type_of(target) != TYPE_UNSET;
    }
    logic::box(has);
    return 0;
}

uint32_t bind_star(bool, const int32_t* refs) {
    cell* target = stack::arg(0);
    node ctx = context_of_value(stack::arg(1));
    if (type_of(target) == TYPE_BLOCK) {
        cell* b = refs[0] >= 0 ? block::clone(target, true, true) : target;
        if (ctx) _context::bind_block(b, ctx, _context::kind_of(ctx) == _context::KIND_OBJECT);
        stack::set_last(b);
        return 0;
    }
    if (ctx && _context::find_symbol(ctx, word_symbol(target), true) >= 0) _context::bind_word(ctx, target);
    return 0;
}

// A native's, action's or op's argument words have no context of their
// own to bind to: a word they hold comes back unbound.
uint32_t in_star(bool, const int32_t*) {
    cell word = *stack::arg(1);
    word.header = type_of(&word) == TYPE_REFINEMENT ? uint32_t(TYPE_WORD) : type_of(&word);
    const cell* source = stack::arg(0);
    node ctx = context_of_value(source);
    if (ctx) {
        if (_context::bind_word(ctx, &word) < 0) {
            none::box();
            return 0;
        }
        stack::set_last(&word);
        return 0;
    }
    memory::series_buffer* spec = memory::buffer(function_spec(source));
    uint32_t s = symbol::resolve(word_symbol(&word));
    for (uint32_t i = 0; i < spec->length(); i++) {
        const cell* c = spec->cells() + i;
        uint32_t t = type_of(c);
        if ((t == TYPE_WORD || t == TYPE_GET_WORD || t == TYPE_LIT_WORD || t == TYPE_REFINEMENT) &&
            symbol::resolve(word_symbol(c)) == s) {
            cell unbound{word.header, 0, word_symbol(&word), uint32_t(-1)};
            stack::set_last(&unbound);
            return 0;
        }
    }
    none::box();
    return 0;
}

uint32_t context_q_star(bool, const int32_t*) {
    node ctx = word_context(stack::arg(0));
    const cell* owner = ctx ? _context::owner_cell(ctx) : &NONE_CELL;
    stack::set_last(type_of(owner) == TYPE_UNSET ? &NONE_CELL : owner);
    return 0;
}

uint32_t construct_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, BLOCK_ONLY);
        check_arg(refs[0], 2, types_of({TYPE_OBJECT}));
    }
    const cell* prototype = refs[0] >= 0 ? stack::arg(refs[0]) : nullptr;
    stack::set_last(object::construct(stack::arg(0), prototype, refs[1] >= 0));
    return 0;
}

// A map takes the spec's key and value pairs; extending an object is
// reserved.
uint32_t extend_star(bool, const int32_t* refs) {
    cell* target = stack::arg(0);
    if (type_of(target) != TYPE_MAP) fire(err::internal_not_done);
    map::extend(target, stack::arg(1), refs[0] >= 0);
    stack::set_last(target);
    return 0;
}

uint32_t type_q_star(bool, const int32_t* refs) {
    uint32_t t = type_of(stack::arg(0));
    if (refs[0] < 0) {
        datatype::make_at(stack::arguments(), t);
        return 0;
    }
    const char* name = datatype::registry[t].name;
    cell word = *_context::add_global(symbol::make(name ? name : "unset!"));
    word.header = TYPE_WORD;
    stack::set_last(&word);
    return 0;
}

}  // namespace zef::natives
