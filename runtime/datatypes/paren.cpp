#include "runtime/block.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/path.h"
#include "runtime/datatypes/string.h"

namespace zef::paren {

// Unlike block!, no cycle marker: a paren that contains itself nests until
// the mold cycle stack is full and internal/too-deep is raised.
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent) {
    if (!only) {
        string::append_char(buffer, '(');
        part--;
    }
    part = block::mold_cells(value, buffer, only, all, flat, arg, part, indent);
    if (!only) {
        string::append_char(buffer, ')');
        part--;
    }
    return part;
}

void register_type() {
    datatype::register_type(TYPE_PAREN, TYPE_BLOCK, "paren!", {
        datatype::INHERIT,        // make
        datatype::INHERIT,        // random
        datatype::INHERIT,        // reflect
        datatype::INHERIT,        // to
        datatype::INHERIT,        // form
        mold,    // mold
        datatype::INHERIT,        // eval-path
        datatype::INHERIT,        // set-path
        datatype::INHERIT,        // compare
        datatype::INHERIT,        // absolute
        datatype::INHERIT,        // add
        datatype::INHERIT,        // divide
        datatype::INHERIT,        // multiply
        datatype::INHERIT,        // negate
        datatype::INHERIT,        // power
        datatype::INHERIT,        // remainder
        datatype::INHERIT,        // round
        datatype::INHERIT,        // subtract
        datatype::INHERIT,        // even?
        datatype::INHERIT,        // odd?
        datatype::INHERIT,        // and~
        datatype::INHERIT,        // complement
        datatype::INHERIT,        // or~
        datatype::INHERIT,        // xor~
        datatype::INHERIT,        // append
        datatype::INHERIT,        // at
        datatype::INHERIT,        // back
        datatype::INHERIT,        // change
        datatype::INHERIT,        // clear
        datatype::INHERIT,        // copy
        datatype::INHERIT,        // find
        datatype::INHERIT,        // head
        datatype::INHERIT,        // head?
        datatype::INHERIT,        // index?
        datatype::INHERIT,        // insert
        datatype::INHERIT,        // length?
        datatype::INHERIT,        // move
        datatype::INHERIT,        // next
        datatype::INHERIT,        // pick
        datatype::INHERIT,        // poke
        datatype::INHERIT,        // put
        datatype::INHERIT,        // remove
        datatype::INHERIT,        // reverse
        datatype::INHERIT,        // select
        datatype::INHERIT,        // sort
        datatype::INHERIT,        // skip
        datatype::INHERIT,        // swap
        datatype::INHERIT,        // tail
        datatype::INHERIT,        // tail?
        datatype::INHERIT,        // take
        datatype::INHERIT,        // trim
        datatype::INHERIT,        // create
        datatype::INHERIT,        // close
        datatype::INHERIT,        // delete
        datatype::INHERIT,        // modify
        datatype::INHERIT,        // open
        datatype::INHERIT,        // open?
        datatype::INHERIT,        // query
        datatype::INHERIT,        // read
        datatype::INHERIT,        // rename
        datatype::INHERIT,        // update
        datatype::INHERIT,        // write
    });
}

}  // namespace zef::paren
