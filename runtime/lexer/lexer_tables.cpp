// The automaton's constant tables: byte classes with their flags, the
// transitions of the 65 scanning states written in the notation the lexer's
// developers read them in, the datatype each state reports, and the scanner
// and loader of each token kind.
#include <array>
#include <string_view>

#include "runtime/lexer/lexer_internal.h"

namespace zef::lexer {

namespace {

constexpr uint32_t class_and_flags(uint32_t b) {
    uint32_t c = C_OTHER;
    if (b == 0) c = C_END;
    else if (b == '\t' || b == '\r' || b == ' ') c = C_BLANK;
    else if (b == '\n') c = C_LF;
    else if (b < 0x20) c = C_CONTROL;
    else if (b >= '1' && b <= '9') c = C_DIGIT;
    else if (b == 0x7F || (b >= 0x80 && b <= 0xBF)) c = C_CONTINUATION;
    else if (b == 0xC0 || b == 0xC1 || b >= 0xF8) c = C_INVALID;
    else if (b >= 0x80) c = C_OTHER;
    else if ((b >= 'a' && b <= 'd') || b == 'f') c = C_LOWER_HEX;
    else if ((b >= 'A' && b <= 'D') || b == 'F') c = C_UPPER_HEX;
    else {
        switch (b) {
            case '0': c = C_ZERO; break;
            case '[': c = C_BLOCK_OPEN; break;
            case ']': c = C_BLOCK_CLOSE; break;
            case '(': c = C_PAREN_OPEN; break;
            case ')': c = C_PAREN_CLOSE; break;
            case '{': c = C_BRACE_OPEN; break;
            case '}': c = C_BRACE_CLOSE; break;
            case '"': c = C_QUOTE; break;
            case '#': c = C_HASH; break;
            case '\'': c = C_APOSTROPHE; break;
            case ':': c = C_COLON; break;
            case 'X': case 'x': c = C_X; break;
            case 'T': c = C_T; break;
            case 'h': c = C_H; break;
            case 'e': c = C_LOWER_E; break;
            case 'E': c = C_UPPER_E; break;
            case '/': c = C_SLASH; break;
            case '\\': c = C_BACKSLASH; break;
            case '<': c = C_LESS; break;
            case '>': c = C_GREATER; break;
            case '=': c = C_EQUAL; break;
            case '%': c = C_PERCENT; break;
            case ',': c = C_COMMA; break;
            case ';': c = C_SEMICOLON; break;
            case '@': c = C_AT; break;
            case '.': c = C_DOT; break;
            case '$': c = C_DOLLAR; break;
            case '+': c = C_PLUS; break;
            case '-': c = C_MINUS; break;
            case '^': c = C_CARET; break;
            default: break;
        }
    }
    uint32_t f = 0;
    switch (b) {
        case '%': f = F_PERCENT; break;
        case '>': f = F_GREATER; break;
        case '<': f = F_LESS; break;
        case '+': case '-': f = F_SIGN; break;
        case 0: f = F_NUL; break;
        case '#': f = F_HASH; break;
        case 'E': case 'e': f = F_EXPONENT; break;
        case '\'': f = F_APOSTROPHE; break;
        case ':': f = F_COLON; break;
        case ',': f = F_COMMA; break;
        case '.': f = F_DOT; break;
        case '^': f = F_CARET; break;
        default:
            if (b >= 0xC2 && b <= 0xEF) f = F_LEAD_2_3;
            else if (b >= 0xF0 && b <= 0xF7) f = F_LEAD_4;
            break;
    }
    return c | f;
}

template <size_t... I>
constexpr std::array<uint32_t, 256> make_classes(std::index_sequence<I...>) {
    return {class_and_flags(I)...};
}

// One row per scanning state: "else T" names the target of every class
// not listed, then "classes T" pairs; a target is sN (go on in state N) or
// =kind (accept that token kind without taking the byte).
constexpr std::string_view TRANSITION_ROWS[SCAN_STATES] = {
    // s0 start
    "else s52; 0-1,35 s0; 2-3 s23; 4 =block-open; 5 =block-close; 6 =paren-open; "
    "7 =paren-close; 8 =brace-open; 9,22,36,38 =error; 10 s2; 11 s16; 12-13 s51; "
    "18,20 s40; 21 s13; 23 s43; 25 s58; 26 s6; 27 =comma; 28 s1; 29 s57; 30 s49; 31 s36; "
    "32-33 s47; 39 =eof",
    // s1 comment
    "else s1; 1,39 =comment; 38 =error",
    // s2 string
    "else s2; 1,38-39 =error; 10 =string; 34 s3",
    // s3 string-escape
    "else s2; 38-39 =error",
    // s4 braced
    "else s4; 8 =brace-open; 9 =brace-close; 34 s5; 38-39 =error",
    // s5 braced-escape
    "else s4; 38-39 =error",
    // s6 percent
    "else s7; 0-1,4-7,9,28-29,35,39 =word; 8 s10; 10 s8; 13 s54; 26 s9; 38 =error",
    // s7 file
    "else s7; 0-1,4-9,13,28-29,39 =file; 10,38 =error",
    // s8 quoted-file
    "else s8; 1,38-39 =error; 10 =file",
    // s9 percents
    "else s7; 0-1,4-7,9-10,22,28,35,39 =word; 8 s10; 26 s9; 38 =error",
    // s10 raw-body
    "else s10; 9 s11; 38-39 =error",
    // s11 raw-close
    "else s10; 9 s11; 26 s12; 38-39 =error",
    // s12 raw-percents
    "else =error; 0-1,4-8,10,23,28,35,39 =raw-string; 26 s12",
    // s13 slash
    "else s14; 0-1,4-11,28-29,35,39 =word; 13 s53; 21 s15; 27,38 =error",
    // s14 refinement
    "else s14; 0-1,4-10,21,28-29,35,39 =refinement; 13,27,38 =error",
    // s15 slashes
    "else s52; 0-1,4-11,28-29,35,39 =word; 21 s15; 26-27,31,38 =error",
    // s16 hash
    "else s22; 0-1,5,7,9,13,23-24,27,38 =error; 4 =map-open; 6 s21; 8 s17; 10 s19; "
    "28-29,35,39 =issue",
    // s17 binary
    "else =error; 0-3,14-21,25,32,37 s17; 9 =binary; 28 s18",
    // s18 binary-comment
    "else s18; 1 s17; 38-39 =error",
    // s19 char
    "else s19; 10 =char; 34 s20; 38-39 =error",
    // s20 char-escape
    "else s19; 38-39 =error",
    // s21 construct
    "else s21; 7 =construct; 38-39 =error",
    // s22 issue
    "else s22; 0-1,4-10,28-29,35,39 =issue; 13,21,38 =error",
    // s23 digits
    "else =integer; 2-3,12 s23; 11 s16; 13 s31; 14 s33; 15,21,33 s30; 16 s42; 17 s26; "
    "18 s27; 19,22,24-25,31-32,34,36-38 =error; 20 s39; 26 =percent; 29 s56; 30 s24",
    // s24 point
    "else =error; 0-1,4-10,21,23,27-28,35,39 =float; 2-3,12 s25; 11 s28; 14 s33; "
    "17-18 s26; 26 =percent",
    // s25 fraction
    "else =float; 2-3,12 s25; 11,15-16,19-20,22,24-25,31-34,36-38 =error; 14 s33; "
    "17-18 s26; 26 =percent; 29 s56; 30 s29",
    // s26 exponent
    "else =error; 0-1,4-10,13,21,23,27-28,35,39 =float; 2-3,32-33 s26; 26 =percent; "
    "29 s56",
    // s27 digits-E
    "else =float; 2-3 s27; 11-12,14-15,17,19,22,24-25,28,31,34,36-38 =error; 16 s42; "
    "18,20 s40; 26 =percent; 29 s56; 30 s29; 32-33 s26",
    // s28 special
    "else =special-float; 2 =float; 11-13,26,29,31,34,38 =error; "
    "14-20,24-25,30,32-33,36-37 s28",
    // s29 tuple
    "else =error; 0-1,4-10,13,21,23,28,35,39 =tuple; 2-3,30 s29",
    // s30 date
    "else s30; 0-1,4-10,23,28,31,35,39 =date; 26-27,29,34,36,38 =error",
    // s31 time-colon
    "else =error; 2-3 s32",
    // s32 time
    "else =error; 0-1,4-10,21,23,28,35,39 =time; 2-3,13,30 s32",
    // s33 pair-x
    "else =error; 2-3,32-33 s34; 29 s56",
    // s34 pair
    "else =error; 0-1,4-10,13,21,23,28,35,39 =pair; 2-3,17-18,30 s34; 29 s56",
    // s35 point-literal
    "else =error; 0,2-3,5,11,17-20,27,30,32-33,37 s35; 7 =point",
    // s36 money-sign
    "else =error; 2-3 s37",
    // s37 money
    "else =error; 0-1,4-11,13,21,23,28,35,39 =money; 2-3,12 s37; 30 s38",
    // s38 money-fraction
    "else =error; 0-1,4-11,13,21,23,28,35,39 =money; 2-3,12 s38",
    // s39 hex-mixed
    "else =error; 2-3,18,20 s39; 16 s41; 29 s56",
    // s40 hex-letters
    "else =word; 2-3,18,20 s40; 12,14-15,17,19,23-25,30,32-34,36-37 s52; 13 s53; 16 s41; "
    "21 =path-head; 26-27,38 =error; 29 s56; 31 s37",
    // s41 hex-h
    "else s52; 0-1,4-10,22,28,35,39 =hex; 11,26-27,38 =error; 13 s53; 21 =path-head; "
    "29 s56; 31 s37",
    // s42 digits-h
    "else =error; 0-1,4-10,22-23,28,35,39 =hex; 21 =path-head; 29 s56; 31 s37",
    // s43 less
    "else s44; 0-1,4-10,28,35,39 =word; 12 s46; 13 s53; 23 s43; 24-25,33 s52; 38 =error",
    // s44 tag
    "else s44; 10 s45; 12 s46; 24 =tag; 38-39 =error",
    // s45 tag-dquote
    "else s45; 10 s44; 38-39 =error",
    // s46 tag-squote
    "else s46; 12 s44; 38-39 =error",
    // s47 sign
    "else s52; 0-1,4-11,22,28,35,39 =word; 2-3 s23; 12,26,34,38 =error; 21 =path-head; "
    "30 s49; 31 s37",
    // s48 quoted-sign
    "else s52; 0-1,4-11,22,28,35,39 =word; 12,26,31,34,38 =error; 21 =path-head",
    // s49 dot
    "else s52; 0-1,4-11,22,28,35,39 =word; 2-3,32-33 s50; 13 s53; 21 =path-head; "
    "26-27,31,38 =error; 29 s56",
    // s50 dot-digits
    "else =error; 0-1,4-10,13,21,23,35,39 =float; 2-3,17-18,32-33 s50; 14 s33; "
    "26 =percent; 29 s56",
    // s51 quote
    "else =error; 14-20,24,30,34,36-37 s52; 21 s13; 23 s43; 25 s58; 26 s54; 32-33 s48",
    // s52 word
    "else s52; 0-1,4-11,22-23,28,35,39 =word; 13 s53; 21 =path-head; 26-27,38 =error; "
    "29 s56; 31 s36",
    // s53 colon
    "else s55; 0-1,4-10,22,28,35,39 =word; 23,38 =error",
    // s54 percent-word
    "else =error; 0-1,4-9,22,28,35,39 =word; 26 s54",
    // s55 url
    "else s55; 0-1,4-10,22-23,28,35,39 =url; 24,34,38 =error",
    // s56 email
    "else =email; 2-3,14-20,26,30,32-33,36-37 s56; 11-13,24-25,27,29,31,34,38 =error",
    // s57 ref
    "else s57; 0-1,4-10,23,28,35,39 =ref; 11-12,22,24-25,27,29,31,34,38 =error",
    // s58 equal
    "else s52; 0-1,4-10,13,22,28,35,39 =word; 11,26-27,29,31,38 =error; 21 =path-head",
    // s59 path-start
    "else =error; 2-3 s60; 6 =paren-open; 7 =paren-close; 10 s2; 11 s63; 12-13 s61; "
    "14-20,24-25,30,36-37 s62; 23 s43; 29 s57; 31 s36; 32-33 s64",
    // s60 path-digits
    "else =error; 0-1,4-10,13,21,23,28,35,39 =integer; 2-3,12 s60; 14 s33; 17-18 s26; "
    "26 =percent; 29 s56; 30 s24",
    // s61 path-quote
    "else =error; 14-20,23-25,30,32-33,36-37 s62",
    // s62 path-word
    "else s62; 0-1,4-10,13,21-22,28,35,39 =word; 11,26-27,38 =error; 29 s56; 31 s36",
    // s63 path-hash
    "else s22; 0-1,5-9,13,21,23-25,27-29,35,38-39 =error; 4 s21; 10 s19",
    // s64 path-sign
    "else =word; 2-3 s60; 11-12,23,26-27,34,38 =error; 14-20,24-25,30,36-37 s62; 29 s56; "
    "31 s36",
};

constexpr std::string_view KIND_NAMES[KIND_COUNT + 1] = {
    "",           "eof",      "error",     "block-open", "block-close", "paren-open",
    "paren-close", "brace-open", "brace-close", "map-open", "path-head", "construct",
    "comment",    "comma",    "string",    "word",       "issue",       "integer",
    "refinement", "char",     "file",      "binary",     "percent",     "float",
    "special-float", "tuple", "date",      "pair",       "point",       "time",
    "money",      "tag",      "url",       "email",      "hex",         "raw-string",
    "ref",
};

// A malformed row stops the build: the throws below are not constant
// expressions.
constexpr uint32_t parse_number(std::string_view text) {
    if (text.empty()) throw "empty number in a transition row";
    uint32_t n = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') throw "bad digit in a transition row";
        n = n * 10 + uint32_t(ch - '0');
    }
    return n;
}

constexpr uint8_t parse_target(std::string_view text) {
    if (!text.empty() && text[0] == 's') {
        uint32_t n = parse_number(text.substr(1));
        if (n >= SCAN_STATES) throw "target state out of range";
        return uint8_t(n);
    }
    if (!text.empty() && text[0] == '=') {
        for (uint32_t k = 1; k <= KIND_COUNT; k++)
            if (KIND_NAMES[k] == text.substr(1)) return uint8_t(accepting(token_kind(k)));
    }
    throw "unknown target in a transition row";
}

constexpr std::string_view trim(std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
}

constexpr std::array<uint8_t, CLASS_COUNT> parse_row(std::string_view row) {
    std::array<uint8_t, CLASS_COUNT> out{};
    std::array<bool, CLASS_COUNT> listed{};
    bool has_else = false;
    while (!row.empty()) {
        size_t semi = row.find(';');
        std::string_view item = trim(row.substr(0, semi));
        row = semi == std::string_view::npos ? std::string_view{} : row.substr(semi + 1);
        size_t space = item.find(' ');
        if (space == std::string_view::npos) throw "transition item without a target";
        std::string_view classes = item.substr(0, space);
        uint8_t target = parse_target(trim(item.substr(space + 1)));
        if (classes == "else") {
            if (has_else) throw "two else targets in a row";
            has_else = true;
            for (uint32_t c = 0; c < CLASS_COUNT; c++)
                if (!listed[c]) out[c] = target;
            continue;
        }
        if (!has_else) throw "a row starts with its else target";
        while (!classes.empty()) {
            size_t comma = classes.find(',');
            std::string_view range = classes.substr(0, comma);
            classes =
                comma == std::string_view::npos ? std::string_view{} : classes.substr(comma + 1);
            size_t dash = range.find('-');
            uint32_t lo = parse_number(range.substr(0, dash));
            uint32_t hi =
                dash == std::string_view::npos ? lo : parse_number(range.substr(dash + 1));
            if (hi >= CLASS_COUNT || lo > hi) throw "class out of range";
            for (uint32_t c = lo; c <= hi; c++) {
                if (listed[c]) throw "a class listed twice in a row";
                listed[c] = true;
                out[c] = target;
            }
        }
    }
    if (!has_else) throw "a row without an else target";
    return out;
}

constexpr transition_table make_transitions() {
    transition_table t{};
    for (uint32_t s = 0; s < SCAN_STATES; s++) {
        std::array<uint8_t, CLASS_COUNT> row = parse_row(TRANSITION_ROWS[s]);
        for (uint32_t c = 0; c < CLASS_COUNT; c++) t.rows[s][c] = row[c];
    }
    return t;
}

}  // namespace

// The prior extern declarations in the header give these external linkage.
constexpr std::array<uint32_t, 256> byte_classes = make_classes(std::make_index_sequence<256>{});
constexpr transition_table transitions = make_transitions();

constexpr std::array<int8_t, ALL_STATES> state_types = {
    // scanning states: the guess when the input ends inside them
    0, 0,                                                            // s0-s1
    TYPE_STRING, TYPE_STRING, TYPE_STRING, TYPE_STRING,             // s2-s5
    TYPE_FILE, TYPE_FILE, TYPE_FILE, TYPE_FILE,                     // s6-s9
    TYPE_STRING, TYPE_STRING, TYPE_STRING,                          // s10-s12
    TYPE_WORD, TYPE_REFINEMENT, TYPE_WORD, TYPE_ISSUE, TYPE_BINARY,  // s13-s17
    0, TYPE_CHAR, TYPE_CHAR, 0, TYPE_ISSUE, TYPE_INTEGER,           // s18-s23
    TYPE_FLOAT, TYPE_FLOAT, TYPE_FLOAT, TYPE_FLOAT, TYPE_FLOAT,     // s24-s28
    TYPE_TUPLE, TYPE_DATE, TYPE_TIME, TYPE_TIME, TYPE_PAIR, TYPE_PAIR,  // s29-s34
    TYPE_POINT2D, TYPE_MONEY, TYPE_MONEY, TYPE_MONEY, 0,            // s35-s39
    TYPE_INTEGER, TYPE_WORD, TYPE_INTEGER,                          // s40-s42
    TYPE_TAG, TYPE_TAG, TYPE_TAG, TYPE_TAG,                         // s43-s46
    TYPE_WORD, TYPE_WORD, TYPE_WORD, TYPE_FLOAT, TYPE_WORD, TYPE_WORD,  // s47-s52
    TYPE_SET_WORD, TYPE_WORD, TYPE_URL, TYPE_EMAIL, TYPE_REF, TYPE_WORD,  // s53-s58
    TYPE_PATH, TYPE_INTEGER, TYPE_WORD, TYPE_WORD, TYPE_ISSUE, TYPE_WORD,  // s59-s64
    0,                                                               // s65, never entered
    // accepting states, by token kind
    0, TYPE_ERROR, 0, 0, 0, 0, 0, TYPE_STRING, 0, 0, 0, 0, 0,        // eof .. comma
    TYPE_STRING, TYPE_WORD, TYPE_ISSUE, TYPE_INTEGER, TYPE_REFINEMENT, TYPE_CHAR, TYPE_FILE,
    TYPE_BINARY, TYPE_PERCENT, TYPE_FLOAT, TYPE_FLOAT, TYPE_TUPLE, TYPE_DATE, TYPE_PAIR,
    TYPE_POINT2D, TYPE_TIME, TYPE_MONEY, TYPE_TAG, TYPE_URL, TYPE_EMAIL, TYPE_INTEGER,
    TYPE_STRING, TYPE_REF,
};

// Every scanning row must accept at the end of the input, and the two
// entry-only states are reached from no other state.
constexpr bool table_is_closed() {
    for (uint32_t s = 0; s < SCAN_STATES; s++) {
        if (transitions.rows[s][C_END] <= LAST_SCANNING) return false;
        for (uint32_t c = 0; c < CLASS_COUNT; c++) {
            uint8_t t = transitions.rows[s][c];
            if (t == LAST_SCANNING || ((t == S_POINT || t == S_PATH) && t != s)) return false;
        }
    }
    return true;
}
static_assert(table_is_closed(), "the transition table must end every token at the input end");
static_assert(state_types[LAST_SCANNING + K_REF] == TYPE_REF && state_types[S_PATH] == TYPE_PATH,
              "one type per state");

const kind_entry kinds[KIND_COUNT + 1] = {
    {nullptr, nullptr},
    {scan_eof, nullptr},                // eof
    {scan_error, nullptr},              // error
    {scan_open, nullptr},               // block-open
    {scan_block_close, nullptr},        // block-close
    {scan_open, nullptr},               // paren-open
    {scan_paren_close, nullptr},        // paren-close
    {scan_brace_open, nullptr},         // brace-open
    {scan_brace_close, nullptr},        // brace-close
    {scan_map_open, nullptr},           // map-open
    {scan_path_head, nullptr},          // path-head
    {scan_construct, nullptr},          // construct
    {scan_comment, nullptr},            // comment
    {scan_comma, nullptr},              // comma
    {check_text, load_string},          // string
    {scan_word, load_word},             // word
    {scan_issue, load_word},            // issue
    {nullptr, load_integer},            // integer
    {nullptr, load_refinement},         // refinement
    {nullptr, load_char},               // char
    {nullptr, load_file},               // file
    {nullptr, load_binary},             // binary
    {nullptr, load_percent},            // percent
    {nullptr, load_float},              // float
    {nullptr, load_special_float},      // special-float
    {nullptr, load_tuple},              // tuple
    {nullptr, load_date},               // date
    {nullptr, load_pair},               // pair
    {nullptr, load_point},              // point
    {nullptr, load_time},               // time
    {nullptr, load_money},              // money
    {nullptr, load_tag},                // tag
    {nullptr, load_url},                // url
    {nullptr, load_email},              // email
    {nullptr, load_hex},                // hex
    {nullptr, load_raw_string},         // raw-string
    {nullptr, load_ref},                // ref
};

}  // namespace zef::lexer
