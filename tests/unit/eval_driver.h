// A driver for interpreter tests while the lexer and the function makers
// are not there: builds code blocks from cells, binds words to the global
// context, and makes action!, native!, op! and function! values the way
// their makers lay them out.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>

#include "runtime/block.h"
#include "runtime/context.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/native.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/lexer.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/typeset_bits.h"
#include "runtime/symbol.h"
#include "runtime/word.h"
#include "tests/unit/eval_fixture.h"
#include "tests/unit/mold_helpers.h"

namespace zef::test_support {

inline cell word_of(const char* name, uint32_t type = TYPE_WORD) {
    cell w = *_context::add_global(symbol::make(name));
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

inline void set_global(const char* name, const cell& value) {
    cell w = word_of(name);
    *word::value_cell(&w) = value;
}
inline cell global_value(const char* name) {
    cell w = word_of(name);
    return *word::value_cell(&w);
}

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
    lexer::scan(&b, reinterpret_cast<const uint8_t*>(source), std::strlen(source), false, true,
                true, false, nullptr, nullptr, nullptr, nullptr);
    return b;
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
    for (uint32_t t = 1; t <= datatype::highest_type; t++)
        if (datatype::registry[t].name) set_global(datatype::registry[t].name, type_of_name(t));
    cell any_type;
    typeset_bits::any_value(&any_type);
    typeset_bits::add(&any_type, TYPE_UNSET);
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
