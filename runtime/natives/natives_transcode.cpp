// transcode: the language's gateway to the lexer.
#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"
#include "runtime/lexer/lexer.h"

namespace zef::natives {

namespace {

enum transcode_refinement { T_NEXT, T_ONE, T_PRESCAN, T_SCAN, T_PART, T_INTO, T_TRACE };

// Bytes of a binary!, characters of a string!, from the position.
int64_t available_length(cell* source) {
    if (type_of(source) != TYPE_BINARY) return string::zs_length(source);
    // A position past the tail gives a negative difference, which counts as nothing left to read.
    int64_t n = int64_t(series_buffer_of(source)->length()) - series_head(source);
    return n > 0 ? n : 0;
}

// The result is in the source's own unit, bytes or characters. A /part given as a position counts
// from the source's: heads 2 and 7 give 5.
int64_t scan_length(cell* source, const int32_t* refs) {
    int64_t available = available_length(source);
    if (refs[T_PART] < 0) return available;
    cell* part = stack::arg(refs[T_PART]);
    int64_t n;
    if (type_of(part) == TYPE_INTEGER) {
        n = cell_ops::get_int(part);
    } else {
        if (type_of(part) != type_of(source)) fire(err::script_not_same_type);
        n = int64_t(series_head(part)) - series_head(source);
    }
    // Clamped to what is there: with 10 available, -3 becomes 0 and 25 becomes 10.
    return n < 0 ? 0 : n > available ? available : n;
}

// A positive type becomes a datatype! value; zero or a negative one becomes none.
void type_result(cell* out, int32_t type) {
    if (type > 0) datatype::make_at(out, uint32_t(type));
    else *out = NONE_CELL;
}

}  // namespace

// Refinements: /next /one /prescan /scan, /part length, /into dst,
// /trace callback.
uint32_t transcode_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, types_of({TYPE_BINARY, TYPE_STRING}));
        check_arg(refs[T_PART], 1, types_of({TYPE_INTEGER, TYPE_BINARY}));
        check_arg(refs[T_INTO], 2, types_of({TYPE_BLOCK}));
        check_arg(refs[T_TRACE], 3, types_of({TYPE_FUNCTION, TYPE_ROUTINE}));
    }
    bool next = refs[T_NEXT] >= 0, one = refs[T_ONE] >= 0;
    bool prescan = refs[T_PRESCAN] >= 0, scan = refs[T_SCAN] >= 0;
    bool types_only = prescan || scan;
    // /one decides alone over /next, except together with /scan.
    bool pair = next && (!one || scan);
    cell* source = stack::arg(0);
    cell* into = refs[T_INTO] >= 0 ? stack::arg(refs[T_INTO]) : nullptr;
    const cell* callback = refs[T_TRACE] >= 0 ? stack::arg(refs[T_TRACE]) : nullptr;

    int64_t length = scan_length(source, refs);
    // Empty input answers none before the lexer runs, so even with /next no pair is built here.
    if (types_only && length == 0) {
        stack::set_last(none_value);
        return 0;
    }
    cell* destination = stack::push(none_value);
    size_t consumed = 0;
    // /scan also sets .one, while /prescan does not; /prescan switches off loading and /scan
    // switches off building.
    lexer::scan_options options{.one = next || one || scan, .load = !prescan, .build = !scan,
                                .consumed = &consumed, .callback = callback, .into = into};
    int64_t skipped = 0;
    int32_t type;
    if (type_of(source) == TYPE_BINARY) {
        const uint8_t* bytes = series_buffer_of(source)->head_ptr() + series_head(source);
        // A UTF-8 byte order mark is stepped over before scanning. The length test comes first so
        // that shorter input is not read past its end, and skipped keeps the three bytes for the
        // rest position below.
        if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            bytes += 3;
            length -= 3;
            skipped = 3;
        }
        options.input_series = source;
        type = lexer::scan(destination, bytes, size_t(length), options);
    } else {
        type = lexer::load_cstring(destination, source, length, options);
    }

    // /into comes before the other result shapes: the caller's block is the answer even when /next
    // or /scan is given too.
    if (into) {
        stack::set_last(into);
    } else if (pair) {
        cell* result = block::push_only_star(2);
        // Works on a copy, so that a type can take the value's place when only types are wanted.
        cell first = *destination;
        if (types_only) type_result(&first, type);
        block::append_copy(result, &first);
        cell rest = *source;
        // The lexer counts from after the mark, so its bytes are added back: head 4, 3 skipped and
        // 6 consumed give 13. For a string skipped stays 0.
        set_series_head(&rest, uint32_t(series_head(source) + skipped + int64_t(consumed)));
        block::append_copy(result, &rest);
        stack::set_last(result);
    } else if (types_only) {
        cell out;
        type_result(&out, type);
        stack::set_last(&out);
    } else {
        stack::set_last(destination);
    }
    return 0;
}

}  // namespace zef::natives
