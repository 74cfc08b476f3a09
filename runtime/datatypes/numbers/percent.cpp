/*
 * Supplies the text form and the constructor of percent!, registered with float! as its parent
 * type.
 */
#include "runtime/datatypes/numbers/percent.h"

#include "runtime/base/series.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/datatypes/numbers/integer.h"

namespace zef::percent {

namespace {

int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    // The stored fraction is scaled only for display, so 0.5 is formatted from 50.0.
    return numbers::append_ascii(buffer, float_::format(get(value) * 100.0, float_::FORMAT_PERCENT),
                                 part);
}

int32_t mold(cell* value, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

}  // namespace

// Takes the fraction, not the percentage, and replaces the whole cell, header flags included.
cell* set(cell* c, double d) {
    *c = cell{TYPE_PERCENT, 0, 0, 0};
    cell_ops::set_double(c, d);
    return c;
}

void register_type() {
    datatype::register_type(TYPE_PERCENT, TYPE_FLOAT, "percent!", {
        .form = form,
        .mold = mold,
    });
}

}  // namespace zef::percent
