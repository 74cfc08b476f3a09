// Words and their relatives: word!, set-word!, get-word!, lit-word!,
// refinement! and issue! all end in one word loader; construction syntax
// #(...) makes true, false, none, unset and datatypes. Words are cut at, and
// skip, the Unicode spaces that the automaton cannot see.
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/lexer/lexer_internal.h"
#include "runtime/lexer/lexer_values.h"

namespace zef::lexer {

namespace {

// U+0085, U+00A0, U+1680, U+2000-U+200B, U+2028, U+2029, U+202F, U+205F,
// U+3000 and U+180E.
bool unicode_space_q(uint32_t cp) {
    switch (cp) {
        case 0x85: case 0xA0: case 0x1680: case 0x180E: case 0x2028: case 0x2029: case 0x202F:
        case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200B;
    }
}

// The end of the word's first run of characters up to a Unicode space;
// null for malformed UTF-8.
const uint8_t* cut_at_unicode_space(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
        if (*p < 0x80) {
            p++;
            continue;
        }
        uint32_t cp;
        const uint8_t* next = decode_utf8(p, end, &cp);
        if (!next) return nullptr;
        if (unicode_space_q(cp)) return p;
        p = next;
    }
    return end;
}

bool valid_utf8_q(const uint8_t* p, const uint8_t* end) {
    while (p < end) {
        if (*p < 0x80) {
            p++;
            continue;
        }
        uint32_t cp;
        p = decode_utf8(p, end, &cp);
        if (!p) return false;
    }
    return true;
}

uint32_t token_flags(const uint8_t* p, const uint8_t* end) {
    uint32_t flags = 0;
    for (; p < end; p++) flags |= byte_classes[*p] & ~CLASS_MASK;
    return flags;
}

bool any_word_q(int32_t t) { return t >= int32_t(TYPE_WORD) && t <= int32_t(TYPE_ISSUE); }

struct construct_value {
    const char* name;
    uint32_t length;
    cell value;
};

const construct_value CONSTRUCTS[] = {
    {"true", 4, TRUE_CELL},
    {"false", 5, FALSE_CELL},
    {"none", 4, NONE_CELL},
    {"unset", 5, UNSET_CELL},
};

inline uint8_t lower(uint8_t b) { return b >= 'A' && b <= 'Z' ? uint8_t(b + 32) : b; }

bool same_text_q(const uint8_t* p, size_t n, const char* name, size_t length) {
    if (n != length) return false;
    for (size_t i = 0; i < n; i++)
        if (lower(p[i]) != uint8_t(name[i])) return false;
    return true;
}

// The first datatype, in id order, whose name (with its "!") begins with
// the text; 0 when none does.
uint32_t datatype_by_prefix(const uint8_t* p, size_t n) {
    if (n == 0) return 0;
    for (uint32_t t = 1; t <= datatype::highest_type; t++) {
        const char* name = datatype::registry[t].name;
        if (!name || n > datatype::registry[t].name_length + 1) continue;
        size_t i = 0;
        while (i < n && lower(uint8_t(name[i])) == lower(p[i])) i++;
        if (i == n) return t;
    }
    return 0;
}

constexpr words::word_slot EVENT_WORDS[] = {words::W_PRESCAN, words::W_SCAN, words::W_LOAD,
                                            words::W_OPEN,    words::W_CLOSE, words::W_ERROR};

}  // namespace

void make_word(cell* c, const uint8_t* name, size_t length, uint32_t type) {
    word::make_global(symbol::make_from_utf8(name, uint32_t(length)), c);
    cell_ops::set_type(c, type);
}

void event_word(cell* c, uint32_t event) {
    uint32_t i = 0;
    while ((1u << i) != event && i < 5) i++;
    *c = *words::global(EVENT_WORDS[i]);
}

const uint8_t* skip_unicode_spaces(const uint8_t* start, const uint8_t* end) {
    const uint8_t* p = start;
    while (p < end && *p >= 0x80) {
        uint32_t cp;
        const uint8_t* next = decode_utf8(p, end, &cp);
        if (!next || !unicode_space_q(cp)) break;
        p = next;
    }
    return p;
}

// Decides the subtype from the colons and the quote; a word runs only up
// to a Unicode space, the rest is scanned again.
void scan_word(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool) {
    const uint8_t* cut = cut_at_unicode_space(start, end);
    if (!cut) throw_error(s, start, end, TYPE_WORD);
    if (cut != end) {
        end = cut;
        s.token_end = s.position = cut;
        flags = token_flags(start, end);
    }
    uint32_t type = TYPE_WORD;
    if (flags & F_COLON) {
        bool first = *start == ':', last = end[-1] == ':';
        if (first && !last) {
            type = TYPE_GET_WORD;
        } else if (!first && last) {
            type = TYPE_SET_WORD;
        } else if (s.entry_state == S_PATH && end < s.input_end && *end == ':') {
            // A slash after the colon is the path's error, reported when the
            // path ends.
            if (end + 1 < s.input_end && end[1] != '/' && !path_ending_q(class_of(end[1])))
                throw_error(s, start, end, TYPE_WORD);
        } else {
            throw_error(s, start, end, TYPE_WORD);
        }
    }
    if (*start == '\'') {
        if (type == TYPE_SET_WORD) throw_error(s, start, end, TYPE_LIT_WORD);
        type = TYPE_LIT_WORD;
    }
    s.token_type = int32_t(type);
}

void load_word(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    int32_t type = s.forced_type > 0 ? s.forced_type : s.token_type;
    if (!any_word_q(type)) type = TYPE_WORD;
    const uint8_t* name = start;
    const uint8_t* name_end = end;
    switch (type) {
        case TYPE_REFINEMENT: case TYPE_ISSUE:
            name++;
            if (name >= name_end) throw_error(s, start, end, type);
            break;
        case TYPE_GET_WORD: case TYPE_LIT_WORD:
            name++;
            break;
        case TYPE_SET_WORD:
            name_end--;
            break;
        default:
            break;
    }
    if (name >= name_end || !valid_utf8_q(name, name_end)) throw_error(s, start, end, type);
    if (load) make_word(alloc_cell(s), name, size_t(name_end - name), uint32_t(type));
    s.token_type = type;
    s.position = end;
}

void scan_issue(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool) {
    if (*start != '#' || end - start < 2) throw_error(s, start, end, TYPE_ISSUE);
    s.forced_type = TYPE_ISSUE;
    s.token_type = TYPE_ISSUE;
}

void load_refinement(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t flags,
                     bool load) {
    s.token_type = TYPE_REFINEMENT;
    if (!load) return;
    s.forced_type = TYPE_REFINEMENT;
    load_word(s, start, end, flags, true);
}

// #(true), #(none), #(integer!), #(int): the token ends at its `)`.
void scan_construct(scan_state& s, const uint8_t* start, const uint8_t* end, uint32_t, bool load) {
    s.position = end + 1;
    if (end - start < 2 || *start != '#') throw_error(s, start, end + 1, REQ_MALCONSTRUCT);
    const uint8_t* text = start + 2;
    size_t n = size_t(end - text);
    for (const construct_value& v : CONSTRUCTS) {
        if (!same_text_q(text, n, v.name, v.length)) continue;
        s.token_type = int32_t(type_of(&v.value));
        if (load) {
            cell* c = alloc_cell(s);
            uint32_t flags = c->header & ~TYPE_MASK;
            *c = v.value;
            c->header = flags | type_of(&v.value);
        }
        return;
    }
    uint32_t t = datatype_by_prefix(text, n);
    if (t == 0) throw_error(s, start, end + 1, REQ_MALCONSTRUCT);
    s.token_type = int32_t(t);
    if (load) set_cell(alloc_cell(s), TYPE_DATATYPE, t, 0, 0);
}

}  // namespace zef::lexer
