#include <cstring>

#include "runtime/datatype.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/string.h"
#include "runtime/eval/stack.h"
#include "runtime/series.h"

namespace zef::none {

cell* box() { return copy_cell(none_value, stack::arguments()); }
cell* push() { return stack::push(none_value); }

namespace {

cell* make(cell*, cell*, int) { return push(); }

int32_t form(cell*, cell* buffer, cell*, int32_t part) {
    string::append_text(buffer, "none");
    return part - 4;
}

int32_t mold(cell*, cell* buffer, bool, bool all, bool, cell*, int32_t part, int32_t) {
    const char* text = all ? "#(none)" : "none";
    string::append_text(buffer, text);
    return part - int32_t(std::strlen(text));
}

// A missing series answers like an empty one: every search and removal
// finds nothing.
cell* answer_none(cell*) { return box(); }
cell* find(cell*, cell*, const search_options&) { return box(); }
cell* select(cell*, cell*, const search_options&) { return box(); }
cell* remove(cell*, cell*, cell*) { return box(); }
cell* take(cell*, cell*, bool, bool) { return box(); }
int32_t length(cell*) { return -1; }

}  // namespace

void register_type() {
    datatype::register_type(TYPE_NONE, 0, "none!", {
        make,           // make
        nullptr,        // random
        nullptr,        // reflect
        make,           // to
        form,           // form
        mold,           // mold
        nullptr,        // eval-path
        nullptr,        // set-path
        unset::compare_empty,// compare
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
        answer_none,    // clear
        nullptr,        // copy
        find,           // find
        nullptr,        // head
        nullptr,        // head?
        nullptr,        // index?
        nullptr,        // insert
        length,         // length?
        nullptr,        // move
        nullptr,        // next
        nullptr,        // pick
        nullptr,        // poke
        nullptr,        // put
        remove,         // remove
        nullptr,        // reverse
        select,         // select
        nullptr,        // sort
        nullptr,        // skip
        nullptr,        // swap
        nullptr,        // tail
        nullptr,        // tail?
        take,           // take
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

}  // namespace zef::none
