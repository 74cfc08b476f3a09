// What the lexer's files share among themselves and nobody else reads: the
// automaton tables, the per-scan record, the global state and the scanner
// and loader entries of every token kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "runtime/base/cell.h"
#include "runtime/base/unwind.h"
#include "runtime/base/value.h"
#include "runtime/lexer/lexer.h"

namespace zef::lexer {

// ---- Byte classes and flags -------------------------------------------------

constexpr uint32_t CLASS_COUNT = 40;
constexpr uint32_t CLASS_MASK = 0xFF;

enum byte_class : uint8_t {
    C_BLANK = 0, C_LF = 1, C_DIGIT = 2, C_ZERO = 3, C_BLOCK_OPEN = 4, C_BLOCK_CLOSE = 5,
    C_PAREN_OPEN = 6, C_PAREN_CLOSE = 7, C_BRACE_OPEN = 8, C_BRACE_CLOSE = 9, C_QUOTE = 10,
    C_HASH = 11, C_APOSTROPHE = 12, C_COLON = 13, C_X = 14, C_T = 15, C_H = 16, C_LOWER_E = 17,
    C_UPPER_E = 18, C_LOWER_HEX = 19, C_UPPER_HEX = 20, C_SLASH = 21, C_BACKSLASH = 22,
    C_LESS = 23, C_GREATER = 24, C_EQUAL = 25, C_PERCENT = 26, C_COMMA = 27, C_SEMICOLON = 28,
    C_AT = 29, C_DOT = 30, C_DOLLAR = 31, C_PLUS = 32, C_MINUS = 33, C_CARET = 34,
    C_CONTROL = 35, C_CONTINUATION = 36, C_OTHER = 37, C_INVALID = 38, C_END = 39,
};

// Flag bits OR-ed over a token's bytes (the byte that ends the token
// included).
constexpr uint32_t F_BRACE_BREAK = 1u << 17;  // set by the braced-string scanner
constexpr uint32_t F_PERCENT = 1u << 18;
constexpr uint32_t F_GREATER = 1u << 19;
constexpr uint32_t F_LESS = 1u << 20;
constexpr uint32_t F_SIGN = 1u << 21;
constexpr uint32_t F_NUL = 1u << 22;
constexpr uint32_t F_HASH = 1u << 23;
constexpr uint32_t F_EXPONENT = 1u << 24;
constexpr uint32_t F_APOSTROPHE = 1u << 25;
constexpr uint32_t F_COLON = 1u << 26;
constexpr uint32_t F_COMMA = 1u << 27;
constexpr uint32_t F_DOT = 1u << 28;
constexpr uint32_t F_CARET = 1u << 29;
constexpr uint32_t F_LEAD_2_3 = 1u << 30;
constexpr uint32_t F_LEAD_4 = 1u << 31;

extern const std::array<uint32_t, 256> byte_classes;

inline uint32_t class_of(uint8_t b) { return byte_classes[b] & CLASS_MASK; }

// ---- Automaton ----------------------------------------------------------------

constexpr uint32_t SCAN_STATES = 65;
constexpr uint32_t ALL_STATES = 102;
constexpr uint32_t LAST_SCANNING = 65;  // above it a state accepts a token

// Scanning states that scanners set as the entry state of the next token.
constexpr uint32_t S_START = 0;
constexpr uint32_t S_BRACED = 4;
constexpr uint32_t S_POINT = 35;
constexpr uint32_t S_PATH = 59;

// Token kinds: the accepting state minus 65.
enum token_kind : uint8_t {
    K_EOF = 1, K_ERROR, K_BLOCK_OPEN, K_BLOCK_CLOSE, K_PAREN_OPEN, K_PAREN_CLOSE, K_BRACE_OPEN,
    K_BRACE_CLOSE, K_MAP_OPEN, K_PATH_HEAD, K_CONSTRUCT, K_COMMENT, K_COMMA, K_STRING, K_WORD,
    K_ISSUE, K_INTEGER, K_REFINEMENT, K_CHAR, K_FILE, K_BINARY, K_PERCENT, K_FLOAT,
    K_SPECIAL_FLOAT, K_TUPLE, K_DATE, K_PAIR, K_POINT, K_TIME, K_MONEY, K_TAG, K_URL, K_EMAIL,
    K_HEX, K_RAW_STRING, K_REF, KIND_COUNT_PLUS_ONE,
};
constexpr uint32_t KIND_COUNT = KIND_COUNT_PLUS_ONE - 1;
constexpr uint32_t accepting(token_kind k) { return LAST_SCANNING + k; }

struct transition_table {
    uint8_t rows[SCAN_STATES][CLASS_COUNT];
};

extern const transition_table transitions;
extern const std::array<int8_t, ALL_STATES> state_types;

// ---- One running scan -------------------------------------------------------

struct scan_state {
    scan_state* next;
    scan_state* previous;
    // Output cells are kept as indexes into the shared buffer, so that its
    // relocation on growth leaves every chained scan valid as it is.
    size_t out_head;
    size_t series_start;  // just after the innermost open-series marker
    size_t out_tail;
    const uint8_t* input_start;
    const uint8_t* input_end;
    const uint8_t* position;
    const uint8_t* token_end;
    uint32_t line;
    // Line feeds met before the token in the last automaton run: a value
    // made while it is 1 or more starts a line.
    uint32_t token_breaks;
    int32_t forced_type;
    int32_t token_type;
    uint32_t entry_state;
    uint32_t previous_state;
    int32_t error_series_type;
    const uint8_t* brace_start;
    uint32_t brace_nesting;
    uint32_t brace_flags;
    uint32_t saved_breaks;
    const cell* callback;
    uint32_t event_mask;
    const cell* input_series;  // string! or binary!, or null for bare bytes
    size_t input_base;         // the series index of the input's first byte or character
    bool input_is_string;
    bool load;
    const uint8_t* offset_cache_position;
    size_t offset_cache_index;
    // Where a trace callback moved the input during the current token; the
    // scan resumes there once the token is done.
    const uint8_t* callback_position;
    // How far line feeds beyond the automaton's token end have been counted
    // (a raw string whose end is searched for by its loader).
    const uint8_t* lines_counted_to;
};

// The lexer's global state: the output buffer every scan appends to, the
// chain of running scans, and the scratch stack where string input is
// turned into UTF-8.
struct state {
    cell* output;
    size_t capacity;
    scan_state* first;
    scan_state* last;
    uint8_t* scratch;
    size_t scratch_size;
    size_t scratch_used;
    uint64_t scans;  // calls of scan since start-up
};

extern state lex;

constexpr size_t OUTPUT_START_CELLS = 1000;
constexpr size_t SCRATCH_BYTES = 100000;

// Bytes taken from the scratch stack for one scan and given back however
// the scan ends; input too large for what is left gets a buffer of its own.
class scratch_lease {
public:
    scratch_lease() = default;
    scratch_lease(const scratch_lease&) = delete;
    scratch_lease& operator=(const scratch_lease&) = delete;
    ~scratch_lease() {
        if (own_) std::free(own_);
        else lex.scratch_used = mark_;
    }

    uint8_t* take(size_t n) {
        mark_ = lex.scratch_used;
        if (n < lex.scratch_size - lex.scratch_used) {
            lex.scratch_used += n;
            return lex.scratch + mark_;
        }
        return take_own(n);
    }

private:
    uint8_t* take_own(size_t n);

    size_t mark_ = lex.scratch_used;
    uint8_t* own_ = nullptr;
};

// The private throw code of a lexical stop: it never leaves the scan.
constexpr uint32_t THROW_LEXER_STOP = 10;

// Error requests of throw_error besides a datatype id.
constexpr int32_t REQ_BAD_CHAR = -1;
constexpr int32_t REQ_MALCONSTRUCT = -2;
constexpr int32_t REQ_MISSING = -3;
constexpr int32_t REQ_MISSING_AT_END = -4;

// Source positions count in throw_error and events as "the innermost open
// series" when null.
[[noreturn]] void throw_error(scan_state& s, const uint8_t* start, const uint8_t* end,
                              int32_t request);
[[noreturn]] inline void stop() { throw unwind{THROW_LEXER_STOP}; }

// Fires a trace event; answers whether the scan goes on with it. `type`
// is a datatype id, 0, or minus a token kind.
bool fire_event(scan_state& s, uint32_t event, int32_t type, const cell* value,
                const uint8_t* start, const uint8_t* end);
inline bool wants(const scan_state& s, uint32_t event) {
    return s.callback != nullptr && (s.event_mask & event) != 0;
}
size_t char_offset(scan_state& s, const uint8_t* position);
// The byte position of a character index of string input, kept within it.
const uint8_t* position_of_char(scan_state& s, size_t index);

// ---- Output buffer ----------------------------------------------------------

// A fresh unset! cell at the output tail, starting a line when a line feed
// came before the token; the address is good until the next allocation.
cell* alloc_cell(scan_state& s);
inline cell* out(size_t index) { return lex.output + index; }
inline size_t produced(const scan_state& s) { return s.out_tail - s.out_head; }

// Makes the destination a new series of the type holding copies of the
// cells; the destination's header flags stay (a closed series keeps the
// new-line flag its marker got).
void store_series(cell* destination, const cell* first, size_t count, uint32_t type);

// ---- Nesting ------------------------------------------------------------------

constexpr uint32_t MARKER_TYPE = TYPE_TRIPLE;

inline bool has_marker(const scan_state& s) { return s.series_start > s.out_head; }
inline cell* innermost_marker(const scan_state& s) { return out(s.series_start - 1); }
// A marker's words: word 1 how many cells back the enclosing marker is,
// word 2 its kind (the series type in the low 16 bits, the commas of a
// point above them), word 3 the byte offset of its opening delimiter in
// the input.
inline uint32_t marker_back(const cell* m) { return uint32_t(triple_first(m)); }
inline uint32_t marker_kind(const cell* m) { return uint32_t(triple_second(m)); }
inline void set_marker_kind(cell* m, uint32_t kind) { set_triple_second(m, int32_t(kind)); }
inline uint32_t marker_type(const cell* m) { return marker_kind(m) & 0xFFFF; }
inline uint32_t marker_offset(const cell* m) { return uint32_t(triple_third(m)); }
inline bool is_marker(const cell* c) { return type_of(c) == MARKER_TYPE; }

void open_series(scan_state& s, uint32_t type, const uint8_t* start, const uint8_t* end);
int32_t close_series(scan_state& s, const uint8_t* start, const uint8_t* end, int32_t type,
                     bool silent);
void close_all(scan_state& s);
void path_element_end(scan_state& s);

// The classes after which a path element ends the path.
constexpr bool path_ending_q(uint32_t cls) {
    switch (cls) {
        case C_BLANK: case C_LF: case C_BLOCK_OPEN: case C_BLOCK_CLOSE: case C_PAREN_OPEN:
        case C_PAREN_CLOSE: case C_BRACE_OPEN: case C_QUOTE: case C_COLON: case C_LESS:
        case C_SEMICOLON: case C_OTHER: case C_INVALID: case C_END:
            return true;
        default:
            return false;
    }
}

// ---- Token kinds --------------------------------------------------------------

using token_fn = void (*)(scan_state& s, const uint8_t* start, const uint8_t* end,
                          uint32_t flags, bool load);

struct kind_entry {
    token_fn scanner;
    token_fn loader;
};

extern const kind_entry kinds[KIND_COUNT + 1];

// Structural scanners.
void scan_eof(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_error(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_open(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_block_close(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_paren_close(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_brace_open(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_brace_close(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_map_open(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_path_head(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_construct(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_comment(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_comma(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);

// Text.
void check_text(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_string(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_char(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_file(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_binary(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_tag(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_url(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_email(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_raw_string(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_ref(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);

// Numbers and their relatives.
void load_integer(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_hex(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_float(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_percent(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_special_float(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_tuple(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_pair(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_point(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_time(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_date(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_money(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);

// Words.
void scan_word(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_word(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void scan_issue(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);
void load_refinement(scan_state&, const uint8_t*, const uint8_t*, uint32_t, bool);

// The token start moved past the Unicode spaces that open a word token.
const uint8_t* skip_unicode_spaces(const uint8_t* start, const uint8_t* end);

// ---- Shared readers -----------------------------------------------------------

constexpr size_t MAX_FLOAT_TEXT = 312;  // longer decimal text is refused
constexpr uint32_t MAX_TUPLE_PARTS = 12;

inline bool digit_q(uint32_t c) { return c >= '0' && c <= '9'; }
inline int hex_digit(uint32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

// Whether the bytes after a `(` make it a point literal.
bool point_ahead_q(const uint8_t* p, const uint8_t* end);

// The trace events' word for an event bit.
void event_word(cell* c, uint32_t event);
// A word of the subtype bound to the global context, named by UTF-8 bytes.
void make_word(cell* c, const uint8_t* name, size_t length, uint32_t type);

// Decodes the escape after a `^`; answers the position after it, or null
// for an invalid escape.
const uint8_t* decode_escape(const uint8_t* p, const uint8_t* end, uint32_t* cp);

// Decodes one UTF-8 character; answers the position after it, or null for
// a malformed, overlong or surrogate sequence or one cut by the end.
const uint8_t* decode_utf8(const uint8_t* p, const uint8_t* end, uint32_t* cp);

// Decimal text to a correctly rounded double with 10^adjust applied; false
// when the text is not a whole decimal number.
bool read_decimal(const uint8_t* start, const uint8_t* end, int32_t adjust, double* out);
// The float syntax check: digits, one point, an exponent, apostrophes.
bool float_syntax_q(const uint8_t* start, const uint8_t* end);
// Reads a special float (1.#NaN, -1.#INF); false when malformed.
bool special_float(const uint8_t* start, const uint8_t* end, double* out);


}  // namespace zef::lexer
