#include "runtime/datatypes/triple.h"

#include "runtime/datatype.h"
#include "runtime/datatypes/integer.h"

namespace zef::triple {

namespace {

int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    part = numbers::append_ascii(buffer, "make triple! [", part);
    const uint32_t words[3] = {value->data1, value->data2, value->data3};
    for (int i = 0; i < 3; i++) {
        if (i > 0) part = numbers::append_ascii(buffer, " ", part);
        part = numbers::append_ascii(buffer, integer::to_text(int32_t(words[i])), part);
    }
    return numbers::append_ascii(buffer, "]", part);
}

int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_TRIPLE, 0, "triple!", {
        nullptr,        // make
        nullptr,        // random
        nullptr,        // reflect
        nullptr,        // to
        form,           // form
        mold,           // mold
        nullptr,        // eval-path
        nullptr,        // set-path
        nullptr,        // compare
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

}  // namespace zef::triple
