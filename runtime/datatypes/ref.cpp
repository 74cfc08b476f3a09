// ref!: text shown after an at sign; every other action is string!'s, and
// it cannot be appended to, put into or reached into by a path.
#include "runtime/datatype.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/text_types.h"
#include "runtime/eval/stack.h"
#include "runtime/fire.h"

namespace zef::ref {

namespace {

int32_t mold(cell* r, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    string::append_char(buffer, '@');
    return string::form(r, buffer, arg, part - 1);
}

}  // namespace

void register_type() {
    using datatype::INHERIT;
    datatype::register_type(TYPE_REF, TYPE_STRING, "ref!", {
        INHERIT,        // make
        nullptr,        // random
        INHERIT,        // reflect
        INHERIT,        // to
        INHERIT,        // form
        mold,           // mold
        nullptr,        // eval-path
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
        nullptr,        // append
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
        nullptr,        // put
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

}  // namespace zef::ref
