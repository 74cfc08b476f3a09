// tag!: text shown between angle brackets, nothing escaped; every other
// action is string!'s.
#include "runtime/datatype.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/text_types.h"
#include "runtime/eval/stack.h"
#include "runtime/fire.h"

namespace zef::tag {

namespace {

// form and mold alike: "<", the text as string! forms it, ">".
int32_t form(cell* t, cell* buffer, cell* arg, int32_t part) {
    string::append_char(buffer, '<');
    int32_t left = string::form(t, buffer, arg, part - 1);
    string::append_char(buffer, '>');
    return left - 1;
}

int32_t mold(cell* t, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    return form(t, buffer, arg, part);
}

}  // namespace

void register_type() {
    using datatype::INHERIT;
    datatype::register_type(TYPE_TAG, TYPE_STRING, "tag!", {
        INHERIT,        // make
        nullptr,        // random
        INHERIT,        // reflect
        INHERIT,        // to
        form,           // form
        mold,           // mold
        INHERIT,        // eval-path
        nullptr,        // set-path
        INHERIT,        // compare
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
        INHERIT,        // append
        INHERIT,        // at
        INHERIT,        // back
        INHERIT,        // change
        INHERIT,        // clear
        INHERIT,        // copy
        INHERIT,        // find
        INHERIT,        // head
        INHERIT,        // head?
        INHERIT,        // index?
        INHERIT,        // insert
        INHERIT,        // length?
        INHERIT,        // move
        INHERIT,        // next
        INHERIT,        // pick
        INHERIT,        // poke
        INHERIT,        // put
        INHERIT,        // remove
        INHERIT,        // reverse
        INHERIT,        // select
        nullptr,        // sort
        INHERIT,        // skip
        INHERIT,        // swap
        INHERIT,        // tail
        INHERIT,        // tail?
        INHERIT,        // take
        nullptr,        // trim
        nullptr,        // create
        nullptr,        // close
        nullptr,        // delete
        INHERIT,        // modify
        nullptr,        // open
        nullptr,        // open?
        nullptr,        // query
        nullptr,        // read
        nullptr,        // rename
        nullptr,        // update
        nullptr,        // write
    });
}

}  // namespace zef::tag
