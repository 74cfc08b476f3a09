/*
 * Runs the change handlers of objects and carries out the reads and writes of their fields by
 * name. The writes of set_from, eval_path and put all end in assign, which stores the value and
 * marks the word as changed; an object with an event record then has ownership reassigned before
 * its on-change* handler runs. Both fire functions take the handler's field index and locals count
 * from that record and run the function through call_handler. init_events installs
 * context_changed, which takes the same two steps for writes reported through the context hook.
 */
#include "runtime/datatypes/objects/object_events.h"

#include "runtime/base/evaluator.h"
#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/function.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/ownership.h"

namespace zef::object {

namespace {

// The values are the offsets of the two cells in the event record, so their order must match the
// order event_record writes.
enum handler_kind : uint32_t { ON_CHANGE = 0, ON_DEEP_CHANGE = 1 };

// Needs an object whose event record is not 0; callers test that first or go through
// handler_index.
cell* record_cell(const cell* o, handler_kind k) { return memory::buffer(object_events(o))->cells() + k; }
// Gives -1 both for an object without a record and for a record that lacks this handler, so
// callers need a single test.
int32_t handler_index(const cell* o, handler_kind k) {
    return object_events(o) ? handler_field(record_cell(o, k)) : -1;
}
cell* field_value(const cell* o, int32_t i) { return get_values(o) + i; }

// The locals count kept in the record, taken again when the handler was
// replaced by a function with another spec.
int32_t handler_locals(const cell* o, handler_kind k, const cell* handler) {
    // The spec node stands for the function's identity here: while it equals the one in the
    // record, the stored count is used and the spec is not walked again.
    node spec = function_spec(handler);
    cell* r = record_cell(o, k);
    if (handler_spec(r) != spec) {
        int32_t index = handler_field(r);
        int32_t count = function::count_locals(spec, 0, false);
        // The record keeps the count in 16 bits without a sign, so a -1 stored as it is would be
        // read back as 65535 locals.
        if (count < 0) count = 0;
        *record_cell(o, k) = handler_entry(index, count, spec);
    }
    return handler_count(record_cell(o, k));
}

// Runs a handler in a kind-1 frame of its own above everything the caller
// has pushed; its result is dropped.
void call_handler(const cell* handler, words::word_slot name_slot, const cell* args, uint32_t n,
                  int32_t locals, uint32_t category) {
    // The copy is rooted because the handler may overwrite the very field it was called from, and
    // the function must outlive its own call.
    cell fn = *handler;
    collector::root_guard guard(&fn);
    // Both tops are saved before the first push and put back after the unwind, so the arguments,
    // the locals and the result all vanish and the caller finds its stack as it left it.
    cell* saved_top = stack::top();
    stack::frame* saved_frames = stack::st.frame_top;
    stack::push(&UNSET_CELL);  // a cell of its own between the caller's and the handler's: never stale
    const cell* name = words::global(name_slot);
    stack::mark_func(name, function_context(&fn));
    // Arguments go first and the locals after them, the order in which the function's frame lays
    // out its words.
    for (uint32_t i = 0; i < n; i++) stack::push(&args[i]);
    if (locals > 0) function::init_locals(locals);
    evaluator::hooks.call_callback(&fn, name, category);
    stack::unwind_func();
    stack::st.top = saved_top;
    stack::st.frame_top = saved_frames;
}

bool any_word_q(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_GET_WORD; }

// Finds the field an element word names, caching the context and index in
// the element itself; -1 when the object has no such field.
int32_t resolve_field(const cell* o, cell* element) {
    node ctx = object_context(o);
    // An element resolved earlier against this same context skips the search. The index must also
    // lie within the word count before it is used to reach a value cell.
    if (word_context(element) == ctx && word_index(element) >= 0 &&
        uint32_t(word_index(element)) < word_count(o))
        return word_index(element);
    int32_t i = find_word(o, element);
    if (i < 0) return -1;
    set_word_binding(element, ctx, i);
    return i;
}

// Stores a field's new value; with an event record (and the field not a
// handler's own) `on-change*` hears of it.
void assign(cell* o, uint32_t i, const cell* value, bool notify) {
    node ctx = object_context(o);
    // The new value is copied before the store because the caller's pointer may lead into this
    // object's own values, and the old one must be read before it is overwritten.
    cell v = *value;
    cell old = *field_value(o, int32_t(i));
    *field_value(o, int32_t(i)) = v;
    // The mark is set even when no handler exists; reflect reads it for the changed field, and
    // modify clears it through clear_changes.
    word_at(ctx, i)->header |= _context::FLAG_FIELD_CHANGED;
    if (!notify || !object_events(o)) return;
    {
        // Ownership is settled before the handler runs, and also for the handler fields
        // themselves, which leave only at the test below.
        cell field = *word_at(ctx, i);
        ownership::reassign(o, &field, &old, &v);
    }
    int32_t idx = int32_t(i);
    // Replacing on-change* or on-deep-change* is not reported, so a new handler is not called
    // about its own arrival.
    if (idx == handler_index(o, ON_CHANGE) || idx == handler_index(o, ON_DEEP_CHANGE)) return;
    cell word = *word_at(ctx, i);
    fire_on_change(o, &word, &old, &v);
}

// No test for a record is needed here, since fire_on_change returns at once when the object has no
// on-change* handler.
void context_changed(cell* owner, cell* word, cell* old_value, cell* new_value) {
    ownership::reassign(owner, word, old_value, new_value);
    fire_on_change(owner, word, old_value, new_value);
}

}  // namespace

void fire_on_change(const cell* object, const cell* word, const cell* old_value, const cell* new_value) {
    cell o = *object;
    int32_t i = handler_index(&o, ON_CHANGE);
    if (i == -1) return;
    cell handler = *field_value(&o, i);
    // The type is tested at each call because a later assignment can put anything into the field
    // after the record was made.
    if (type_of(&handler) != TYPE_FUNCTION) fire(err::script_invalid_obj_evt, &handler);
    int32_t locals = handler_locals(&o, ON_CHANGE, &handler);
    cell args[3] = {*word, *old_value, *new_value};
    // A word that comes from another context is bound to this object, so that the handler can
    // reach the changed field through it. Only the argument copy is rebound.
    if (word_context(&args[0]) != object_context(&o)) _context::bind_word(object_context(&o), &args[0]);
    call_handler(&handler, words::W_ON_CHANGE, args, 3, locals, trace::CAT_CHANGE);
}

void fire_on_deep_change(const cell* owner, const cell* word, const cell* target, const cell* action,
                         const cell* new_value, int32_t index, int32_t part) {
    cell o = *owner;
    // A missing record is an error here, while a record without on-deep-change* just ends the
    // call.
    if (!object_events(&o)) fire(err::script_invalid_obj_evt, &o);
    int32_t i = handler_index(&o, ON_DEEP_CHANGE);
    if (i == -1) return;
    cell handler = *field_value(&o, i);
    // Unlike on-change*, a field that no longer holds a function is passed over without an error.
    if (type_of(&handler) != TYPE_FUNCTION) return;
    int32_t locals = handler_locals(&o, ON_DEEP_CHANGE, &handler);
    cell args[7] = {o,
                    *word,
                    *target,
                    *action,
                    new_value ? *new_value : NONE_CELL,
                    cell{TYPE_INTEGER, 0, uint32_t(index), 0},
                    cell{TYPE_INTEGER, 0, uint32_t(part), 0}};
    call_handler(&handler, words::W_ON_DEEP_CHANGE, args, 7, locals, trace::CAT_DEEP);
}

void set_from(cell* object, const cell* value, bool any, bool only, bool some) {
    cell o = *object;
    collector::root_guard keep_object(&o);
    cell source = *value;
    collector::root_guard keep_source(&source);
    node ctx = object_context(&o);
    uint32_t n = word_count(&o);
    uint32_t t = type_of(&source);
    // With only, or with a source that is neither block nor object, each field receives the same
    // whole value.
    if (only || (t != TYPE_BLOCK && t != TYPE_OBJECT)) {
        for (uint32_t i = 0; i < n; i++) assign(&o, i, &source, true);
        return;
    }
    // A block is read from its current position: at offset 2 in a block of 5 cells, i = 0 to 2
    // give cells 2 to 4 and i = 3 gives null. Position and length are looked up on each call, as a
    // handler run by assign may change the block.
    auto source_at = [&](uint32_t i) -> const cell* {
        if (t == TYPE_OBJECT) return i < word_count(&source) ? get_values(&source) + i : nullptr;
        memory::series_buffer* b = series_buffer_of(&source);
        uint32_t at = uint32_t(series_head(&source)) + i;
        return at < b->length() ? b->cells() + at : nullptr;
    };
    // Nothing is assigned before every source value has passed.
    if (!some) {
        for (uint32_t i = 0; i < n; i++) {
            const cell* v = source_at(i);
            if (!v) break;
            if (type_of(v) == TYPE_UNSET && !any) {
                cell word = *word_at(ctx, i);
                fire(err::script_need_value, &word);
            }
        }
    }
    for (uint32_t i = 0; i < n; i++) {
        if (t == TYPE_OBJECT) {
            // Objects are matched by field name, not position; a target field the source lacks
            // keeps its value.
            int32_t j = find_word(&source, word_at(ctx, i));
            if (j < 0) continue;
            cell v = *(get_values(&source) + j);
            if (some && type_of(&v) == TYPE_NONE) continue;
            assign(&o, i, &v, true);
        } else {
            const cell* at = source_at(i);
            // A short block fills the rest with none: [1 2] set on fields a, b and c makes c none.
            // With some, none is skipped and c keeps its value.
            cell v = at ? *at : NONE_CELL;
            if (some && type_of(&v) == TYPE_NONE) continue;
            assign(&o, i, &v, true);
        }
    }
}

cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell*, cell*, int, bool, bool get,
                bool tail, bool) {
    if (!any_word_q(type_of(element))) fire(err::script_invalid_path, path, element);
    int32_t i = resolve_field(parent, element);
    if (i >= 0 && value) {
        assign(parent, uint32_t(i), value, true);
        return value;
    }
    // The result is the field's own cell inside the object, not a copy on the stack.
    if (i >= 0 && type_of(field_value(parent, i)) != TYPE_UNSET) return field_value(parent, i);
    // As the last element of a get-path, an absent field yields unset just as an unset one does.
    // Otherwise the last element raises invalid-path and an earlier one unset-path.
    if (get && tail) return stack::push(unset_value);
    if (tail) fire(err::script_invalid_path, path, element);
    fire(err::script_unset_path, path, element);
}

cell* reflect(cell* value, int field_symbol) {
    uint32_t s = symbol::resolve(uint32_t(field_symbol));
    auto is = [s](words::symbol_slot slot) { return words::names(s, slot); };
    cell o = *value;
    node ctx = object_context(&o);
    uint32_t n = word_count(&o);
    if (is(words::SYM_CLASS)) {
        cell id{TYPE_INTEGER, 0, object_class(&o), 0};
        return stack::push(&id);
    }
    if (is(words::SYM_OWNER))
        return stack::push((_context::context_cell(ctx)->header & ownership::OWNER_CONTEXT) ? true_value
                                                                                             : false_value);
    if (is(words::SYM_EVENTS_Q)) return stack::push(object_events(&o) ? true_value : false_value);
    bool changed = s == symbol::resolve(word_symbol(words::global(words::W_CHANGED)));
    if (changed || is(words::SYM_WORDS) || is(words::SYM_VALUES) || is(words::SYM_BODY)) {
        bool body = is(words::SYM_BODY);
        cell* result = block::push_only_star(int32_t(body ? 2 * n : n) + 1);
        for (uint32_t i = 0; i < n; i++) {
            cell word = *word_at(ctx, i);
            if (changed && !(word.header & _context::FLAG_FIELD_CHANGED)) continue;
            // Cleared only in the copy, so the context keeps its mark while the words handed out
            // carry none.
            word.header &= ~_context::FLAG_FIELD_CHANGED;
            if (is(words::SYM_VALUES)) {
                block::append_copy(result, field_value(&o, int32_t(i)));
                continue;
            }
            if (!body) {
                cell_ops::clear_new_line(&word);
                block::append_copy(result, &word);
                continue;
            }
            cell_ops::set_type(&word, TYPE_SET_WORD);
            word.header |= FLAG_NEW_LINE;
            block::append_copy(result, &word);
            cell v = *field_value(&o, int32_t(i));
            // Words and paths are quoted so that evaluating the body gives the same values back: a
            // field x holding the word red becomes x: 'red.
            if (type_of(&v) == TYPE_WORD) cell_ops::set_type(&v, TYPE_LIT_WORD);
            else if (type_of(&v) == TYPE_PATH) cell_ops::set_type(&v, TYPE_LIT_PATH);
            block::append_copy(result, &v);
        }
        return result;
    }
    fire(err::internal_not_done);
}

cell* select(cell* series, cell* value, const search_options&) {
    if (!any_word_q(type_of(value)) && type_of(value) != TYPE_REFINEMENT && type_of(value) != TYPE_ISSUE) {
        cell t = datatype::value(type_of(value));
        fire(err::script_invalid_type, &t);
    }
    int32_t i = find_word(series, value);
    return stack::push(i < 0 ? none_value : field_value(series, i));
}

cell* put(cell* series, cell* key, cell* value, bool) {
    if (type_of(key) != TYPE_WORD) {
        cell t = datatype::value(type_of(key));
        fire(err::script_invalid_key_type, &t);
    }
    // A copy takes the binding that eval_path caches, leaving the caller's key untouched. An
    // absent field raises invalid-path there, so put adds no fields.
    cell element = *key;
    cell path = NONE_CELL;
    cell v = *value;
    eval_path(series, &element, &v, &path, nullptr, nullptr, 0, false, false, true, true);
    return stack::push(&v);
}

cell* modify(cell* target, cell* field, cell* value, bool) {
    // A field that is not a word changes nothing, and the value is returned as given.
    if (!word::any_word_type_q(type_of(field))) return stack::push(value);
    uint32_t s = symbol::resolve(word_symbol(field));
    auto is = [s](words::symbol_slot slot) { return words::names(s, slot); };
    cell o = *target;
    cell v = *value;
    if (s == symbol::resolve(word_symbol(words::global(words::W_CHANGED)))) {
        if (type_of(&v) != TYPE_NONE) fire(err::script_invalid_arg, &v);
        clear_changes(object_context(&o));
    } else if (is(words::SYM_OWNER)) {
        ownership::set(&o, &o, nullptr);
    } else if (is(words::SYM_OWNED)) {
        // None releases the object; a block gives the owner and then the word, and further cells
        // are ignored. Other values have no effect.
        if (type_of(&v) == TYPE_NONE) {
            ownership::unbind(&o);
        } else if (type_of(&v) == TYPE_BLOCK && block::zs_length(&v) >= 2) {
            cell owner = *block::zs_head(&v);
            cell word = *(block::zs_head(&v) + 1);
            ownership::set(&o, &owner, &word);
        }
    }
    return stack::push(&v);
}

void init_events() { _context::ctx.on_change = context_changed; }

}  // namespace zef::object
