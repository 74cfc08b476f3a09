// What the interpreter needs of words and contexts, with the common case
// inline: a bound word's value cell is its context's values block cell (or
// the running frame's cell for a stack context) at the word's index. Every
// other case goes to the context code (runtime/core/names/context.h), which raises
// the errors.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"
#include "runtime/core/names/context.h"
#include "runtime/core/stack.h"

namespace zef::binding {

inline cell* context_cell(node ctx) { return _context::context_cell(ctx); }
inline bool stack_context_q(const cell* cc) { return (cc->header & _context::FLAG_STACK) != 0; }

// The first value cell of a context, null when it has none (a function
// context outside a call).
inline cell* values_of(const cell* cc) {
    uint32_t values = context_values(cc);
    if (!values) return nullptr;
    return stack_context_q(cc) ? stack::values_at(values) : memory::buffer(values)->cells();
}

inline cell* value_cell(const cell* word) {
    int32_t i = word_index(word);
    if (word_context(word) && i >= 0) [[likely]] {
        if (cell* v = values_of(context_cell(word_context(word)))) [[likely]] return v + i;
    }
    return _context::get_value(word, word_context(word));
}

// The value of a word that may hold an operator: null unless the word is
// bound to a context whose values are present.
inline const cell* operator_value(const cell* word) {
    int32_t i = word_index(word);
    if (!word_context(word) || i < 0) return nullptr;
    cell* v = values_of(context_cell(word_context(word)));
    return v ? v + i : nullptr;
}

}  // namespace zef::binding
