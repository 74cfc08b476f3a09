/*
 * Builds issue! values as words with another type in the header: the name is interned as a symbol,
 * and molding and most of comparison are left to the word code. New issues are bound to the global
 * context, while those converted from another word type keep their binding.
 */
#include "runtime/base/init.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/word_variants.h"

namespace zef::issue {

namespace {

int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    // The shared word molding writes "#" in front of the name.
    return word_variant::mold_with(value, buffer, arg, part, '#', 0);
}

// An issue made from text is bound to the global context and looked up
// on first use.
cell issue_of_symbol(uint32_t symbol) {
    return cell{TYPE_ISSUE, _context::ctx.global, symbol, uint32_t(-1)};
}

}  // namespace

cell* make_in(const char* text, cell* block) {
    return word::append_typed(block, TYPE_ISSUE, _context::ctx.global, symbol::make(text));
}

cell* load(const char* text) {
    // During start-up the issue is added to the root block; afterwards it goes into a new stack
    // cell, so the place of the result depends on the phase.
    if (runtime::rt.start_up) return make_in(text, &root_cell);
    cell* c = stack::push_star();
    return set_from_text(c, text);
}

cell* set_from_text(cell* c, const char* text) {
    *c = issue_of_symbol(symbol::make(text));
    return c;
}

// make issue! and to issue!: words keep their symbol and binding; texts
// and characters are interned whole; the rest goes the word! way.
cell* make(cell* proto, cell* spec, int type) {
    cell result;
    switch (type_of(spec)) {
        case TYPE_WORD: case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD:
        case TYPE_REFINEMENT: case TYPE_ISSUE:
            result = *spec;
            // Changing the header alone leaves symbol, context and index as they were.
            result.header = TYPE_ISSUE;
            break;
        case TYPE_STRING:
            result = issue_of_symbol(symbol::make_from_string(spec));
            break;
        case TYPE_CHAR: {
            cell text;
            string::make_at(&text, 1);
            string::append_char(&text, char_value(spec));
            result = issue_of_symbol(symbol::make_from_string(&text));
            break;
        }
        default:
            // Handles the remaining types, errors included.
            return word::make(proto, spec, type);
    }
    return stack::set_last(&result);
}

int compare(cell* value1, cell* value2, int op) {
    // An issue and a word with the same name are therefore not comparable.
    if (type_of(value2) != TYPE_ISSUE) return COMPARE_NOT_COMPARABLE;
    return word::compare(value1, value2, op);
}

void register_type() {
    datatype::register_type(TYPE_ISSUE, TYPE_WORD, "issue!", {
        .make = make,
        .to = make,
        .mold = mold,
        .compare = compare,
        .index_q = nullptr,
    });
}

}  // namespace zef::issue
