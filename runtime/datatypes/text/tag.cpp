// tag!: text shown between angle brackets, nothing escaped; every other
// action is string!'s.
#include "runtime/base/fire.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/datatypes/text/text_types.h"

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
    datatype::register_type(TYPE_TAG, TYPE_STRING, "tag!", {
        .random = nullptr,
        .form = form,
        .mold = mold,
        .sort = nullptr,
        .trim = nullptr,
    });
}

}  // namespace zef::tag
