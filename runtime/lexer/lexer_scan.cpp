// The scanning engine: the automaton loop that cuts the input into tokens
// and drives each token's scanner and loader, the output buffer shared by
// nested scans, the chain of running scans and the two entries.
#include <cstdlib>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/text_scan.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/lexer/lexer_internal.h"
#include "runtime/lexer/lexer_values.h"

namespace zef::lexer {

state lex;
hooks callbacks{nullptr, nullptr, NONE_CELL};

namespace {

void link(scan_state& s) {
    s.previous = lex.last;
    s.next = nullptr;
    if (lex.last) lex.last->next = &s;
    else lex.first = &s;
    lex.last = &s;
}

void unlink(scan_state& s) {
    if (s.previous) s.previous->next = s.next;
    else lex.first = s.next;
    if (s.next) s.next->previous = s.previous;
    else lex.last = s.previous;
}

void grow_output() {
    if (lex.capacity > (SIZE_MAX / sizeof(cell)) / 4) fire(err::internal_no_memory);
    size_t capacity = lex.capacity * 2;
    void* grown = std::realloc(lex.output, capacity * sizeof(cell));
    if (!grown) fire(err::internal_no_memory);
    lex.output = static_cast<cell*>(grown);
    lex.capacity = capacity;
}

// Runs a scanner or loader; a lexical stop comes back as false.
bool guarded(token_fn fn, scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags,
             bool load) {
    try {
        fn(s, start, end, flags, load);
        return true;
    } catch (const unwind& u) {
        if (u.code != THROW_LEXER_STOP) throw;
        s.token_type = TYPE_ERROR;
        return false;
    }
}

// Loads a token kind's value; with a callback the load event may drop it.
// A stop part-way leaves nothing of the token behind.
void load_token(scan_state& s, token_fn loader, const uint8_t* start, uint32_t flags) {
    size_t mark = s.out_tail;
    if (!s.callback) {
        loader(s, start, s.token_end, flags, true);
        return;
    }
    if (!guarded(loader, s, start, s.token_end, flags, true)) {
        s.out_tail = mark;
        return;
    }
    if (s.out_tail > mark) {
        cell value = *out(s.out_tail - 1);
        if (!fire_event(s, EVENT_LOAD, int32_t(type_of(&value)), &value, start, s.position))
            s.out_tail = mark;
    }
}

// One token: the automaton run, then the kind's scanner and loader.
// Answers false when the scan ends with it.
bool next_token(scan_state& s, bool one, bool prescan) {
    const uint8_t* p = s.position;
    const uint8_t* const end = s.input_end;
    const uint8_t* const run_start = p;
    uint32_t st = s.entry_state, previous = st, flags = 0, skip = 0, breaks = 0, lines = 0;
    while (p < end) {
        uint32_t cf = byte_classes[*p];
        uint32_t cls = cf & CLASS_MASK;
        flags |= cf & ~CLASS_MASK;
        previous = st;
        st = transitions.rows[st][cls];
        if (st > LAST_SCANNING) break;
        if (st == S_START) {
            skip++;
            breaks += cls == C_LF;
        } else {
            lines += cls == C_LF;
        }
        p++;
    }
    if (st <= LAST_SCANNING) {
        previous = st;
        st = transitions.rows[st][C_END];
    }

    const uint8_t* start = run_start + skip;
    s.position = s.token_end = p;
    s.line += breaks + lines;
    s.token_breaks = breaks;
    s.previous_state = previous;
    s.forced_type = -1;
    s.token_type = state_types[st];
    s.callback_position = nullptr;
    const token_kind kind = token_kind(st - LAST_SCANNING);
    const kind_entry& entry = kinds[kind];

    bool scanned = false;
    if (prescan && kind <= K_STRING) {
        if (!guarded(entry.scanner, s, start, p, flags, false)) return false;
        scanned = true;
    }

    if (kind == K_WORD) {
        start = skip_unicode_spaces(start, p);
        if (start == p) {
            if (p < end) return true;
            s.token_type = 0;
            s.position = end;
            return false;
        }
    }

    bool go;
    if (!s.callback) go = !prescan;
    else if (s.entry_state == S_BRACED) go = true;
    else
        go = fire_event(s, EVENT_PRESCAN, s.token_type > 0 ? s.token_type : -int32_t(kind), nullptr,
                        start, p);

    bool cont = !one || s.load;
    if (go && kind < K_STRING) {
        if (!scanned && !guarded(entry.scanner, s, start, p, flags, s.load) && !cont) return false;
    } else if (go) {
        token_fn check = entry.scanner ? entry.scanner : entry.loader;
        if (!s.load || entry.scanner || wants(s, EVENT_SCAN)) {
            if (!s.callback) {
                check(s, start, p, flags, false);
            } else if (!guarded(check, s, start, p, flags, false)) {
                cont = false;
            } else {
                cont = fire_event(s, EVENT_SCAN, s.token_type, nullptr, start, s.position);
            }
        }
        if (cont && s.load && entry.loader) load_token(s, entry.loader, start, flags);
    }

    if (s.entry_state == S_PATH && kind != K_PATH_HEAD && kind != K_ERROR) {
        try {
            path_element_end(s);
        } catch (const unwind& u) {
            if (u.code != THROW_LEXER_STOP) throw;
            s.token_type = TYPE_ERROR;
            if (!cont) return false;
        }
    }

    if (s.callback_position) s.position = s.callback_position;
    // A token that gave up without taking a byte (a declined error on a
    // lone delimiter) must not be met again in the same place.
    if (s.position <= run_start && s.position < end) s.position = run_start + 1;

    if ((one || prescan) && s.token_type > 0 && s.entry_state != S_PATH &&
        s.entry_state != S_BRACED && kind != K_PATH_HEAD) {
        size_t n = produced(s);
        if (n == 0 || (n == 1 && !is_marker(out(s.out_head)))) return false;
    }
    return true;
}

void scan_tokens(scan_state& s, bool one, bool prescan) {
    try {
        while (s.position < s.input_end)
            if (!next_token(s, one, prescan)) break;
        if (s.entry_state == S_BRACED && s.token_type == 0)
            throw_error(s, s.brace_start, s.input_end, TYPE_STRING);
    } catch (const unwind& u) {
        if (u.code != THROW_LEXER_STOP) throw;
        s.token_type = TYPE_ERROR;
    }
}

// Appends the produced cells to the caller's block, or makes the block.
void store_result(scan_state& s, cell* destination, cell* into, size_t n) {
    if (into) {
        for (size_t i = 0; i < n; i++) block::append_copy(into, out(s.out_head + i));
        return;
    }
    store_series(destination, out(s.out_head), n, TYPE_BLOCK);
}

// Answers false when an unclosed series stopped the scan quietly: the
// destination is then none.
bool build_result(scan_state& s, cell* destination, bool one, bool wrap, bool build, cell* into,
                  bool prescan) {
    size_t n = produced(s);
    if (n > 0) {
        if (prescan && s.entry_state == S_PATH && s.token_type != TYPE_ERROR && has_marker(s)) {
            s.token_type = int32_t(marker_type(innermost_marker(s)));
        } else if (has_marker(s)) {
            s.error_series_type = int32_t(marker_type(innermost_marker(s)));
            try {
                throw_error(s, nullptr, s.input_end, REQ_MISSING_AT_END);
            } catch (const unwind& u) {
                if (u.code != THROW_LEXER_STOP) throw;
                s.token_type = TYPE_ERROR;
                if (destination) *destination = NONE_CELL;
                return false;
            }
        }
    }
    if (!build) return true;
    if (one && !wrap) {
        if (n > 0) {
            if (into) block::append_copy(into, out(s.out_head));
            else *destination = *out(s.out_head);
        }
        return true;
    }
    store_result(s, destination, into, n);
    return true;
}

// An error leaves in the caller's block the values that were complete at
// the top level before it (everything before the outermost series still
// open), as they would have been appended one by one; load/trap answers
// with them.
void keep_completed(scan_state& s, cell* into) {
    size_t end = s.out_tail;
    for (size_t start = s.series_start; start > s.out_head;) {
        end = start - 1;
        start = end - marker_back(out(end));
    }
    for (size_t i = s.out_head; i < end; i++) block::append_copy(into, out(i));
}

// Scans a text that must be one whole value (the check behind `to word!`
// and its relatives): validated first, so that malformed text is refused
// without an error.
bool scan_one_value(const uint8_t* text, uint32_t length, cell* out) {
    size_t consumed = 0;
    int32_t type = scan(nullptr, text, length, {.one = true, .build = false, .consumed = &consumed});
    if (type <= 0 || type == TYPE_ERROR || consumed != length) return false;
    cell value = UNSET_CELL;
    scan(&value, text, length, {.one = true});
    *out = value;
    return true;
}

}  // namespace

void init() {
    lex = state{};
    lex.capacity = OUTPUT_START_CELLS;
    lex.output = static_cast<cell*>(std::malloc(lex.capacity * sizeof(cell)));
    lex.scratch_size = SCRATCH_BYTES;
    lex.scratch = static_cast<uint8_t*>(std::malloc(lex.scratch_size));
    if (!lex.output || !lex.scratch) fire(err::internal_no_memory);
    collector::set_root_group(collector::ROOT_LEXER, mark_for_gc);
    text_scan::hooks = {scan_one_value,
                        [](cell* destination, const cell* string, int64_t length) {
                            return load_cstring(destination, string, length);
                        },
                        load_one, scan_integer_string, scan_float_string, scan_money_string};
}

cell* alloc_cell(scan_state& s) {
    if (s.out_tail >= lex.capacity) grow_output();
    cell* c = out(s.out_tail++);
    *c = UNSET_CELL;
    if (s.token_breaks > 0) c->header |= FLAG_NEW_LINE;
    return c;
}

void store_series(cell* destination, const cell* first, size_t count, uint32_t type) {
    node n = memory::alloc_cells(int64_t(count > 0 ? count : 1));
    memory::series_buffer* b = memory::buffer(n);
    if (count > 0) std::memcpy(b->cells(), first, count * sizeof(cell));
    b->tail = b->offset + uint32_t(count * sizeof(cell));
    *destination = cell{(destination->header & ~TYPE_MASK) | type, 0, n, 0};
}

void scan_eof(scan_state& s, const uint8_t*, const uint8_t*, uint32_t, bool) {
    s.position = s.input_end;
}

void scan_comment(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool) {
    if (wants(s, EVENT_SCAN)) fire_event(s, EVENT_SCAN, -int32_t(K_COMMENT), nullptr, start, end);
    s.position = end;
}

uint64_t scan_count() { return lex.scans; }

int32_t scan(cell* destination, const uint8_t* input, size_t length, const scan_options& options) {
    lex.scans++;
    const bool one = options.one, load = options.load, build = options.build;
    const cell* callback = options.callback;
    const cell* input_series = options.input_series;
    cell* into = options.into;
    if (into && !block::block_type_q(type_of(into))) into = nullptr;
    // A callback runs code, which may move or change the binary the bytes
    // live in: scan a copy of them.
    scratch_lease lease;
    size_t base = input_series ? size_t(series_head(input_series)) : 0;
    if (input_series && type_of(input_series) == TYPE_BINARY) {
        // The bytes may start past the series' index (a skipped byte-order
        // mark): events count from where they lie in the series.
        memory::series_buffer* b = series_buffer_of(input_series);
        const uint8_t* head = b->data() + base;
        if (input >= head && input <= b->tail_ptr()) base += size_t(input - head);
    }
    if (callback && input_series && type_of(input_series) == TYPE_BINARY && length > 0) {
        uint8_t* copy = lease.take(length);
        std::memcpy(copy, input, length);
        input = copy;
    }
    scan_state s{};
    s.out_head = s.series_start = s.out_tail = lex.last ? lex.last->out_tail : 0;
    s.input_start = s.position = s.token_end = input;
    s.input_end = input + length;
    s.offset_cache_position = input;
    s.line = 1;
    s.forced_type = -1;
    s.entry_state = S_START;
    s.callback = callback;
    s.input_series = input_series;
    s.input_is_string = input_series && type_of(input_series) != TYPE_BINARY;
    s.input_base = base;
    s.load = load && build;
    if (callback) s.event_mask = callbacks.event_mask ? callbacks.event_mask(callback) : EVENT_ALL;
    link(s);
    try {
        scan_tokens(s, one, !load);
        build_result(s, destination, one, options.wrap, build, into, !load);
    } catch (...) {
        if (into && build && !one) keep_completed(s, into);
        s.out_tail = s.out_head;
        unlink(s);
        throw;
    }
    if (options.consumed)
        *options.consumed =
            s.input_is_string ? char_offset(s, s.position) : size_t(s.position - input);
    unlink(s);
    return s.token_type;
}

}  // namespace zef::lexer
