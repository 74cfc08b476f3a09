// string!: making and converting text, form and mold with the escape rules
// of source text, path access and comparison. find and select are in
// string_find.cpp, the modifying actions in string_modify.cpp, sort in
// string_sort.cpp; the registration row ends this file.
#include <algorithm>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"

namespace zef::string {

// ---- escapes ----

namespace {

// Indexed by the character's code: 9 (tab) gives "-" and 10 (line feed) gives "/", so they are
// written ^- and ^/.
const char control_letters[] = "@ABCDEFGH-/KLMNOPQRSTUVWXYZ[\\]^_";

memory::series_buffer* append_hex_escape(memory::series_buffer* b, uint32_t cp) {
    b = append_text(b, "^(");
    b = append_text(b, int_to_hex(int32_t(cp), true));
    return append_char(b, ')');
}

}  // namespace

// Returns the buffer to go on with, since an append may replace it; callers must drop their old
// pointer. With `all`, every character above 7F is written in hexadecimal.
memory::series_buffer* escape_char(memory::series_buffer* b, uint32_t cp, bool all) {
    if (cp < 0x20) {
        // The table's entry for this code is a caret, which would give ^^, the escape of the caret
        // itself.
        if (cp == 0x1E) return append_hex_escape(b, cp);
        b = append_char(b, '^');
        return append_char(b, uint32_t(control_letters[cp]));
    }
    switch (cp) {
        case '"': b = append_char(b, '^'); return append_char(b, '"');
        case '^': b = append_char(b, '^'); return append_char(b, '^');
        case 0x7F: b = append_char(b, '^'); return append_char(b, '~');
        default: break;
    }
    // A lone surrogate has no UTF-8 form, so written bare it would not read back.
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    // An "é" (E9) stays bare unless `all` is set, while 80 to 9F are control characters and are
    // escaped either way.
    if ((cp >= 0x80 && cp <= 0x9F) || surrogate || (cp > 0x7F && all)) return append_hex_escape(b, cp);
    return append_char(b, cp);
}

// ---- form and mold ----

int32_t form(cell* s, cell* buffer, cell* arg, int32_t part) {
    int32_t n = zs_length(s);
    concatenate(buffer, s, arg ? part : -1, 0, true, CONCAT_APPEND);
    // Takes off the full length even when the text was cut: a part of 3 and a text of 5 answer -2.
    // Zero or less tells the caller that the limit is used up.
    return part - n;
}

namespace {

// Whether the brace at `from` has a matching closing brace later on.
bool brace_matched(memory::series_buffer* b, uint32_t from, uint32_t end) {
    // Starts at 1 for the brace at `from`; the first return to 0 is its partner. The search stops
    // at the end of the molded part, so a partner that is cut off does not count.
    int32_t depth = 1;
    for (uint32_t i = from + 1; i < end; i++) {
        uint32_t cp = char_at(b, i);
        if (cp == '{') depth++;
        else if (cp == '}' && --depth == 0) return true;
    }
    return false;
}

// Goes over the text twice: first to count quotes and line feeds, which decide between quotes and
// braces, then to write it. Only the braced form needs to track nesting.
int32_t mold(cell* s, cell* buffer, bool, bool all, bool, cell* arg, int32_t part, int32_t) {
    uint32_t head = uint32_t(clamped_head(s));
    int32_t length = zs_length(s);
    int32_t n = length;
    if (arg && part != 0) n = part < 0 ? 0 : std::min(n, part);
    memory::series_buffer* src = series_buffer_of(s);
    uint32_t end = head + uint32_t(n);

    uint32_t quotes = 0, line_feeds = 0;
    for (uint32_t i = head; i < end; i++) {
        uint32_t cp = char_at(src, i);
        quotes += cp == '"';
        line_feeds += cp == '\n';
    }
    // Braces let quotes stand unescaped. The length tested is that of the whole string, so a long
    // string molded in part still gets braces.
    bool braced = quotes > 0 || line_feeds >= 3 || length >= 50;

    memory::series_buffer* out = series_buffer_of(buffer);
    out = append_char(out, braced ? '{' : '"');
    // Cleared at the first opening brace without a partner. From then on every opening brace is
    // escaped, and so is each closing one once `open` is back at 0.
    bool balanced = true;
    int32_t open = 0;
    for (uint32_t i = head; i < end; i++) {
        // The source buffer is fetched for each character because appending may allocate.
        uint32_t cp = char_at(series_buffer_of(s), i);
        if (!braced) {
            out = escape_char(out, cp, all);
            continue;
        }
        switch (cp) {
            case '{':
                if (balanced && brace_matched(series_buffer_of(s), i, end)) {
                    open++;
                    out = append_char(out, '{');
                } else {
                    balanced = false;
                    out = append_text(out, "^{");
                }
                break;
            case '}':
                // A bare closing brace must pair with a bare opening one, or it would end the text
                // early. In {a} } the first pair stays bare and the last brace becomes ^}.
                if (open > 0) {
                    open--;
                    out = append_char(out, '}');
                } else {
                    out = append_text(out, "^}");
                }
                break;
            case '"':
                out = append_char(out, '"');
                break;
            default:
                out = escape_char(out, cp, all);
                break;
        }
    }
    append_char(out, braced ? '}' : '"');
    // The 2 stands for the delimiters. Source characters are counted, so an escape counts as one
    // however long it is written.
    return part - n - 2;
}

// ---- make and to ----

void set_result(const cell* value, uint32_t type) {
    // The frame's first argument cell takes the result, so the old argument there is gone
    // afterwards; callers finish reading it first.
    cell* result = stack::arguments();
    *result = *value;
    cell_ops::set_type(result, type);
}

// Appends the formed text of each element of a block from its head; the
// block's cells are fetched anew for each element, since forming may
// allocate.
void form_elements(cell* out, cell* block) {
    // Nothing is put between the elements, so [1 "a"] gives "1a". The length is read again on each
    // turn along with the cells.
    uint32_t first = uint32_t(std::max(series_head(block), 0));
    for (uint32_t i = first; i < series_buffer_of(block)->length(); i++) {
        cell element = series_buffer_of(block)->cells()[i];
        actions::dispatch_form(&element, out, nullptr, NO_PART_LIMIT);
    }
}

void form_value(cell* out, cell* value) { actions::dispatch_form(value, out, nullptr, NO_PART_LIMIT); }
void mold_value(cell* out, cell* value) {
    actions::dispatch_mold(value, out, false, false, false, nullptr, NO_PART_LIMIT, 0);
}

// A new string (room for 16 characters) holding what `write` appends for
// the value; it stays on the argument stack as a root while it is written.
cell text_of(cell* value, void (*write)(cell* out, cell* value)) {
    cell* out = push_new(16);
    write(out, value);
    // After the pop the returned cell is no longer held by the stack, so the caller must store it
    // before anything else allocates; `to` does so through set_result.
    cell result = *out;
    stack::pop(1);
    return result;
}

// Each case builds a value in `result` without regard to the target type; set_result stamps that
// on at the end, which is how one function serves the other text types too.
cell* to(cell*, cell* spec, int type) {
    cell result;
    switch (type_of(spec)) {
        case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_TAG: case TYPE_EMAIL:
        case TYPE_REF: {
            auto copy = datatype::implementation<action_sig::copy>(TYPE_SERIES, ACT_COPY);
            cell source = *spec;
            copy(&source, &result, nullptr, false, nullptr);
            break;
        }
        case TYPE_BINARY: {
            memory::series_buffer* b = series_buffer_of(spec);
            int32_t head = std::max(series_head(spec), 0);
            // A head beyond the end, such as 6 in a binary of 4 bytes, gives 0 rather than a
            // wrapped unsigned difference.
            uint32_t bytes = b->used() > uint32_t(head) ? b->used() - uint32_t(head) : 0;
            node n = unicode::utf8_to_string(b->head_ptr() + head, bytes, nullptr, nullptr, false);
            result = cell{TYPE_STRING, 0, n, 0};
            break;
        }
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH:
            result = text_of(spec, form_elements);
            break;
        case TYPE_REFINEMENT:
            // A string! gets the formed text; other targets get the text as source would spell it.
            result = text_of(spec, type == TYPE_STRING ? form_value : mold_value);
            break;
        case TYPE_NONE: {
            // The error names its target by a value, so the type number is wrapped in a datatype!
            // cell.
            cell target;
            datatype::make_at(&target, uint32_t(type));
            fire(err::script_bad_to_arg, &target, spec);
        }
        default:
            result = text_of(spec, form_value);
            break;
    }
    set_result(&result, uint32_t(type));
    return stack::arguments();
}

cell* make(cell* proto, cell* spec, int type) {
    uint32_t t = type_of(spec);
    // A binary! made from anything but a number is passed to binary!'s own conversion; numbers go
    // on to the size case below.
    if (type == TYPE_BINARY && t != TYPE_INTEGER && t != TYPE_FLOAT) {
        if (t == TYPE_MONEY) {
            cell target;
            datatype::make_at(&target, TYPE_BINARY);
            fire(err::script_bad_make_arg, &target, spec);
        }
        auto binary_to = datatype::implementation<action_sig::make>(TYPE_BINARY, ACT_TO);
        if (!binary_to) fire(err::internal_not_done);
        return binary_to(proto, spec, type);
    }
    if (t == TYPE_INTEGER || t == TYPE_FLOAT) {
        // One double serves both number types, and a fraction is dropped later: 2.7 gives room for
        // 2.
        double size = t == TYPE_INTEGER ? double(cell_ops::get_int(spec)) : cell_ops::get_double(spec);
        // The second test catches NaN, which is not below 0 and would pass the limit check as
        // well.
        if (size < 0 || size != size) fire(err::script_out_of_range, spec);
        if (size > double(memory::MAX_BUFFER_BYTES)) fire(err::internal_no_memory);
        cell result;
        make_at(&result, uint32_t(size));
        set_result(&result, uint32_t(type));
        return stack::arguments();
    }
    return to(proto, spec, type);
}

// ---- paths ----

// A path read leaves its result in a cell pushed on the argument stack, so
// that no frame's slot is overwritten behind its owner's back.
const cell UNSET{TYPE_UNSET, 0, 0, 0};

// An integer picks or pokes by position; any other element except a word is a key to search for. A
// read answers with a newly pushed cell, a set with the value assigned.
cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell*, cell*, int, bool,
                bool, bool, bool) {
    uint32_t parent_type = type_of(parent);
    if (type_of(element) == TYPE_INTEGER) {
        int32_t index = cell_ops::get_int(element);
        if (value) {
            // Taken from the parent's own type, so a type built on string! keeps its own poke and
            // pick.
            auto poke = datatype::implementation<action_sig::poke>(parent_type, ACT_POKE);
            return poke(parent, index, value, nullptr);
        }
        auto pick = datatype::implementation<action_sig::pick>(parent_type, ACT_PICK);
        cell* out = stack::push(&UNSET);
        const cell* v = pick(parent, index, out);
        // pick may answer with a cell of its own instead of filling `out`; copying it gives the
        // caller the pushed cell either way.
        if (v != out) *out = *v;
        return out;
    }
    if (type_of(element) == TYPE_WORD) fire(err::script_invalid_path, path, element);
    if (!value) {
        cell* probe = stack::push(parent);
        return select_in(probe, element);
    }
    cell probe = *parent;
    cell* found = find_in(&probe, element);
    if (type_of(found) == TYPE_NONE) fire(err::script_bad_path_set, path, element);
    auto poke = datatype::implementation<action_sig::poke>(parent_type, ACT_POKE);
    cell where = *found;
    // The found position starts at the match, so index 2 is the element after it: with "abc" and
    // the key #"b", setting #"x" gives "abx".
    poke(&where, 2, value, nullptr);
    return value;
}

// ---- comparison ----

int compare(cell* a, cell* b, int op) {
    uint32_t tb = type_of(b);
    // Values of one type compare under any operation. Different text types can only be tested for
    // equality, so ordering a string! against a file! is not comparable.
    if (tb == type_of(a) || (family_q(tb) && (op == COMP_EQUAL || op == COMP_NOT_EQUAL)))
        return compare_text(a, b, op, false);
    return COMPARE_NOT_COMPARABLE;
}

}  // namespace

void register_type() {
    // Actions not listed come from series!. Types registered on string!, such as ref!, take over
    // this row where they name nothing of their own, so a change here reaches them too.
    datatype::register_type(TYPE_STRING, TYPE_SERIES, "string!", {
        .make = make,
        .to = to,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .append = append,
        .change = change,
        .find = find,
        .insert = append,
        .select = select,
        .sort = sort,
        .swap = swap,
        .take = take,
        .trim = trim,
    });
}

}  // namespace zef::string
