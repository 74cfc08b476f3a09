// Word values: a symbol and a binding, so that the runtime reaches a
// word's value slot without a search. The cell of word!, set-word!,
// lit-word!, get-word!, refinement! and issue! (types 15 to 20): word 1
// the node of the context it is bound to (0 unbound), word 2 the symbol
// id, word 3 the 0-based index in that context, or -1 when not looked up
// yet (or for `self` bound to an object).
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/core/names/context.h"

namespace zef::word {

inline bool any_word_type_q(uint32_t t) { return t >= TYPE_WORD && t <= TYPE_ISSUE; }

// ---- making ----

cell* make_global(uint32_t symbol, cell* destination);
cell* make_in(uint32_t symbol, cell* block);
// A word of any word type for the symbol, bound to the context (0: none)
// and looked up on first use, appended to the block.
cell* append_typed(cell* block, uint32_t type, node context, uint32_t symbol);
cell* load_in(const char* name, cell* block);
// The global word of the name, or for a case variant a copy carrying its
// own symbol; during start-up a copy kept in the root block.
cell* load(const char* name);
cell* keep(const cell* c);

// ---- reading and writing ----

inline cell* value_cell(const cell* w) { return _context::get_value(w, word_context(w)); }
// Pushes a copy of the value; unset! raises script/no-value.
cell* get(const cell* w);
void set(cell* w, const cell* value);
cell* set_from_stack();
// Pushes a string! sharing the symbol's cached text: copy before changing.
cell* to_string(const cell* w);
bool any_type_q(const cell* w);

// ---- the word! actions, shared by the variants ----

cell* make(cell* proto, cell* spec, int type);
int32_t form(cell* value, cell* buffer, cell* arg, int32_t part);
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent);
int compare(cell* value1, cell* value2, int op);
cell* index_q();

// The scanner that stands in for the lexer's until the lexer starts
// (text_scan::hooks.scan_one): it recognises only the word-shaped tokens.
bool scan_stand_in(const uint8_t* utf8, uint32_t length, cell* out);

void register_type();

}  // namespace zef::word
