#include <cstring>

#include "runtime/base/series.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"

namespace zef::unset {

cell* box() { return copy_cell(unset_value, stack::arguments()); }
cell* push() { return stack::push(unset_value); }

namespace {

cell* make(cell*, cell*, int) { return push(); }

int32_t form(cell*, cell*, cell*, int32_t part) { return part; }

int32_t mold(cell*, cell* buffer, bool, bool all, bool, cell*, int32_t part, int32_t) {
    const char* text = all ? "#(unset)" : "unset";
    string::append_text(buffer, text);
    return part - int32_t(std::strlen(text));
}

}  // namespace

int compare_empty(cell* value, cell* other, int op) {
    if (type_of(other) != type_of(value)) return COMPARE_NOT_COMPARABLE;
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SAME:
        case COMP_FIND_KEY: case COMP_SORT: case COMP_CASE_SORT:
            return 0;
        default:
            return COMPARE_NOT_COMPARABLE;
    }
}

void register_type() {
    datatype::register_type(TYPE_UNSET, 0, "unset!", {
        .make = make,
        .to = make,
        .form = form,
        .mold = mold,
        .compare = compare_empty,
    });
}

}  // namespace zef::unset
