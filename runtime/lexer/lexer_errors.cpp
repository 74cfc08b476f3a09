// Lexical errors and trace events. Every malformed token ends in
// throw_error, which raises a syntax error with the line and a short excerpt
// of the source, or stops the scan quietly when it only guesses types or a
// trace callback declines the error. fire_event hands one event to the trace
// callback and reads back what it changed.
#include <cstdio>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/lexer/lexer_internal.h"
#include "runtime/lexer/lexer_values.h"

namespace zef::lexer {

namespace {

constexpr size_t CONTEXT_BYTES = 30;
constexpr uint32_t LINE_TEXT_CAPACITY = 20;

bool path_type_q(int32_t t) { return t >= int32_t(TYPE_PATH) && t <= int32_t(TYPE_GET_PATH); }

const uint8_t* series_opening(const scan_state& s) {
    if (!has_marker(s)) return s.input_start;
    size_t offset = marker_offset(innermost_marker(s));
    size_t length = size_t(s.input_end - s.input_start);
    return s.input_start + (offset < length ? offset : length);
}

// Up to 30 bytes of source from `start`, whole characters, stopping before
// a line feed; a byte that is no UTF-8 stands as U+FFFD.
void context_text(const scan_state& s, const uint8_t* start, cell* text) {
    const uint8_t* limit = start + CONTEXT_BYTES;
    const uint8_t* p = start;
    while (p < s.input_end && p < limit && *p != '\n') {
        uint32_t cp;
        const uint8_t* next = decode_utf8(p, s.input_end, &cp);
        if (!next) {
            cp = 0xFFFD;
            next = p + 1;
        }
        string::append_char(text, cp);
        p = next;
    }
}

void line_text(uint32_t line, cell* text) {
    char buffer[LINE_TEXT_CAPACITY + 4];
    std::snprintf(buffer, sizeof buffer, "(line %u)", line);
    string::append_text(text, buffer);
}

// The delimiter a "missing" error names: the opener that a stray closer
// lacks, or the closer that an open series lacks.
uint32_t expected_delimiter(const scan_state& s, int32_t series_type, bool at_end) {
    uint8_t looked = '_';
    if (!at_end && s.input_end > s.input_start)
        looked = s.position < s.input_end ? *s.position : s.input_end[-1];
    switch (series_type) {
        case TYPE_BLOCK: case TYPE_MAP: return looked == ']' ? '[' : ']';
        case TYPE_PAREN: case TYPE_POINT2D: return looked == ')' ? '(' : ')';
        default: return 0;
    }
}

}  // namespace

void throw_error(scan_state& s, const uint8_t* start, const uint8_t* end, int32_t request) {
    if (!s.load) {
        s.token_type = TYPE_ERROR;
        stop();
    }
    if (!start) start = series_opening(s);
    if (start < s.input_start) start = s.input_start;
    if (start > s.input_end) start = s.input_end;
    if (s.callback) {
        int32_t type = TYPE_ERROR;
        for (int32_t t : {request, s.error_series_type, s.token_type, s.forced_type})
            if (t > 0) {
                type = t;
                break;
            }
        if (s.entry_state == S_PATH && has_marker(s) &&
            path_type_q(int32_t(marker_type(innermost_marker(s)))))
            close_series(s, start, end, -1, true);
        if (!fire_event(s, EVENT_ERROR, type, nullptr, start, end)) stop();
    }

    // The arguments live on the argument stack until fire copies them.
    cell* context = stack::push_star();
    context->header = TYPE_UNSET;
    string::make_at(context, CONTEXT_BYTES);
    context_text(s, start, context);
    cell* line = stack::push_star();
    line->header = TYPE_UNSET;
    string::make_at(line, LINE_TEXT_CAPACITY);
    line_text(s.line, line);

    int32_t series_type = s.error_series_type;
    s.error_series_type = 0;
    if (path_type_q(series_type)) request = REQ_BAD_CHAR;
    close_all(s);

    cell extra;
    switch (request) {
        case REQ_BAD_CHAR:
            fire(err::syntax_bad_char, line, context);
        case REQ_MALCONSTRUCT:
            fire(err::syntax_malconstruct, line, context);
        case REQ_MISSING:
        case REQ_MISSING_AT_END:
            extra = cell{TYPE_UNSET, 0, 0, 0};
            make_char(&extra, expected_delimiter(s, series_type, request == REQ_MISSING_AT_END));
            fire(err::syntax_missing, line, &extra, context);
        default:
            datatype::make_at(&extra, uint32_t(request));
            fire(err::syntax_invalid, line, &extra, context);
    }
}

// The request is the type of the state the automaton failed in; a path is
// reported from its start, a braced string from its opening brace.
void scan_error(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool) {
    int32_t type = state_types[s.previous_state];
    if (s.entry_state == S_POINT) s.entry_state = S_START;  // the point literal is abandoned
    if (path_type_q(type)) start = nullptr;
    else if (s.entry_state == S_BRACED && s.brace_start) start = s.brace_start;
    throw_error(s, start, end, type == 0 ? REQ_BAD_CHAR : type);
}

bool fire_event(scan_state& s, uint32_t event, int32_t type, const cell* value,
                const uint8_t* start, const uint8_t* end) {
    if (!wants(s, event) || !callbacks.run_callback) return true;
    if (event == EVENT_SCAN && (type == TYPE_POINT2D || type == TYPE_POINT3D) &&
        start > s.input_start)
        start--;
    if (event == EVENT_PRESCAN) {
        if (type == -int32_t(K_PAREN_OPEN) && point_ahead_q(start + 1, s.input_end)) return true;
        if (type == TYPE_ERROR && s.entry_state == S_BRACED && s.brace_start) start = s.brace_start;
        if (type == TYPE_POINT2D) {
            if (start > s.input_start) start--;
            if (end < s.input_end) end++;
        }
    }

    bool at_start = event == EVENT_OPEN || (event == EVENT_PRESCAN && type <= 0);
    auto index_of = [&](const uint8_t* p) -> size_t {
        return s.input_is_string ? char_offset(s, p) : size_t(p - s.input_start);
    };
    size_t start_index = index_of(start), end_index = index_of(end);

    cell args[CALLBACK_ARGS];
    event_word(&args[ARG_EVENT], event);
    size_t input_index = 0;
    if (s.input_series) {
        args[ARG_INPUT] = *s.input_series;
        input_index = (at_start ? start_index : end_index);
        set_series_head(&args[ARG_INPUT], uint32_t(s.input_base + input_index));
    } else {
        args[ARG_INPUT] = NONE_CELL;
    }
    if (type > 0) {
        datatype::make_at(&args[ARG_TYPE], uint32_t(type));
    } else if (type < 0 && block::block_type_q(type_of(&callbacks.exit_states)) &&
               block::zs_length(&callbacks.exit_states) >= -type) {
        args[ARG_TYPE] = *block::zs_abs_at(
            &callbacks.exit_states, uint32_t(series_head(&callbacks.exit_states) - type - 1));
    } else {
        args[ARG_TYPE] = NONE_CELL;
    }
    args[ARG_LINE] = cell{TYPE_UNSET, 0, 0, 0};
    make_integer(&args[ARG_LINE], int32_t(s.line));
    if (event == EVENT_LOAD && value) {
        args[ARG_TOKEN] = *value;
    } else {
        args[ARG_TOKEN] = cell{TYPE_UNSET, 0, 0, 0};
        make_pair(&args[ARG_TOKEN], int32_t(start_index + 1), int32_t(end_index + 1));
    }

    bool go = callbacks.run_callback(s.callback, args);

    const cell* moved = &args[ARG_INPUT];
    if (s.input_series && type_of(moved) == type_of(s.input_series) &&
        series_node(moved) == series_node(s.input_series)) {
        int64_t index = int64_t(uint32_t(series_head(moved))) - int64_t(s.input_base);
        if (index != int64_t(input_index)) {
            if (index < 0) index = 0;
            const uint8_t* p;
            if (s.input_is_string) {
                p = position_of_char(s, size_t(index));
            } else {
                size_t length = size_t(s.input_end - s.input_start);
                p = s.input_start + (size_t(index) < length ? size_t(index) : length);
            }
            s.position = s.callback_position = p;
        }
    }
    return go;
}

}  // namespace zef::lexer
