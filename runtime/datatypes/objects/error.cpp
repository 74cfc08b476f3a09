// Error values: the catalog and prototype objects, and the making of an
// error from an id, a code, a [class id] or [type: ... id: ...] block, or a
// message string. The report text is in error_report.cpp.
#include "runtime/datatypes/objects/error.h"

#include <initializer_list>

#include "runtime/base/actions.h"
#include "runtime/base/error_catalog.h"
#include "runtime/base/error_state.h"
#include "runtime/base/evaluator.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/base/unwind.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/slots.h"
#include "runtime/core/stack.h"
#include "runtime/core/stack_report.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/text/string.h"

namespace zef::error {

namespace {

// The objects live in value slots, so the collector keeps them and
// renumbers their nodes; the handles are 0 until init.
struct state {
    uint32_t catalog_slot;
    uint32_t prototype_slot;
    uint32_t system_state_slot;
    uint32_t thrown_slot;
    uint32_t near_slot;        // the code position at the raise, for an error made later
    uint32_t spare_slot;       // a no-memory error made while there was memory
    int32_t unmade_arguments;  // mask of the given arguments; -1 once made
    bool making;               // an error raised while one is made travels unmade
    bool spare_given;          // the spare went to a catcher: make another when we can
};
state errors{0, 0, 0, 0, 0, 0, -1, false, false};

constexpr const char* FIELD_NAMES[FIELD_COUNT] = {"code", "type", "id",    "arg1",  "arg2",
                                                   "arg3", "near", "where", "stack", "files"};

inline cell word_cell(uint32_t type, const char* name) {
    return cell{type, 0, symbol::make(name), 0xFFFFFFFFu};
}

inline node catalog_context() { return object_context(slots::get(errors.catalog_slot)); }

inline cell* value_in(node ctx, uint32_t i) {
    return memory::buffer(context_values(object::context_cell(ctx)))->cells() + i;
}

void put(node ctx, const cell* word, const cell* value) {
    cell w = *word, v = *value;
    _context::put_word(ctx, &w, &v);
}

cell text_cell(const char* text) {
    cell s;
    string::make_at(&s, uint32_t(std::strlen(text)));
    string::append_text(&s, text);
    return s;
}

cell template_cell(const error_catalog::id_entry& e) {
    using error_catalog::item_kind;
    using error_catalog::template_kind;
    switch (e.kind) {
        case template_kind::STRING: return text_cell(e.text);
        case template_kind::WORD: return word_cell(TYPE_WORD, e.text);
        case template_kind::BLOCK: break;
    }
    cell b;
    b.header = TYPE_UNSET;
    block::make_at(&b, e.item_count);
    for (uint32_t i = 0; i < e.item_count; i++) {
        const error_catalog::template_item& item = error_catalog::ITEMS[e.first_item + i];
        cell c = item.kind == item_kind::TEXT       ? text_cell(item.text)
                 : item.kind == item_kind::GET_WORD ? word_cell(TYPE_GET_WORD, item.text)
                                                    : word_cell(TYPE_WORD, item.text);
        block::append_copy(&b, &c);
    }
    return b;
}

// A class object: code, type, then one template per id.
cell class_object(uint32_t k) {
    const error_catalog::class_entry& c = error_catalog::CLASSES[k];
    node ctx = _context::make(2 + c.id_count, false, true, 0, _context::KIND_OBJECT);
    cell code{TYPE_INTEGER, 0, k * 100, 0};
    cell code_word = word_cell(TYPE_WORD, "code");
    put(ctx, &code_word, &code);
    cell type = text_cell(c.type);
    cell type_word = word_cell(TYPE_WORD, "type");
    put(ctx, &type_word, &type);
    for (uint32_t i = 0; i < c.id_count; i++) {
        const error_catalog::id_entry& e = error_catalog::IDS[c.first_id + i];
        cell templ = template_cell(e);
        cell id = word_cell(TYPE_WORD, e.name);
        put(ctx, &id, &templ);
    }
    cell o = *object::push_from_context(ctx, FIRST_CATALOG_CLASS + 2 * k);
    stack::pop(1);
    return o;
}

// A fresh error: a shallow copy of the prototype retyped to error!.
cell* new_error() {
    cell proto = *prototype();
    cell* e = stack::push_star();
    *e = NONE_CELL;
    object::clone(&proto, e, false, nullptr, true);
    e->header = TYPE_ERROR;
    set_object_class(e, CLASS_ID);
    set_object_events(e, 0);
    object::sync_context_copy(e);
    return e;
}

// Positions of a class in the catalog and of an id in its class; an id
// position below 2 names code or type, never an error.
int32_t class_index(const cell* word) {
    if (type_of(word) < TYPE_WORD || type_of(word) > TYPE_REFINEMENT) return -1;
    return object::find_symbol(catalog_context(), word_symbol(word));
}
node class_context(uint32_t k) { return object_context(value_in(catalog_context(), k)); }
int32_t id_position(uint32_t k, const cell* word) {
    if (type_of(word) < TYPE_WORD || type_of(word) > TYPE_REFINEMENT) return -1;
    int32_t p = object::find_symbol(class_context(k), word_symbol(word));
    return p < 2 ? -1 : p;
}

[[noreturn]] void bad_spec_field(const char* name) {
    cell w = word_cell(TYPE_WORD, name);
    fire(err::script_invalid_spec_field, &w);
}

void set_code(cell* e, uint32_t k, uint32_t p) {
    *field_of(e, FIELD_CODE) = cell{TYPE_INTEGER, 0, k * 100 + p - 2, 0};
}

// The block and index of the expression being interpreted.
void set_near(cell* e) {
    const cell* position = evaluator::hooks.position;
    if (type_of(position) != TYPE_UNSET) *field_of(e, FIELD_NEAR) = *position;
}

// Raising no-memory must not need the memory that is gone: the error that
// stands in when one cannot be made is made beforehand. It is the same
// object each time it stands in, until an error can be made again and a
// fresh one replaces it.
void make_spare() {
    cell* top = stack::st.top;
    *slots::get(errors.spare_slot) = *create(err::internal_no_memory, nullptr, nullptr, nullptr);
    stack::st.top = top;
    errors.spare_given = false;
}

cell give_spare() {
    cell e = *slots::get(errors.spare_slot);
    for (uint32_t f : {FIELD_ARG1, FIELD_ARG2, FIELD_ARG3, FIELD_WHERE, FIELD_STACK, FIELD_FILES})
        *field_of(&e, f) = NONE_CELL;
    errors.spare_given = true;
    return e;
}

void set_arguments(cell* e, const cell* a1, const cell* a2, const cell* a3) {
    const cell* args[3] = {a1, a2, a3};
    for (uint32_t i = 0; i < 3; i++)
        if (args[i]) *field_of(e, FIELD_ARG1 + i) = *args[i];
}

}  // namespace

void init() {
    cell prototype_object;
    node pctx = _context::make(FIELD_COUNT, false, true, 0, _context::KIND_OBJECT);
    for (const char* name : FIELD_NAMES) {
        cell w = word_cell(TYPE_WORD, name);
        put(pctx, &w, none_value);
    }
    prototype_object = *object::push_from_context(pctx, PROTOTYPE_CLASS);
    stack::pop(1);
    errors.prototype_slot = slots::store(&prototype_object);

    node ctx =
        _context::make(int32_t(error_catalog::CLASS_COUNT), false, true, 0, _context::KIND_OBJECT);
    for (uint32_t k = 0; k < error_catalog::CLASS_COUNT; k++) {
        cell klass = class_object(k);
        cell w = word_cell(TYPE_WORD, error_catalog::CLASSES[k].name);
        put(ctx, &w, &klass);
    }
    cell catalog_object = *object::push_from_context(ctx, ERRORS_CLASS);
    stack::pop(1);
    errors.catalog_slot = slots::store(&catalog_object);
    errors.system_state_slot = slots::store(none_value);
    errors.thrown_slot = slots::store(none_value);
    errors.near_slot = slots::store(&UNSET_CELL);
    errors.spare_slot = slots::store(none_value);
    make_spare();
    memory::refusals_raise();
}

bool ready() { return errors.catalog_slot != 0; }
const cell* catalog() { return errors.catalog_slot ? slots::get(errors.catalog_slot) : nullptr; }
const cell* prototype() {
    return errors.prototype_slot ? slots::get(errors.prototype_slot) : nullptr;
}
void set_system_state(const cell* o) { *slots::get(errors.system_state_slot) = *o; }
const cell* system_state() { return slots::get(errors.system_state_slot); }
void defer_thrown(uint32_t given) {
    if (errors.making) return;
    errors.unmade_arguments = int32_t(given);
    *slots::get(errors.thrown_slot) = NONE_CELL;
    // By the time a catcher makes the error the evaluator has left the
    // failing code; its near must still show it.
    *slots::get(errors.near_slot) = *evaluator::hooks.position;
}

void set_thrown(const cell* e) {
    *slots::get(errors.thrown_slot) = *e;
    errors.unmade_arguments = -1;
}

const cell* thrown() {
    if (!errors.thrown_slot) return none_value;
    if (errors.unmade_arguments >= 0 && !errors.making) {
        // Undone on every way out, a raise while making included.
        struct guard {
            cell* top = stack::st.top;
            guard() { errors.making = true; }
            ~guard() {
                stack::st.top = top;
                errors.making = false;
            }
        } g;
        int32_t given = errors.unmade_arguments;
        errors.unmade_arguments = -1;
        cell a[3] = {last_error.args[0], last_error.args[1], last_error.args[2]};
        cell e;
        bool made = true;
        try {
            e = *create(last_error.id, given & 1 ? &a[0] : nullptr, given & 2 ? &a[1] : nullptr,
                        given & 4 ? &a[2] : nullptr);
        } catch (const unwind&) {
            // What failed the making was memory: the catcher gets the spare.
            e = give_spare();
            made = false;
        }
        cell* near = slots::get(errors.near_slot);
        if (type_of(near) != TYPE_UNSET) *field_of(&e, FIELD_NEAR) = *near;
        *near = UNSET_CELL;
        *slots::get(errors.thrown_slot) = e;
        if (made && errors.spare_given) {
            try {
                make_spare();
            } catch (const unwind&) {
            }
        }
    }
    return slots::get(errors.thrown_slot);
}

cell* field_of(const cell* e, uint32_t f) { return value_in(object_context(e), f); }

cell* create_from_words(const cell* class_word, const cell* id_word, const cell* a1,
                        const cell* a2, const cell* a3) {
    cell klass = *class_word, id = *id_word;
    int32_t k = class_index(&klass);
    if (k < 0) bad_spec_field("type");
    int32_t p = id_position(uint32_t(k), &id);
    if (p < 0) bad_spec_field("id");
    cell* e = new_error();
    *field_of(e, FIELD_TYPE) = klass;
    *field_of(e, FIELD_ID) = id;
    set_code(e, uint32_t(k), uint32_t(p));
    set_arguments(e, a1, a2, a3);
    set_near(e);
    return e;
}

cell* create(err code, const cell* a1, const cell* a2, const cell* a3) {
    uint32_t k = uint32_t(class_of(code));
    cell klass = *object::word_at(catalog_context(), k);
    cell id = *object::word_at(class_context(k), id_index_of(code) + 2);
    return create_from_words(&klass, &id, a1, a2, a3);
}

void set_where(cell* e, const cell* word) {
    cell* where = field_of(e, FIELD_WHERE);
    if (type_of(where) == TYPE_NONE) *where = *word;
}

namespace {

const cell* state_field(const char* name) {
    const cell* state = system_state();
    if (type_of(state) != TYPE_OBJECT) return none_value;
    cell word{TYPE_WORD, 0, symbol::make(name), 0xFFFFFFFFu};
    return object::select_word(state, &word);
}

}  // namespace

int32_t stack_trace_level() {
    const cell* level = state_field("stack-trace");
    return type_of(level) == TYPE_INTEGER && cell_ops::get_int(level) > 0 ? cell_ops::get_int(level)
                                                                          : 0;
}

// The listing is made as the error is caught, when memory may be what ran
// out: without room for it the error goes on without its calls (the
// position it holds would name records reused by then).
bool fill_calls(cell* e) {
    if (type_of(e) != TYPE_ERROR) return false;
    cell position = *field_of(e, FIELD_STACK);
    if (type_of(&position) != TYPE_INTEGER) return false;
    int32_t level = stack_trace_level();
    cell* top = stack::st.top;
    try {
        cell* names = block::push_only_star(20);
        uint32_t depth = uint32_t(integer_value(&position));
        const stack::frame* end = stack::st.frame_bottom + depth;
        stack::trace_to_block(level > 0 ? level : 1, names, end);
        *field_of(e, FIELD_STACK) = *names;
    } catch (const unwind&) {
        *field_of(e, FIELD_STACK) = NONE_CELL;
        stack::st.top = top;
        return false;
    }
    stack::st.top = top;
    return true;
}

void fill_stack(cell* e) {
    if (!fill_calls(e)) return;
    cell files = *state_field("source-files");
    if (type_of(&files) != TYPE_BLOCK || block::zs_length(&files) == 0) return;
    cell* top = stack::st.top;
    try {
        *field_of(e, FIELD_FILES) = *block::clone(&files, false, false);
    } catch (const unwind&) {
    }
    stack::st.top = top;
}

uint32_t type_word(const cell* e) {
    const cell* w = field_of(e, FIELD_TYPE);
    return type_of(w) == TYPE_WORD ? word_symbol(w) : 0;
}

uint32_t id_word(const cell* e) {
    const cell* w = field_of(e, FIELD_ID);
    return type_of(w) == TYPE_WORD ? word_symbol(w) : 0;
}

namespace {

cell* make_from_code(int32_t code) {
    cell code_cell{TYPE_INTEGER, 0, uint32_t(code), 0};
    uint32_t classes = object::word_count(catalog());
    if (code < 0 || uint32_t(code / 100) >= classes) fire(err::script_out_of_range, &code_cell);
    uint32_t k = uint32_t(code / 100);
    uint32_t p = uint32_t(code % 100) + 2;
    node cctx = class_context(k);
    if (p >= uint32_t(_context::word_count(cctx)))
        fire(err::script_out_of_range, &code_cell);
    cell* e = new_error();
    *field_of(e, FIELD_CODE) = code_cell;
    *field_of(e, FIELD_TYPE) = *object::word_at(catalog_context(), k);
    *field_of(e, FIELD_ID) = *object::word_at(cctx, p);
    set_near(e);
    return e;
}

// [type: 'script id: 'no-value arg1: ...] is evaluated in the new error.
cell* make_from_fields(cell* spec) {
    cell* e = new_error();
    cell given = *spec;
    _context::bind_block(&given, object_context(e), true);
    object::evaluate_spec(&given);
    cell klass = *field_of(e, FIELD_TYPE);
    int32_t k = type_of(&klass) == TYPE_WORD ? class_index(&klass) : -1;
    if (k < 0) bad_spec_field("type");
    cell id = *field_of(e, FIELD_ID);
    int32_t p = type_of(&id) == TYPE_WORD ? id_position(uint32_t(k), &id) : -1;
    if (p < 0) bad_spec_field("id");
    set_code(e, uint32_t(k), uint32_t(p));
    set_near(e);
    return e;
}

cell* make_from_block(cell* spec) {
    if (block::zs_length(spec) <= 0) fire(err::internal_invalid_error);
    cell first = *block::zs_head(spec);
    if (type_of(&first) == TYPE_SET_WORD) return make_from_fields(spec);
    if (type_of(&first) != TYPE_WORD) fire(err::internal_invalid_error);
    int32_t k = class_index(&first);
    if (k < 0) bad_spec_field("type");
    if (block::zs_length(spec) < 2) bad_spec_field("id");
    cell id = *(block::zs_head(spec) + 1);
    if (type_of(&id) != TYPE_WORD) fire(err::script_invalid_arg, &id);
    return create_from_words(&first, &id, nullptr, nullptr, nullptr);
}

cell* make(cell*, cell* spec_in, int) {
    cell spec = *spec_in;
    switch (type_of(&spec)) {
        case TYPE_INTEGER: return make_from_code(cell_ops::get_int(&spec));
        case TYPE_BLOCK: return make_from_block(&spec);
        case TYPE_STRING: return create(err::user_message, &spec, nullptr, nullptr);
        default: {
            cell type_cell{TYPE_DATATYPE, TYPE_ERROR, 0, 0};
            fire(err::script_bad_make_arg, &type_cell, &spec);
        }
    }
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_ERROR, TYPE_OBJECT, "error!", {
        .make = make,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .put = nullptr,
        .modify = nullptr,
    });
}

}  // namespace zef::error
