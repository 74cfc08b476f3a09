// Object construction: make, construct, clone, copy and merge, the class
// ids and the event records. Text forms and comparison are in
// object_text.cpp.
//
// Cells of a context's buffers are always re-read by index after anything
// that allocates: the values block grows when words are added and may move.
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/objects/object_events.h"

#include "runtime/base/actions.h"
#include "runtime/base/evaluator.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/base/unwind.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/function.h"

namespace zef::object {

// The owner hook may be null, so each use here tests it before the call.
services hooks{nullptr};

// A break, continue, return or exit that leaves the spec cannot be handed
// on through the make action: it travels on as the exception, which loops
// and function runners accept too.
void evaluate_spec(const cell* spec) {
    if (uint32_t code = evaluator::hooks.eval_block(spec, false)) throw unwind{code};
}

namespace {

struct state {
    // One below the first id to hand out, because next_class_id increments before it returns.
    uint32_t last_class_id = FIRST_RUN_TIME_CLASS - 1;
};
state objects;

// Serves two users: make_event_info looks up the handler fields by these ids, and
// construct_from_spec recognises the words that stand for logic values and none.
struct handler_words {
    uint32_t on_change, on_deep_change, true_, yes, on, false_, no, off, none, part;
};

handler_words names() {
    using words::refinements;
    auto canonical = [](uint32_t s) { return symbol::resolve(s); };
    return {
        canonical(word_symbol(words::global(words::W_ON_CHANGE))),
        canonical(word_symbol(words::global(words::W_ON_DEEP_CHANGE))),
        canonical(words::symbol(words::SYM_TRUE)),
        canonical(words::symbol(words::SYM_YES)),
        canonical(words::symbol(words::SYM_ON)),
        canonical(words::symbol(words::SYM_FALSE)),
        canonical(words::symbol(words::SYM_NO)),
        canonical(words::symbol(words::SYM_OFF)),
        canonical(words::symbol(words::SYM_NONE)),
        word_symbol(refinements[words::R_PART]),
    };
}

inline node words_node(node ctx) { return _context::field(ctx); }
inline node values_node(node ctx) { return context_values(context_cell(ctx)); }
inline uint32_t count_of(node ctx) { return memory::buffer(words_node(ctx))->length(); }
// Words and values are parallel: value i belongs to word i. The address goes through the nodes on
// each call, so a result must not be kept across an allocation.
inline cell* value_at(node ctx, uint32_t i) {
    return memory::buffer(values_node(ctx))->cells() + i;
}

// Series whose fields the construction operations give their own copies.
bool copyable_q(uint32_t t) {
    switch (t) {
        case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH: case TYPE_GET_PATH:
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH: case TYPE_STRING: case TYPE_FILE:
        case TYPE_URL: case TYPE_TAG: case TYPE_EMAIL: case TYPE_REF: case TYPE_BINARY:
        case TYPE_VECTOR: case TYPE_IMAGE:
            return true;
        default:
            return false;
    }
}

// The narrower set that copy/deep copies: binary!, vector!, image!, hash!
// and map! fields stay shared.
bool deep_copied_q(uint32_t t) {
    switch (t) {
        case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_TAG: case TYPE_EMAIL:
        case TYPE_REF: case TYPE_BLOCK: case TYPE_PAREN: case TYPE_PATH: case TYPE_LIT_PATH:
        case TYPE_SET_PATH: case TYPE_GET_PATH:
            return true;
        default:
            return false;
    }
}

bool bound_copy_q(uint32_t t) {
    // The path types are tested as a range, so their ids must stay consecutive. These are the
    // series that can contain words and therefore need binding after a copy.
    return t == TYPE_BLOCK || t == TYPE_PAREN || t == TYPE_HASH ||
           (t >= TYPE_PATH && t <= TYPE_GET_PATH);
}

// A deep copy of a value through its datatype's copy action.
cell deep_copy(const cell* value, bool deep, cell* types) {
    // The argument usually points into a values buffer, which the copy action may cause to move,
    // so it is read out first. The stack slot for the result is released before returning; callers
    // must store the returned cell before they allocate again.
    cell v = *value;
    cell* result = stack::push(unset_value);
    cell copy = *actions::dispatch_copy(&v, result, nullptr, deep, types);
    stack::pop(1);
    return copy;
}

void remake_function_at(node ctx, uint32_t i) {
    // The function is remade in a local and written back by index, as the remake may allocate and
    // move the values.
    cell fn = *value_at(ctx, i);
    function::remake_for_object(&fn, ctx);
    *value_at(ctx, i) = fn;
}

bool in_types(const cell* types, uint32_t t) {
    // types is either a single datatype or, failing that, is read as a typeset.
    if (type_of(types) == TYPE_DATATYPE) return datatype_id(types) == t;
    return typeset_has(types, t);
}

// Events of an object whose handler field was found at index (or -1).
void handler_cell(node ctx, int32_t index, node& spec, int32_t& count) {
    // A missing handler is no error: it leaves spec and count at 0. A field that exists must hold
    // a function or routine, and otherwise the error names the field and the type found.
    spec = 0;
    count = 0;
    if (index < 0) return;
    cell value = *value_at(ctx, uint32_t(index));
    uint32_t t = type_of(&value);
    if (t != TYPE_FUNCTION && t != TYPE_ROUTINE) {
        cell word = *word_at(ctx, uint32_t(index));
        cell type_cell{TYPE_DATATYPE, t, 0, 0};
        fire(err::script_bad_field_set, &word, &type_cell);
    }
    spec = function_spec(&value);
    // Not required, so a handler without /local yields 0 instead of -1.
    count = function::count_locals(spec, 0, false);
}

// which is 0 for the on-change entry and 1 for the on-deep-change entry, the order event_record
// writes them in.
inline int32_t record_index(node record, uint32_t which) {
    return handler_field(memory::buffer(record)->cells() + which);
}

}  // namespace

uint32_t next_class_id() { return ++objects.last_class_id; }

// The context keeps its own copy of the object cell, which does not follow later edits. Any change
// to an object's class or events has to be followed by this call, or code that reaches the object
// through its context sees the old values.
void sync_context_copy(const cell* o) { context_cell(object_context(o))[1] = *o; }

void make_empty_at(cell* c, uint32_t capacity) {
    // The context is made first because sync_context_copy finds it through the finished cell.
    // Class and events stay 0 here and are the caller's to set.
    node ctx = _context::make(int32_t(capacity), false, true, 0, _context::KIND_OBJECT);
    *c = cell{TYPE_OBJECT, ctx, 0, 0};
    sync_context_copy(c);
}

cell* push(node ctx, node events, uint32_t class_id) {
    cell* o = stack::push_star();
    *o = cell{TYPE_OBJECT, ctx, class_id, events};
    sync_context_copy(o);
    return o;
}

cell* push_from_context(node ctx, uint32_t class_id) {
    // A context that has words but no values yet gets one unset value per word, so that both
    // blocks have the same length and can be indexed together.
    if (memory::buffer(values_node(ctx))->length() == 0) {
        uint32_t n = count_of(ctx);
        for (uint32_t i = 0; i < n; i++)
            *cell_ops::alloc_tail(memory::buffer(values_node(ctx))) = UNSET_CELL;
    }
    return push(ctx, 0, class_id);
}

node event_record(node spec1, node spec2, int32_t index1, int32_t count1, int32_t index2,
                  int32_t count2) {
    node record = memory::alloc_cells(2);
    memory::series_buffer* b = memory::buffer(record);
    b->cells()[0] = handler_entry(index1, count1, spec1);
    b->cells()[1] = handler_entry(index2, count2, spec2);
    // Writing through cells() does not move the tail, so it is set by hand; without it the record
    // would count as empty.
    b->tail = 2 * sizeof(cell);
    return record;
}

node make_event_info(node ctx) {
    const handler_words w = names();
    int32_t change = find_symbol(ctx, w.on_change);
    int32_t deep = find_symbol(ctx, w.on_deep_change);
    // 0 stands for no handlers at all. With only one present a record is still made, and the other
    // entry carries index -1, which deep_handler_q tests for.
    if (change < 0 && deep < 0) return 0;
    node spec1, spec2;
    int32_t count1, count2;
    handler_cell(ctx, change, spec1, count1);
    handler_cell(ctx, deep, spec2, count2);
    return event_record(spec1, spec2, change, count1, deep, count2);
}

bool deep_handler_q(const cell* o) {
    // The record must be tested for 0 first, since record_index reads through it.
    return object_events(o) != 0 && record_index(object_events(o), 1) != -1;
}

void update_events(cell* o) {
    // The record is rebuilt from the fields as they are now. It is stored before the sync so that
    // the context's copy carries it, and the owner is registered last, when both cells agree.
    set_object_events(o, make_event_info(object_context(o)));
    sync_context_copy(o);
    if (deep_handler_q(o) && hooks.register_owner) hooks.register_owner(o);
}

node set_events(node ctx, int32_t change_index, int32_t change_count, int32_t deep_index,
                int32_t deep_count) {
    node record = event_record(0, 0, change_index, change_count, deep_index, deep_count);
    // Takes the object from the top of the stack, so the caller must have pushed the object of ctx
    // last.
    cell* o = stack::last_pushed();
    set_object_events(o, record);
    // Brings the context's copy of the object cell up to date with the new record.
    _context::owner_cell(ctx)[0] = *o;
    if (deep_index != -1 && hooks.register_owner) hooks.register_owner(o);
    return record;
}

bool slot_is_class_q(node ctx, uint32_t index, uint32_t class_id) {
    const cell* v = value_at(ctx, index);
    // The type is tested first because the class word has that meaning only in an object cell.
    return type_of(v) == TYPE_OBJECT && object_class(v) == class_id;
}

uint32_t word_count(const cell* o) { return count_of(object_context(o)); }
cell* get_values(const cell* o) { return value_at(object_context(o), 0); }
cell* first_word(const cell* o) { return word_at(object_context(o), 0); }
cell* word_at(node ctx, uint32_t n) { return memory::buffer(words_node(ctx))->cells() + n; }

int32_t find_symbol(node ctx, uint32_t symbol) {
    return _context::find_symbol(ctx, symbol, true);
}

int32_t find_word(const cell* o, const cell* word) {
    return find_symbol(object_context(o), word_symbol(word));
}

const cell* select_word(const cell* o, const cell* word) {
    int32_t i = find_word(o, word);
    // A missing field gives none, which the caller cannot tell from a field that holds none.
    return i < 0 ? none_value : value_at(object_context(o), uint32_t(i));
}

cell* word_for_slot(const cell* o, const cell* slot) {
    node ctx = object_context(o);
    memory::series_buffer* values = memory::buffer(values_node(ctx));
    // Only an address inside this object's current values buffer is accepted; its distance from
    // the first cell is then the index of the word. The third value, at distance 2, gives word 2.
    if (slot < values->cells() || slot >= values->cells_tail()) return nullptr;
    return word_at(ctx, uint32_t(slot - values->cells()));
}

void clear_new_lines(memory::series_buffer* b) {
    for (cell* c = b->cells(); c < b->cells_tail(); c++) cell_ops::clear_new_line(c);
}

void clear_changes(node ctx) {
    // The changed mark is a header bit of the word cells, so the values are left alone; the mask
    // keeps the other header bits.
    memory::series_buffer* words = memory::buffer(words_node(ctx));
    for (cell* c = words->cells(); c < words->cells_tail(); c++)
        c->header &= ~_context::FLAG_FIELD_CHANGED;
}

// A new context over a copy of the source's word table, its words bound to
// the new context, its values copied at once; then the fields are made
// independent as deep? and types ask.
void clone(const cell* source_in, cell* target, bool deep, cell* types, bool fresh_events) {
    // Copied first, as the allocations below could invalidate the caller's pointer. With
    // fresh_events false the target keeps the source's event record for now, and the caller has to
    // finish with update_events, as make does.
    cell source = *source_in;
    node src = object_context(&source);
    uint32_t n = count_of(src);
    node ctx = _context::make(int32_t(n), false, true, src, _context::KIND_OBJECT);
    *target = cell{type_of(&source), ctx, object_class(&source), fresh_events ? 0 : object_events(&source)};
    sync_context_copy(target);
    // With no fields there is nothing to copy and no handler to look for.
    if (n == 0) return;

    memory::series_buffer* words = memory::buffer(words_node(ctx));
    // The copied word cells still name the source's context; left so, they would refer to the
    // source's fields.
    for (cell* w = words->cells(); w < words->cells_tail(); w++) set_word_context(w, ctx);
    memory::series_buffer* values = memory::buffer(values_node(ctx));
    // Copies cells only: until the steps below, each series field still shares its buffer with the
    // source. The tail is a byte position counted with the buffer's offset, hence the sum.
    std::memcpy(values->cells(), memory::buffer(values_node(src))->cells(), n * sizeof(cell));
    values->tail = values->offset + n * sizeof(cell);

    // Deep without a type list: the series of deep_copied_q are copied and functions remade, while
    // nested objects and other values remain shared.
    if (deep && !types) {
        for (uint32_t i = 0; i < n; i++) {
            uint32_t t = type_of(value_at(ctx, i));
            if (deep_copied_q(t)) {
                // The copy is finished before the slot's address is taken for the store, since
                // copying may move the values buffer.
                cell copy = deep_copy(value_at(ctx, i), true, nullptr);
                *value_at(ctx, i) = copy;
            } else if (t == TYPE_FUNCTION) {
                remake_function_at(ctx, i);
            }
        }
    } else {
        // Functions are remade for the new context even in a shallow copy.
        for (uint32_t i = 0; i < n; i++)
            if (type_of(value_at(ctx, i)) == TYPE_FUNCTION) remake_function_at(ctx, i);
        if (types) {
            if (deep) {
                // With a type list that includes objects, the copy of a field can come back to
                // this function. Each source in progress is on the cycle stack, so an object that
                // contains itself is met again and refused instead of recursing without end.
                if (mold::cycle_find(src)) {
                    // The error skips the pops of the outer clones, so the cycle stack is emptied
                    // here first.
                    mold::cycle_reset();
                    fire(err::internal_no_cycle);
                }
                mold::cycle_push(src);
            }
            for (uint32_t i = 0; i < n; i++) {
                if (!in_types(types, type_of(value_at(ctx, i)))) continue;
                // The type list is handed down only for a deep copy; a shallow one copies just the
                // top level of each matching field.
                cell copy = deep_copy(value_at(ctx, i), deep, deep ? types : nullptr);
                *value_at(ctx, i) = copy;
            }
            if (deep) mold::cycle_pop();
        }
    }
    // Comes last so that the record is made from the copied and remade handlers, not from the
    // source's.
    if (fresh_events) update_events(target);
}

void copy_values(node source, node target, bool copy_all) {
    uint32_t n = count_of(source);
    uint32_t m = count_of(target);
    // Fields are paired by position, so the target must begin with the source's words in the same
    // order, as a clone does even after words were added at its end.
    for (uint32_t i = 0; i < n && i < m; i++) {
        cell v = *value_at(source, i);
        uint32_t t = type_of(&v);
        if (copyable_q(t)) {
            cell copy = deep_copy(&v, true, nullptr);
            *value_at(target, i) = copy;
            // Words inside the copied block are bound to the target, so that they reach its fields
            // and not the source's.
            if (bound_copy_q(t)) _context::bind_block(value_at(target, i), target, true);
        } else if (copy_all) {
            *value_at(target, i) = v;
        }
    }
}

bool merge(node target, node source) {
    uint32_t before = count_of(target);
    uint32_t n = count_of(source);
    for (uint32_t i = 0; i < n; i++) {
        // Word and value are copied out because put_word may add a field and move buffers.
        cell word = *word_at(source, i);
        cell value = *value_at(source, i);
        _context::put_word(target, &word, &value);
    }
    // A second pass over all fields, the target's own included, once every word is in place. That
    // way a remade function is given a context that already has the fields added from the source.
    uint32_t m = count_of(target);
    for (uint32_t i = 0; i < m; i++) {
        uint32_t t = type_of(value_at(target, i));
        if (copyable_q(t)) {
            cell copy = deep_copy(value_at(target, i), true, nullptr);
            *value_at(target, i) = copy;
        } else if (t == TYPE_FUNCTION) {
            remake_function_at(target, i);
        }
    }
    // True when the source brought new words: target a b merged with b c goes from 2 to 3, while
    // merging only b leaves 2 and gives false.
    return m > before;
}

bool construct_from_spec(node ctx, const cell* spec, bool only) {
    const handler_words w = names();
    uint32_t before = count_of(ctx);
    node sn = series_node(spec);
    uint32_t len = memory::buffer(sn)->length();
    // Nothing is evaluated, and items other than set-words are passed over. In a: b: 5 each
    // set-word looks ahead past the run of set-words, so both a and b become 5; a set-word with
    // nothing after it gets none.
    for (uint32_t i = 0; i < len; i++) {
        cell word = *(memory::buffer(sn)->cells() + i);
        if (type_of(&word) != TYPE_SET_WORD) continue;
        int32_t index = _context::find_or_add(ctx, &word);
        uint32_t j = i + 1;
        while (j < len && type_of(memory::buffer(sn)->cells() + j) == TYPE_SET_WORD) j++;
        cell value = j < len ? *(memory::buffer(sn)->cells() + j) : NONE_CELL;
        // Without only, the usual words for logic values and none are replaced by the values they
        // name. Any other word is stored as a word.
        if (!only && type_of(&value) == TYPE_WORD) {
            uint32_t s = symbol::resolve(word_symbol(&value));
            if (s == w.true_ || s == w.yes || s == w.on) value = TRUE_CELL;
            else if (s == w.false_ || s == w.no || s == w.off) value = FALSE_CELL;
            else if (s == w.none) value = NONE_CELL;
        }
        *value_at(ctx, uint32_t(index)) = value;
    }
    return count_of(ctx) > before;
}

cell* construct(cell* spec, const cell* prototype, bool only) {
    cell given = *spec;
    // The slot gets a valid cell before anything allocates, since the collector may read the stack
    // during the construction.
    cell* o = stack::push_star();
    *o = NONE_CELL;
    if (prototype && type_of(prototype) == TYPE_OBJECT) {
        clone(prototype, o, true, nullptr, true);
    } else {
        make_empty_at(o, 4);
        // The class is set after make_empty_at has already synced, so a second sync is needed. A
        // clone keeps the class of its prototype.
        set_object_class(o, next_class_id());
        sync_context_copy(o);
    }
    construct_from_spec(object_context(o), &given, only);
    return o;
}

namespace {

// Clones the prototype or starts empty, then applies the spec, and settles class and events only
// at the end, when all the fields are known.
cell* make(cell* proto_in, cell* spec_in, int) {
    cell proto = *proto_in;
    cell spec = *spec_in;
    bool object_proto = type_of(&proto) == TYPE_OBJECT;
    cell* o = stack::push_star();
    *o = NONE_CELL;
    // No fresh events here: handlers may still change while the spec is applied, and update_events
    // rebuilds the record afterwards.
    if (object_proto) clone(&proto, o, true, nullptr, false);
    else make_empty_at(o, 4);
    node ctx = object_context(o);

    bool added;
    switch (type_of(&spec)) {
        case TYPE_OBJECT:
            added = merge(ctx, object_context(&spec));
            break;
        case TYPE_BLOCK:
            // The order matters: set-words become fields first, so that binding finds them all,
            // and only then can evaluation assign to them.
            added = _context::collect_set_words(ctx, &spec);
            _context::bind_block(&spec, ctx, true);
            // Repeats the series copies from the prototype because copyable_q is wider than what
            // clone copies deeply: hash!, binary!, vector! and image! fields would stay shared
            // otherwise. Blocks are also bound to the new object. It must precede the evaluation,
            // or it would overwrite what the spec assigns.
            if (object_proto) copy_values(object_context(&proto), ctx, false);
            evaluate_spec(&spec);
            // The evaluation may have run the collector, which renumbers
            // nodes in the cells it sees: the object's, not this local's.
            ctx = object_context(o);
            // Drops the changed marks from the words, so that assignments made during construction
            // do not show as later changes.
            clear_changes(ctx);
            clear_new_lines(memory::buffer(values_node(ctx)));
            break;
        default:
            fire(err::syntax_malconstruct, &spec);
    }
    // An object keeps its prototype's class only if the spec added no word, so that one class id
    // goes with one set of fields. From a prototype with a and b, [a: 1] keeps the class and [c:
    // 1] gets a new id.
    set_object_class(o, (added || !object_proto) ? next_class_id() : object_class(&proto));
    // Called after the class is set, because its sync is what carries the new class to the
    // context's copy.
    update_events(o);
    return o;
}

}  // namespace

cell* copy(cell* value, cell* result, cell* part, bool deep, cell* types) {
    // Objects have no partial copy, so /part is refused before anything is made.
    if (stack::given(part)) {
        cell given = *part;
        fire(err::script_invalid_refine_arg, words::refinements[words::R_PART], &given);
    }
    // The copy keeps the source's class but gets an event record of its own, made from its own
    // handler fields.
    clone(value, result, deep, types, true);
    return result;
}

void register_type() {
    datatype::register_type(TYPE_OBJECT, 0, "object!", {
        .make = make,
        .reflect = reflect,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .copy = copy,
        .put = put,
        .select = select,
        .modify = modify,
    });
}

}  // namespace zef::object
