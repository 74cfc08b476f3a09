#include "runtime/datatypes/word_variants.h"

#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/base/init.h"
#include "runtime/core/stack.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"

namespace zef::word_variant {

cell* load_in(cell* block, const char* text, uint32_t type) {
    cell* w = word::load_in(text, block);
    cell_ops::set_type(w, type);
    return w;
}

cell* push(const cell* word, uint32_t type) {
    cell* w = stack::push(word);
    cell_ops::set_type(w, type);
    return w;
}

cell* push_word_at(node context, int32_t n, uint32_t type) {
    return push(_context::word_at(context, n), type);
}

cell* set() {
    cell value = *stack::arg(1);
    word::set(stack::arg(0), &value);
    return stack::set_last(&value);
}

cell* get() {
    cell value = *word::value_cell(stack::arg(0));
    return stack::set_last(&value);
}

int32_t mold_with(cell* value, cell* buffer, cell* arg, int32_t part, char prefix, char suffix) {
    if (prefix) string::append_char(buffer, uint32_t(prefix));
    part = word::form(value, buffer, arg, part - 1);
    if (suffix) string::append_char(buffer, uint32_t(suffix));
    return part;
}

namespace {

// lit-word!, set-word!, get-word! and refinement! differ from word! only
// in their notation, which the value's own type gives.
int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    switch (type_of(value)) {
        case TYPE_LIT_WORD: return mold_with(value, buffer, arg, part, '\'', 0);
        case TYPE_SET_WORD: return mold_with(value, buffer, arg, part, 0, ':');
        case TYPE_GET_WORD: return mold_with(value, buffer, arg, part, ':', 0);
        default: return mold_with(value, buffer, arg, part, '/', 0);
    }
}

// Every other entry is word!'s; refinement! does without index?.
void register_variant(uint32_t type, const char* name) {
    datatype::action_row row{.mold = mold};
    if (type == TYPE_REFINEMENT) row.index_q = nullptr;
    datatype::register_type(type, TYPE_WORD, name, row);
}

}  // namespace

}  // namespace zef::word_variant

namespace zef::lit_word {
void register_type() { word_variant::register_variant(TYPE_LIT_WORD, "lit-word!"); }
}  // namespace zef::lit_word

namespace zef::set_word {
void register_type() { word_variant::register_variant(TYPE_SET_WORD, "set-word!"); }
}  // namespace zef::set_word

namespace zef::get_word {
void register_type() { word_variant::register_variant(TYPE_GET_WORD, "get-word!"); }
}  // namespace zef::get_word

namespace zef::refinement {

cell* make(const char* text) {
    return word::append_typed(&root_cell, TYPE_REFINEMENT, 0, symbol::make(text));
}

void register_type() { word_variant::register_variant(TYPE_REFINEMENT, "refinement!"); }
}  // namespace zef::refinement
