#include "runtime/datatypes/percent.h"

#include "runtime/datatype.h"
#include "runtime/datatypes/float_text.h"
#include "runtime/datatypes/integer.h"
#include "runtime/eval/stack.h"
#include "runtime/series.h"

namespace zef::percent {

using datatype::INHERIT;

namespace {

int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    return numbers::append_ascii(buffer, float_::format(get(value) * 100.0, float_::FORMAT_PERCENT),
                                 part);
}

int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

}  // namespace

cell* set(cell* c, double d) {
    *c = cell{TYPE_PERCENT, 0, 0, 0};
    cell_ops::set_double(c, d);
    return c;
}

void register_type() {
    datatype::register_type(TYPE_PERCENT, TYPE_FLOAT, "percent!", {
        INHERIT,        // make
        INHERIT,        // random
        nullptr,        // reflect
        INHERIT,        // to
        form,           // form
        mold,           // mold
        nullptr,        // eval-path
        nullptr,        // set-path
        INHERIT,        // compare
        INHERIT,        // absolute
        INHERIT,        // add
        INHERIT,        // divide
        INHERIT,        // multiply
        INHERIT,        // negate
        INHERIT,        // power
        INHERIT,        // remainder
        INHERIT,        // round
        INHERIT,        // subtract
        INHERIT,        // even?
        INHERIT,        // odd?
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

}  // namespace zef::percent
