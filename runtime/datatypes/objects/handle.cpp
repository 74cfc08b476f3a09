/*
 * Builds handle! cells, gives them their text forms and order, and enters these functions in the
 * datatype table. Every constructor goes through make_at, which alone fixes the cell layout, and
 * molding reuses form for the digits while passing the remaining part budget along.
 */
#include "runtime/datatypes/objects/handle.h"

#include <cstdio>
#include <cstring>

#include "runtime/base/actions.h"
#include "runtime/base/series.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/text/string.h"

namespace zef::handle {

namespace {

// Indexed by the kind enum in handle.h, so both must keep the same order.
constexpr const char* KIND_NAMES[] = {"null", "fd", "monitor", "window", "font", "rich-text"};
constexpr uint32_t KIND_COUNT = sizeof KIND_NAMES / sizeof KIND_NAMES[0];

// Appends the whole text even when the budget is spent; the result may then be negative.
int32_t append(cell* buffer, const char* text, int32_t part) {
    string::append_text(buffer, text);
    return part - int32_t(std::strlen(text));
}

// Eight hexadecimal digits, two's complement for negative values.
int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    // Room for eight digits, the h and the terminator: 26 gives 0000001Ah, -1 gives FFFFFFFFh.
    char text[16];
    std::snprintf(text, sizeof text, "%08Xh", unsigned(handle_value(value)));
    return append(buffer, text, part);
}

int32_t mold(cell* value, cell* buffer, bool, bool all, bool, cell* arg, int32_t part, int32_t) {
    if (!all) return append(buffer, "handle!", part);
    part = append(buffer, "#[handle! ", part);
    part = form(value, buffer, arg, part);
    uint32_t k = handle_kind(value);
    // A descriptor 3 molds as #[handle! 00000003h fd]; a null or unknown kind leaves the name out.
    if (k > NULL_KIND && k < KIND_COUNT) {
        part = append(buffer, " ", part);
        part = append(buffer, KIND_NAMES[k], part);
    }
    return append(buffer, "]", part);
}

// Handles order by value alone; the kind takes no part, even in equality.
int compare(cell* value, cell* other, int) {
    if (type_of(other) != TYPE_HANDLE) return COMPARE_NOT_COMPARABLE;
    int32_t a = handle_value(value), b = handle_value(other);
    // Compared, not subtracted, since a difference of two int32_t values can overflow.
    return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

cell* make_at(cell* c, int32_t value, uint32_t kind) {
    *c = cell{TYPE_HANDLE, kind, uint32_t(value), 0xFFFFFFFFu};
    return c;
}

cell* push(int32_t value, uint32_t kind) { return make_at(stack::push_star(), value, kind); }

cell* push_null() { return push(0, NULL_KIND); }

void register_type() {
    datatype::register_type(TYPE_HANDLE, TYPE_INTEGER, "handle!", {
        .make = nullptr,
        .random = nullptr,
        .to = nullptr,
        .form = form,
        .mold = mold,
        .compare = compare,
        .absolute = nullptr,
        .add = nullptr,
        .divide = nullptr,
        .multiply = nullptr,
        .negate = nullptr,
        .power = nullptr,
        .remainder = nullptr,
        .round = nullptr,
        .subtract = nullptr,
        .even_q = nullptr,
        .odd_q = nullptr,
        .and_t = nullptr,
        .complement = nullptr,
        .or_t = nullptr,
        .xor_t = nullptr,
    });
}

}  // namespace zef::handle
