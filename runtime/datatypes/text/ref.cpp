// ref!: text shown after an at sign; every other action is string!'s, and
// it cannot be appended to, put into or reached into by a path.
#include "runtime/base/fire.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/datatypes/text/text_types.h"

namespace zef::ref {

namespace {

int32_t mold(cell* r, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    string::append_char(buffer, '@');
    return string::form(r, buffer, arg, part - 1);
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_REF, TYPE_STRING, "ref!", {
        .random = nullptr,
        .mold = mold,
        .eval_path = nullptr,
        .append = nullptr,
        .sort = nullptr,
        .trim = nullptr,
    });
}

}  // namespace zef::ref
