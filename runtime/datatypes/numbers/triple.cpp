/*
 * Writes a triple! as make triple! [1 2 3] and registers that text for both form and mold. Each
 * append answers the part budget left, which is passed on to the next.
 */
#include "runtime/datatypes/numbers/triple.h"

#include "runtime/core/datatype.h"
#include "runtime/datatypes/numbers/integer.h"

namespace zef::triple {

namespace {

int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    part = numbers::append_ascii(buffer, "make triple! [", part);
    const uint32_t words[3] = {value->data1, value->data2, value->data3};
    for (int i = 0; i < 3; i++) {
        if (i > 0) part = numbers::append_ascii(buffer, " ", part);
        // The payload words are unsigned; the cast restores negative numbers, so 0xFFFFFFFF prints
        // as -1.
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
        .form = form,
        .mold = mold,
    });
}

}  // namespace zef::triple
