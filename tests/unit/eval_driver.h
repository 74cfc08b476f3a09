// A driver for interpreter tests while the lexer and the function makers
// are not there: builds code blocks from cells, binds words to the global
// context, and makes action!, native!, op! and function! values the way
// their makers lay them out.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/native.h"
#include "runtime/datatypes/series/typeset_bits.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/natives.h"
#include "runtime/lexer/lexer.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/mold_helpers.h"

namespace zef::test_support {

// Bound in alias mode, as loaded code binds: a name shares the slot of a
// case variant made global before it.
inline cell word_of(const char* name, uint32_t type = TYPE_WORD) {
    cell w{TYPE_WORD, 0, 0, 0};
    word::make_global(symbol::make(name), &w);
    w.header = type;
    return w;
}
inline cell set_word_of(const char* name) { return word_of(name, TYPE_SET_WORD); }
inline cell lit_word_of(const char* name) { return word_of(name, TYPE_LIT_WORD); }
inline cell get_word_of(const char* name) { return word_of(name, TYPE_GET_WORD); }
inline cell refinement_of(const char* name) { return word_of(name, TYPE_REFINEMENT); }
inline cell int_of(int32_t n) { return cell{TYPE_INTEGER, 0, uint32_t(n), 0}; }
inline cell type_of_name(uint32_t t) {
    cell c;
    datatype::make_at(&c, t);
    return c;
}

inline cell block_of(std::initializer_list<cell> cells, uint32_t type = TYPE_BLOCK) {
    cell b{TYPE_UNSET, 0, 0, 0};
    block::make_at(&b, int32_t(cells.size()) + 1);
    for (const cell& c : cells) block::append_copy(&b, &c);
    cell_ops::set_type(&b, type);
    return b;
}
inline cell paren_of(std::initializer_list<cell> cells) { return block_of(cells, TYPE_PAREN); }
inline cell path_of(std::initializer_list<cell> cells, uint32_t type = TYPE_PATH) {
    return block_of(cells, type);
}

// The runtime is shared by every test of the process: a fixture that
// replaces global words or natives-table entries keeps what they held and
// puts it back when its test ends, so that later tests meet the values they
// expect. The replaced values are pairs of the global word and its earlier
// value in the block held by the global word replaced-globals (where the
// collector sees them); the table entries are kept here.
struct replacements {
    bool recording = false;
    std::vector<std::pair<uint32_t, natives::entry_fn>> slots;
};
inline replacements replaced;

inline cell* replaced_record() {
    cell w = word_of("replaced-globals");
    return word::value_cell(&w);
}

// The earlier value kept for the word, null when it was not replaced.
inline cell* replaced_value(const cell& word) {
    cell record = *replaced_record();
    if (type_of(&record) != TYPE_BLOCK) return nullptr;
    for (uint32_t i = 0; i + 1 < uint32_t(block::zs_length(&record)); i += 2)
        if (word_symbol(block::zs_abs_at(&record, i)) == word_symbol(&word))
            return block::zs_abs_at(&record, i + 1);
    return nullptr;
}

// Keeps the word's value for put_back_replacements, the first time only.
inline void keep_replaced(const char* name) {
    if (!replaced.recording) return;
    cell w = word_of(name);
    if (replaced_value(w)) return;
    cell record = *replaced_record();
    block::append_copy(&record, &w);
    block::append_copy(&record, word::value_cell(&w));
}

inline void begin_replacements() {
    if (replaced.recording) return;
    replaced.recording = true;
    cell record = block_of({});
    *replaced_record() = record;
}

inline void put_back_replacements() {
    if (!replaced.recording) return;
    replaced.recording = false;
    cell record = *replaced_record();
    for (uint32_t i = 0; i + 1 < uint32_t(block::zs_length(&record)); i += 2) {
        cell w = *block::zs_abs_at(&record, i);
        *word::value_cell(&w) = *block::zs_abs_at(&record, i + 1);
    }
    *replaced_record() = NONE_CELL;
    for (size_t i = replaced.slots.size(); i-- > 0;)
        natives::nt.table[replaced.slots[i].first] = replaced.slots[i].second;
    replaced.slots.clear();
}

inline void set_global(const char* name, const cell& value) {
    cell v = value;
    cell w = word_of(name);
    keep_replaced(name);
    *word::value_cell(&w) = v;
}
inline cell global_value(const char* name) {
    cell w = word_of(name);
    return *word::value_cell(&w);
}

// A natives-table entry a test installs, put back with the words.
inline void set_native_slot(uint32_t slot, natives::entry_fn fn) {
    if (replaced.recording) replaced.slots.emplace_back(slot, natives::nt.table[slot]);
    natives::nt.table[slot] = fn;
}

// Keeps the global words that the code's top-level set-words assign.
inline void keep_set_words(const cell& code) {
    for (int32_t i = 0; i < block::zs_length(&code); i++) {
        const cell* c = block::zs_abs_at(&code, uint32_t(series_head(&code) + i));
        if (type_of(c) == TYPE_SET_WORD) keep_replaced(symbol::c_text(word_symbol(c)));
    }
}

// Tests that replace global words and table entries, put back after each.
class replacing_test : public eval_test {
protected:
    void SetUp() override {
        eval_test::SetUp();
        begin_replacements();
    }
    void TearDown() override {
        put_back_replacements();
        eval_test::TearDown();
    }
};

// native! and action!: the table index, the spec, and a more block holding
// a copy of the spec's context cell and the argument-spec cache.
inline cell callable(uint32_t type, uint32_t index, const cell& spec) {
    cell value = *native::push(type, &spec, index);
    stack::pop(1);
    return value;
}
inline cell action_of(uint32_t number, const cell& spec) { return callable(TYPE_ACTION, number, spec); }
inline cell native_of(uint32_t index, const cell& spec) { return callable(TYPE_NATIVE, index, spec); }
inline cell op_of(const cell& source) {
    cell op = source;
    op.header = TYPE_OP | (type_of(&source) << 16);
    return op;
}

// function!: its stack context from the spec, a more block of five cells
// with the body bound to the context.
inline cell function_of(const cell& spec, const cell& body) {
    cell s = spec;
    node ctx = _context::make_from_spec(&s, true, false, _context::KIND_FUNCTION);
    cell b = *block::clone(&body, true, true);
    _context::bind_block(&b, ctx, false);
    cell more = block_of({b, UNSET_CELL, UNSET_CELL, UNSET_CELL, UNSET_CELL});
    cell fn{TYPE_FUNCTION, ctx, series_node(&spec), series_node(&more)};
    *_context::owner_cell(ctx) = fn;
    return fn;
}

// The values of a source text, as a block.
inline cell load_source(const char* source) {
    cell b{TYPE_UNSET, 0, 0, 0};
    lexer::scan(&b, reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    return b;
}

// The argument block written as source text ("[value /part limit]").
inline cell spec_block(const char* text) {
    cell outer = load_source(text);
    return *block::zs_abs_at(&outer, 0);
}

// Evaluates the code at statement level in a frame of its own and answers
// the molded result.
inline std::string eval_molded(const cell& code) {
    cell c = code;
    stack::mark_native(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    uint32_t exit = interpreter::eval_block(&c, true);
    std::string text = exit ? "pending" : molded(*stack::arguments());
    reset_stacks();
    return text;
}

// The same for results that have no mold yet: their datatype, the value in
// last_result.
inline cell last_result;
inline uint32_t eval_typed(const cell& code) {
    cell c = code;
    stack::mark_native(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    uint32_t exit = interpreter::eval_block(&c, true);
    last_result = *stack::arguments();
    reset_stacks();
    return exit ? 0 : type_of(&last_result);
}

// The word! values that name the runtime's basic operators, with the
// datatype words set.
// They are set again on every call: other tests may have changed them.
inline void define_basics() {
    // series! names the typeset of the language, not the datatype the
    // series types share.
    for (uint32_t t = 1; t <= datatype::highest_type; t++)
        if (datatype::registry[t].name && t != TYPE_SERIES)
            set_global(datatype::registry[t].name, type_of_name(t));
    cell any_type;
    typeset_bits::any_value(&any_type);
    typeset_add(&any_type, TYPE_UNSET);
    set_global("any-type!", any_type);
    cell two = block_of({word_of("value1"), word_of("value2")});
    cell one = block_of({word_of("number")});
    set_global("add", action_of(ACT_ADD, two));
    set_global("subtract", action_of(ACT_SUBTRACT, two));
    set_global("multiply", action_of(ACT_MULTIPLY, two));
    set_global("negate", action_of(ACT_NEGATE, one));
    set_global("+", op_of(global_value("add")));
    set_global("-", op_of(global_value("subtract")));
    set_global("*", op_of(global_value("multiply")));
    cell append_spec = block_of({word_of("series"), word_of("value"), refinement_of("part"),
                                 word_of("length"), refinement_of("only"), refinement_of("dup"),
                                 word_of("count")});
    set_global("append", action_of(ACT_APPEND, append_spec));
    set_global("pick", action_of(ACT_PICK, block_of({word_of("series"), word_of("index")})));
    set_global("length?", action_of(ACT_LENGTH_Q, block_of({word_of("series")})));
    set_global("copy", action_of(ACT_COPY, block_of({word_of("value"), refinement_of("part"),
                                                     word_of("length"), refinement_of("deep"),
                                                     refinement_of("types"), word_of("kind")})));
    cell sort_spec = block_of({word_of("series"), refinement_of("case"), refinement_of("skip"),
                               word_of("size"), refinement_of("compare"), word_of("comparator"),
                               refinement_of("part"), word_of("length"), refinement_of("all"),
                               refinement_of("reverse"), refinement_of("stable")});
    set_global("sort", action_of(ACT_SORT, sort_spec));
    set_global(">", op_of(native_of(natives::INDEX_EQUAL_Q + 4,
                                    block_of({word_of("value1"), word_of("value2")}))));
}

}  // namespace zef::test_support
