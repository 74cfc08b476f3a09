// The error report: form writes
//   *** <class type>: <message>
//   *** Where: <where>
//   *** Near : <near, molded, at most 40 characters>
// then a Stack line when system/state/stack-trace asks for it and a Files
// line when the error carries its source files. What the report takes from
// the error's fields, and so from the data that caused it, shows its
// control characters in caret notation: the bytes of a loaded file must
// not reach the terminal as escape sequences.
#include <cstring>
#include <string>

#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/core/stack_report.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/datatypes/text/url.h"

namespace zef::error {

namespace {

constexpr int32_t NEAR_LIMIT = 40;
constexpr int32_t ARGUMENT_LIMIT = 80;

int32_t write(cell* buffer, const char* text, int32_t part) {
    string::append_text(buffer, text);
    return part - int32_t(std::strlen(text));
}

// The characters of a string value from its head.
int32_t write_string(cell* buffer, const cell* s, int32_t part) {
    cell source = *s;
    string::concatenate(buffer, &source, -1, 0, true, string::CONCAT_APPEND);
    return part - string::zs_length(&source);
}

inline uint32_t text_length(const cell* buffer) { return series_buffer_of(buffer)->length(); }

inline bool control_q(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Rewrites the C0 and C1 characters and DEL that the buffer holds from
// `from` on as mold writes them (^[ for escape, ^/ for a line feed,
// ^(9B) for a C1 character); the text around them stays as it is. Gives
// the number of characters added.
int32_t show_controls(cell* buffer, uint32_t from) {
    memory::series_buffer* b = series_buffer_of(buffer);
    uint32_t end = b->length(), first = from;
    while (first < end && !control_q(string::char_at(b, first))) first++;
    if (first == end) return 0;
    std::u32string rest;
    for (uint32_t i = first; i < end; i++) rest.push_back(char32_t(string::char_at(b, i)));
    string::truncate(b, first);
    for (char32_t cp : rest)
        b = control_q(cp) ? string::escape_char(b, cp, false) : string::append_char(b, cp);
    return int32_t(b->length() - end);
}

// A piece of the report taken from the error: what `write_piece` writes,
// with its control characters shown.
template <typename Write>
int32_t shown(cell* buffer, int32_t part, Write write_piece) {
    uint32_t before = text_length(buffer);
    part = write_piece(part);
    return part - show_controls(buffer, before);
}

// Molds (or forms) the value and cuts what it wrote to the limit.
int32_t write_limited(const cell* value_in, cell* buffer, bool formed, bool only, bool flat,
                      int32_t limit, int32_t part) {
    cell value = *value_in;
    cell limit_arg{TYPE_INTEGER, 0, uint32_t(limit), 0};
    uint32_t before = text_length(buffer);
    if (formed) actions::dispatch_form(&value, buffer, &limit_arg, limit);
    else actions::dispatch_mold(&value, buffer, only, false, flat, &limit_arg, limit, 0);
    string::truncate(series_buffer_of(buffer), before + uint32_t(limit));
    return part - int32_t(text_length(buffer) - before);
}

inline node catalog_context() { return object_context(catalog()); }
inline cell* value_in(node ctx, uint32_t i) {
    return memory::buffer(context_values(object::context_cell(ctx)))->cells() + i;
}
inline bool any_word_q(const cell* c) {
    return type_of(c) >= TYPE_WORD && type_of(c) <= TYPE_REFINEMENT;
}

int32_t find_in(node ctx, const cell* word) {
    return any_word_q(word) ? object::find_symbol(ctx, word_symbol(word)) : -1;
}

// Rewrites the error in place to internal/invalid-error naming the word.
void switch_to_invalid(cell* e, const cell* culprit) {
    cell word = *culprit;
    *field_of(e, FIELD_ARG1) = word;
    uint32_t k = uint32_t(error_class::internal);
    node cctx = object_context(value_in(catalog_context(), k));
    *field_of(e, FIELD_TYPE) = *object::word_at(catalog_context(), k);
    *field_of(e, FIELD_ID) = *object::word_at(cctx, id_index_of(err::internal_invalid_error) + 2);
}

}  // namespace

int32_t form_template(const cell* templ, cell* buffer, const cell* e, int32_t part) {
    uint32_t syntax = symbol::resolve(word_symbol(words::global(words::W_SYNTAX)));
    const cell* type = field_of(e, FIELD_TYPE);
    bool formed = any_word_q(type) && symbol::resolve(word_symbol(type)) == syntax;
    node tn = series_node(templ);
    uint32_t n = memory::buffer(tn)->length();
    for (uint32_t i = uint32_t(series_head(templ)); i < n; i++) {
        cell item = *(memory::buffer(tn)->cells() + i);
        switch (type_of(&item)) {
            case TYPE_STRING:
                part = write_string(buffer, &item, part);
                break;
            case TYPE_WORD: case TYPE_GET_WORD: {
                int32_t f = object::find_symbol(object_context(e), word_symbol(&item));
                cell value = f < 0 ? NONE_CELL : *field_of(e, uint32_t(f));
                part = shown(buffer, part, [&](int32_t p) {
                    return write_limited(&value, buffer, formed, false, true, ARGUMENT_LIMIT, p);
                });
                break;
            }
            default:
                break;
        }
        if (i + 1 < n) part = write(buffer, " ", part);
    }
    return part;
}

int32_t form(cell* e, cell* buffer, cell*, int32_t part) {
    url::hiding_passwords hidden;
    part = write(buffer, "*** ", part);
    node errors = catalog_context();

    cell type = *field_of(e, FIELD_TYPE);
    int32_t k = find_in(errors, &type);
    if (k < 0) {
        switch_to_invalid(e, &type);
        k = int32_t(error_class::internal);
    }
    node cctx = object_context(value_in(errors, uint32_t(k)));
    cell id = *field_of(e, FIELD_ID);
    int32_t p = find_in(cctx, &id);
    if (p < 2) {
        switch_to_invalid(e, &id);
        k = int32_t(error_class::internal);
        cctx = object_context(value_in(errors, uint32_t(k)));
        p = int32_t(id_index_of(err::internal_invalid_error) + 2);
    }
    cell templ = *value_in(cctx, uint32_t(p));
    if (type_of(&templ) == TYPE_WORD) {
        int32_t f = object::find_symbol(object_context(e), word_symbol(&templ));
        templ = f < 0 ? NONE_CELL : *field_of(e, uint32_t(f));
        if (type_of(&templ) != TYPE_STRING && type_of(&templ) != TYPE_BLOCK) {
            // A user error whose message is neither text nor a block: the
            // report names the class word as the invalid field value.
            switch_to_invalid(e, &type);
            k = int32_t(error_class::internal);
            cctx = object_context(value_in(errors, uint32_t(k)));
            templ = *value_in(cctx, id_index_of(err::internal_invalid_error) + 2);
        }
    }

    cell type_text = *value_in(cctx, 1);
    part = write_string(buffer, &type_text, part);
    part = write(buffer, ": ", part);
    // A user's message is the error's own text; a catalog template's
    // arguments are shown piece by piece.
    if (type_of(&templ) == TYPE_STRING)
        part = shown(buffer, part, [&](int32_t p) { return write_string(buffer, &templ, p); });
    else part = form_template(&templ, buffer, e, part);

    part = write(buffer, "\n*** Where: ", part);
    cell where = *field_of(e, FIELD_WHERE);
    part = shown(buffer, part, [&](int32_t p) {
        if (any_word_q(&where)) return actions::dispatch_form(&where, buffer, nullptr, p);
        if (type_of(&where) == TYPE_STRING) return write_string(buffer, &where, p);
        return write(buffer, "???", p);
    });

    part = write(buffer, "\n*** Near : ", part);
    part = shown(buffer, part, [&](int32_t p) {
        return write_limited(field_of(e, FIELD_NEAR), buffer, false, true, true, NEAR_LIMIT, p);
    });

    if (int32_t level = stack_trace_level()) {
        cell stack = *field_of(e, FIELD_STACK);
        if (type_of(&stack) == TYPE_INTEGER) {
            part = write(buffer, "\n*** Stack: ", part);
            part = shown(buffer, part,
                         [&](int32_t p) { return stack::trace_to_string(level, &stack, buffer, p); });
        } else if (type_of(&stack) == TYPE_BLOCK) {
            part = write(buffer, "\n*** Stack: ", part);
            part = shown(buffer, part,
                         [&](int32_t p) { return actions::dispatch_form(&stack, buffer, nullptr, p); });
        }
    }
    cell files = *field_of(e, FIELD_FILES);
    if (type_of(&files) == TYPE_BLOCK) {
        part = write(buffer, "\n*** Files: ", part);
        part = shown(buffer, part, [&](int32_t p) {
            return write_limited(&files, buffer, false, true, true, NEAR_LIMIT, p);
        });
    }
    return part;
}

int32_t mold(cell* e, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t level) {
    url::hiding_passwords hidden;
    if (!only) part = write(buffer, "make error! [", part);
    part = object::form_body(e, buffer, only, all, flat, arg, part, true, level + 1, true);
    if (level > 0) part = mold::indent(buffer, level, part);
    if (!only) part = write(buffer, "]", part);
    return part;
}

cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent, cell* p_item,
                int index, bool case_, bool get, bool tail, bool evt) {
    uint32_t stack_symbol = symbol::resolve(words::symbol(words::SYM_STACK));
    if (type_of(element) == TYPE_WORD && symbol::resolve(word_symbol(element)) == stack_symbol) {
        cell p = *path;
        fire(err::script_invalid_path_set, &p);
    }
    auto object_step = datatype::implementation<action_sig::eval_path>(TYPE_OBJECT, ACT_EVAL_PATH);
    if (!object_step) {
        cell p = *path, el = *element;
        fire(err::script_invalid_path, &p, &el);
    }
    return object_step(parent, element, value, path, gparent, p_item, index, case_, get, tail, evt);
}

// An error equals another error as an object would; it is never comparable
// with anything else.
int compare(cell* value, cell* other, int op) {
    if (type_of(other) != TYPE_ERROR) return COMPARE_NOT_COMPARABLE;
    cell a = *value, b = *other;
    cell_ops::set_type(&a, TYPE_OBJECT);
    cell_ops::set_type(&b, TYPE_OBJECT);
    return object::compare(&a, &b, op);
}

}  // namespace zef::error
