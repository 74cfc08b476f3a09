/*
 * Works mostly on the frame its caller has opened: input comes from numbered frame cells or the
 * last one pushed, and results return through a push or set_last. The argument checks share
 * fire_expect_arg, and since fire throws, nothing after a failed check runs. Words are stored
 * through their context's lookup, object fields through context_slot, which is also where a
 * context without values is caught.
 */
#include "runtime/eval/support.h"

#include "runtime/base/actions.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/series/path_write.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/natives.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/stack.h"
#include "runtime/core/stack_report.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"

namespace zef::error {

void print_new(const cell* class_word, const cell* id_word, const cell* arg1, const cell* arg2,
               const cell* arg3) {
    stack::mark_native(words::global(words::W_BODY));
    // Copied into a local first, since the next call resets the frame's cells.
    cell e = *create_from_words(class_word, id_word, arg1, arg2, arg3);
    stack::reset_to_last(&e);
    natives::print_star(false, nullptr);
    stack::set_last(unset_value);
    stack::unwind();
}

}  // namespace zef::error

namespace zef::runtime {

void fire_expect_arg(const cell* value, uint32_t index) {
    cell name, type;
    stack::caller_name(&name);
    datatype::make_at(&type, type_of(value));
    cell word = error::argument_word(index);
    fire(err::script_expect_arg, &name, &type, &word);
}

const cell* check_arg_type(const cell* typeset, uint32_t index, const cell* value) {
    if (!typeset_has(typeset, type_of(value))) fire_expect_arg(value, index);
    return value;
}

void check_native_arg(int32_t position, const cell* typeset, uint32_t index) {
    if (position < 0) return;
    check_arg_type(typeset, index, stack::arg(position));
}

const cell* check_refinement_arg(const cell* refinement, const cell* typeset, uint32_t index,
                                 const cell* value) {
    // A refinement cell of another type than logic! counts as not given, so the value passes
    // unchecked.
    if (type_of(refinement) == TYPE_LOGIC && logic_value(refinement) == 1)
        check_arg_type(typeset, index, value);
    return value;
}

const cell* check_not_unset(uint32_t index, const cell* value) {
    if (type_of(value) == TYPE_UNSET) fire_expect_arg(value, index);
    return value;
}

namespace {

// Raises before the callers store anything, so a failed assignment leaves the old value in place.
const cell* new_value(const cell* word) {
    const cell* v = stack::last_pushed();
    if (type_of(v) == TYPE_UNSET) {
        cell w = *word;
        fire(err::script_need_value, &w);
    }
    return v;
}

void store_field(node ctx, uint32_t n, bool drop) {
    cell value = *new_value(_context::word_at(ctx, int32_t(n)));
    *context_slot(ctx, n) = value;
    if (drop) stack::reset();
}

}  // namespace

void set_word(cell* word) {
    set_word_keep(word);
    stack::reset();
}

void set_word_keep(cell* word) {
    cell value = *new_value(word);
    _context::set_in(word, &value, word_context(word), true);
}

cell* get_word_value(const cell* word) {
    cell* v = _context::get_value(word, word_context(word));
    if (type_of(v) == TYPE_UNSET) {
        cell w = *word;
        fire(err::script_no_value, &w);
    }
    return v;
}

void set_object_field(node ctx, uint32_t n) { store_field(ctx, n, true); }

void set_context_slot(node ctx, uint32_t n) {
    cell value = *stack::last_pushed();
    // The change is flagged on the field's word, not on its value, which the store below replaces
    // whole.
    if (_context::kind_of(ctx) == _context::KIND_OBJECT)
        _context::word_at(ctx, int32_t(n))->header |= _context::FLAG_FIELD_CHANGED;
    *context_slot(ctx, n) = value;
    stack::reset();
}

cell* context_slot(node ctx, uint32_t n) {
    cell* values = _context::values(ctx);
    if (!values) {
        cell w = *_context::word_at(ctx, int32_t(n));
        fire(err::script_not_in_context, &w);
    }
    return values + n;
}

// With position 2 and count 3, a true value writes cell 2 alone; otherwise cells 3 to 5 become
// none! and cell 2 stays as it was.
void set_refinement_args(const cell* value, uint32_t position, uint32_t count) {
    cell* c = stack::arg(int(position));
    if (logic::true_cell_q(value, false, nullptr)) {
        *c = TRUE_CELL;
        return;
    }
    for (uint32_t i = 1; i <= count; i++) c[i] = NONE_CELL;
}

uint32_t call_with_refinements(uint32_t number, bool native, uint32_t refinement_count,
                               const refinement_group* groups) {
    constexpr uint32_t MAX_REFINEMENTS = 32;
    int32_t refs[MAX_REFINEMENTS];
    if (refinement_count > MAX_REFINEMENTS) unreachable_switch();
    // -1 stands for a refinement not given, the negative position that check_native_arg skips.
    for (uint32_t i = 0; i < refinement_count; i++) refs[i] = -1;
    for (uint32_t g = 0; g < refinement_count; g++) {
        const refinement_group& r = groups[g];
        // Here `position` is the first argument, not the refinement's own cell as in
        // set_refinement_args. With slot 1, position 3 and count 2, true sets refs[1] to 3;
        // otherwise cells 3 and 4 become none! and refs[1] stays -1.
        if (logic::true_cell_q(r.value, false, nullptr)) {
            refs[r.slot] = int32_t(r.position);
        } else {
            for (uint32_t k = 0; k < r.count; k++) *stack::arg(int(r.position + k)) = NONE_CELL;
        }
    }
    if (native) {
        natives::entry_fn fn = natives::entry(number);
        if (!fn) unreachable_switch();
        return fn(true, refs);
    }
    actions::stack_entry fn = actions::entry(number);
    if (!fn) unreachable_switch();
    fn(refs);
    return 0;
}

void eval_path(bool set, const cell* path_in, const cell* elements, uint32_t count) {
    cell path = *path_in;
    cell value = *stack::arg(0);
    cell none = NONE_CELL;
    cell* current;
    cell* parent = &none;
    cell previous = NONE_CELL;
    cell start = elements[0];
    if (type_of(&start) == TYPE_WORD) {
        current = word::value_cell(&start);
        node ctx = word_context(&start);
        // Only a word whose context is neither global nor owned by an object starts with its owner
        // cell as parent; other paths start with none.
        if (ctx != 0 && ctx != _context::ctx.global &&
            type_of(_context::owner_cell(ctx)) != TYPE_OBJECT)
            parent = _context::owner_cell(ctx);
    } else {
        // A start that is not a word is pushed, so that `current` points at a stack cell like any
        // later container.
        current = stack::push(&start);
    }
    previous = start;
    for (uint32_t i = 1; i < count; i++) {
        bool last = i + 1 == count;
        cell element = elements[i];
        bool notify = false;
        // Asked only from three elements on: for a/b/c, at the last step, the parent is the value
        // of a, `current` that of a/b, and `previous` is b.
        if (set && last && count > 2) notify = path_write::wanted(parent, current, &previous);
        cell* result = actions::dispatch_eval_path(current, &element, set && last ? &value : nullptr,
                                                   &path, parent, &previous, int(i), false, false,
                                                   last, notify);
        // A pick past the end leaves its none in the element's cell, and
        // that none is the next step's container.
        if (result == &element) [[unlikely]] result = stack::push(&element);
        parent = current;
        // Taken from the path again, because the step may have overwritten the local `element`
        // with a none.
        previous = elements[i];
        current = result;
    }
    stack::set_last(current);
}

void select_in_block(bool push, bool find_block) {
    cell value = *stack::arg(0);
    cell cases = *stack::arg(1);
    cell result = NONE_CELL;
    if (type_of(&value) != TYPE_BLOCK) {
        // Without `push` only every second cell is a key: in [1 10 2 20], 2 gives 20 and 10 gives
        // none. With `push` every cell is tried, so 10 matches too and gives 2.
        uint32_t step = push ? 1 : 2;
        node n = series_node(&cases);
        uint32_t len = memory::buffer(n)->length();
        for (uint32_t i = uint32_t(series_head(&cases)); i < len; i += step) {
            cell c = *(memory::buffer(n)->cells() + i);
            // The datatypes must be the same before the values are compared, so an integer! does
            // not match an equal float!.
            if (type_of(&c) != type_of(&value) || !actions::compare(&value, &c, COMP_EQUAL))
                continue;
            if (find_block) {
                // Skips cells that are not blocks, so keys can share one: in [1 2 [a]] both 1 and
                // 2 give [a]. With no block after the match the result stays none.
                for (uint32_t j = i + 1; j < len; j++) {
                    cell* b = memory::buffer(n)->cells() + j;
                    if (type_of(b) == TYPE_BLOCK) {
                        result = *b;
                        break;
                    }
                }
            } else {
                // A match in the last cell has nothing after it and answers the matched cell
                // itself.
                result = i + 1 < len ? *(memory::buffer(n)->cells() + i + 1) : c;
            }
            break;
        }
    }
    if (push) stack::push(&result);
    else stack::set_last(&result);
}

}  // namespace zef::runtime
