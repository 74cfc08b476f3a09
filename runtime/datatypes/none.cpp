/*
 * Gives none! its actions: making one ignores its arguments, and searches, removals and clear
 * answer none again instead of raising an error. Results leave by two ways: box overwrites the
 * first argument slot of the running action, while push takes a new stack slot. The slots not
 * named at registration stay null.
 */
#include <cstring>

#include "runtime/base/series.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"

namespace zef::none {

cell* box() { return copy_cell(none_value, stack::arguments()); }
cell* push() { return stack::push(none_value); }

namespace {

cell* make(cell*, cell*, int) { return push(); }

int32_t form(cell*, cell* buffer, cell*, int32_t part) {
    string::append_text(buffer, "none");
    // The 4 is the length of "none" and must change with the text.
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
// The answer is a plain integer, so -1 keeps none apart from an empty series, whose length is 0.
int32_t length(cell*) { return -1; }

}  // namespace

void register_type() {
    datatype::register_type(TYPE_NONE, 0, "none!", {
        .make = make,
        .to = make,
        .form = form,
        .mold = mold,
        .compare = unset::compare_empty,
        .clear = answer_none,
        .find = find,
        .length_q = length,
        .remove = remove,
        .select = select,
        .take = take,
    });
}

}  // namespace zef::none
