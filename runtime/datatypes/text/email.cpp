// email!: text shown bare, whose user and host parts (around the first "@")
// paths read and replace; every other action is string!'s.
#include <algorithm>

#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/datatypes/text/text_types.h"

namespace zef::email {

namespace {

int32_t mold(cell* e, cell* buffer, bool, bool, bool, cell* arg, int32_t part, int32_t) {
    return string::form(e, buffer, arg, part);
}

bool word_is(const cell* word, const char* name) {
    return symbol::resolve(word_symbol(word)) == symbol::resolve(symbol::make(name));
}

// A new string! holding the characters [from, to) of the email.
cell* push_part(cell* e, uint32_t from, uint32_t to) {
    cell* out = string::push_new(to > from ? to - from : 1);
    cell piece = *e;
    set_series_head(&piece, from);
    string::concatenate(out, &piece, int32_t(to - from), 0, true, string::CONCAT_APPEND);
    return out;
}

// Replaces the characters [from, to) of the email's own buffer by the
// value's text (its formed text when it is not a string).
void replace_part(cell* e, uint32_t from, uint32_t to, cell* value) {
    cell text = *value;
    bool formed = !string::family_q(type_of(value));
    if (formed) {
        string::make_at(&text, 16);
        cell* root = stack::push(&text);
        actions::dispatch_form(value, root, nullptr, NO_PART_LIMIT);
        text = *root;
    }
    bool owned = series::notify_before(e, series::change::change, int32_t(from), int32_t(to - from), value);
    string::remove_chars(e, from, to - from);
    cell at = *e;
    set_series_head(&at, 0);
    string::concatenate(&at, &text, -1, int32_t(from), !formed, string::CONCAT_INSERT);
    if (formed) stack::pop(1);
    series::notify_after(owned, e, series::change::changed, int32_t(from), 0);
}

cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent, cell* p_item,
                int index, bool case_, bool get, bool tail, bool evt) {
    if (type_of(element) == TYPE_INTEGER) {
        auto string_path = datatype::implementation<action_sig::eval_path>(TYPE_STRING, ACT_EVAL_PATH);
        return string_path(parent, element, value, path, gparent, p_item, index, case_, get, tail, evt);
    }
    bool user = type_of(element) == TYPE_WORD && word_is(element, "user");
    bool host = type_of(element) == TYPE_WORD && word_is(element, "host");
    if (!user && !host) fire(err::script_invalid_path, path, element);
    uint32_t head = uint32_t(string::clamped_head(parent));
    uint32_t length = uint32_t(string::absolute_length(parent));
    int32_t at_sign = string::index_of_char(parent, '@');
    uint32_t at = at_sign < 0 ? length : head + uint32_t(at_sign);
    if (!value) {
        // The new string stays pushed: it is the result.
        return user ? push_part(parent, head, at) : push_part(parent, std::min(at + 1, length), length);
    }
    if (user) replace_part(parent, head, at, value);
    else replace_part(parent, std::min(at + 1, length), length, value);
    return value;
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_EMAIL, TYPE_STRING, "email!", {
        .random = nullptr,
        .mold = mold,
        .eval_path = eval_path,
        .sort = nullptr,
        .trim = nullptr,
    });
}

}  // namespace zef::email
