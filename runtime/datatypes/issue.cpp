#include "runtime/block.h"
#include "runtime/context.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word_variants.h"
#include "runtime/eval/stack.h"
#include "runtime/init.h"
#include "runtime/symbol.h"
#include "runtime/word.h"

namespace zef::issue {

namespace {

int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    return word_variant::mold_with(value, buffer, arg, part, '#', 0);
}

// An issue made from text is bound to the global context and looked up
// on first use.
cell issue_of_symbol(uint32_t symbol) {
    return cell{TYPE_ISSUE, _context::ctx.global, symbol, uint32_t(-1)};
}

}  // namespace

cell* make_in(const char* text, cell* block) {
    cell i = issue_of_symbol(symbol::make(text));
    return block::append_copy(block, &i);
}

cell* load(const char* text) {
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
            result.header = TYPE_ISSUE;
            break;
        case TYPE_STRING:
            result = issue_of_symbol(symbol::make_from_string(spec));
            break;
        case TYPE_CHAR: {
            cell text;
            string::make_at(&text, 1);
            string::append_char(&text, spec->data2);
            result = issue_of_symbol(symbol::make_from_string(&text));
            break;
        }
        default:
            return word::make(proto, spec, type);
    }
    return stack::set_last(&result);
}

int compare(cell* value1, cell* value2, int op) {
    if (type_of(value2) != TYPE_ISSUE) return COMPARE_NOT_COMPARABLE;
    return word::compare(value1, value2, op);
}

void register_type() {
    datatype::register_type(TYPE_ISSUE, TYPE_WORD, "issue!", {
        make,           // make
        nullptr,        // random
        nullptr,        // reflect
        make,           // to
        datatype::INHERIT,        // form
        mold,           // mold
        nullptr,        // eval-path
        nullptr,        // set-path
        compare,        // compare
        nullptr,        // absolute
        nullptr,        // add
        nullptr,        // divide
        nullptr,        // multiply
        nullptr,        // negate
        nullptr,        // power
        nullptr,        // remainder
        nullptr,        // round
        nullptr,        // subtract
        nullptr,        // even?
        nullptr,        // odd?
        nullptr,        // and~
        nullptr,        // complement
        nullptr,        // or~
        nullptr,        // xor~
        nullptr,        // append
        nullptr,        // at
        nullptr,        // back
        nullptr,        // change
        nullptr,        // clear
        nullptr,        // copy
        nullptr,        // find
        nullptr,        // head
        nullptr,        // head?
        nullptr,        // index?
        nullptr,        // insert
        nullptr,        // length?
        nullptr,        // move
        nullptr,        // next
        nullptr,        // pick
        nullptr,        // poke
        nullptr,        // put
        nullptr,        // remove
        nullptr,        // reverse
        nullptr,        // select
        nullptr,        // sort
        nullptr,        // skip
        nullptr,        // swap
        nullptr,        // tail
        nullptr,        // tail?
        nullptr,        // take
        nullptr,        // trim
        nullptr,        // create
        nullptr,        // close
        nullptr,        // delete
        nullptr,        // modify
        nullptr,        // open
        nullptr,        // open?
        nullptr,        // query
        nullptr,        // read
        nullptr,        // rename
        nullptr,        // update
        nullptr,        // write
    });
}

}  // namespace zef::issue
