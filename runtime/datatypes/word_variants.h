// The word variants lit-word! ('name), set-word! (name:), get-word!
// (:name), refinement! (/name) and issue! (#name): the word value with
// another type id, which tells the interpreter what to do with it. They
// take word!'s actions except their molded notation (and issue!'s make,
// to and compare); the operations here build and move such values for
// compiled code and start-up.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::word_variant {

// The operations every variant shares, for the given type.
cell* load_in(cell* block, const char* text, uint32_t type);
cell* push(const cell* word, uint32_t type);
cell* push_word_at(node context, int32_t n, uint32_t type);
// Frame: cell 0 the word, cell 1 the value, which becomes the result.
cell* set();
// Frame: cell 0 the word; its value becomes the result.
cell* get();
// The name between a prefix and a suffix, each taking one off the budget.
int32_t mold_with(cell* value, cell* buffer, cell* arg, int32_t part, char prefix, char suffix);

}  // namespace zef::word_variant

#define ZEF_WORD_VARIANT_API(name, type)                                                          \
    namespace zef::name {                                                                         \
    inline cell* load_in(cell* block, const char* text) { return word_variant::load_in(block, text, type); } \
    inline cell* push(const cell* word) { return word_variant::push(word, type); }               \
    inline cell* push_word_at(node context, int32_t n) { return word_variant::push_word_at(context, n, type); } \
    inline cell* set() { return word_variant::set(); }                                            \
    inline cell* get() { return word_variant::get(); }                                            \
    void register_type();                                                                         \
    }

ZEF_WORD_VARIANT_API(lit_word, TYPE_LIT_WORD)
ZEF_WORD_VARIANT_API(set_word, TYPE_SET_WORD)
ZEF_WORD_VARIANT_API(get_word, TYPE_GET_WORD)
ZEF_WORD_VARIANT_API(refinement, TYPE_REFINEMENT)
#undef ZEF_WORD_VARIANT_API

namespace zef::refinement {
// A new unbound refinement in the root block for the exact text.
cell* make(const char* text);
}  // namespace zef::refinement

namespace zef::issue {
cell* make_in(const char* text, cell* block);
// During start-up an issue kept in the root block; afterwards a pushed one.
cell* load(const char* text);
cell* set_from_text(cell* c, const char* text);
cell* make(cell* proto, cell* spec, int type);
int compare(cell* value1, cell* value2, int op);
void register_type();
}  // namespace zef::issue
