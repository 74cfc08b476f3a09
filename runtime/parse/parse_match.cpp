// PARSE's matching primitives: a literal at the input's position, a
// datatype or typeset rule, and the fast loops that repeat a literal or
// search for one inside one call instead of cycling through the machine.
//
// None of them runs code or allocates, so the addresses they read stay
// good for the whole call. Every one stops at the input's end as the
// /part limit draws it (end_of): no rule consumes past the limit.
#include <algorithm>

#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/actions.h"
#include "runtime/lexer/lexer.h"
#include "runtime/parse/parse.h"
#include "runtime/parse/parse_internal.h"
#include "runtime/eval/stack.h"
#include "runtime/base/fire.h"
#include "runtime/eval/support.h"
#include "runtime/core/names/symbol.h"
#include "runtime/unicode/case_map.h"

namespace zef::parse_dialect::detail {

namespace {

// A literal as string and binary input match it: one character (or byte),
// a class of them (a bitset), or a run of units (a text, a binary, a tag
// with its angle brackets).
struct pattern {
    enum kind_t : uint8_t { NOTHING, CHAR, CLASS, TEXT } kind = NOTHING;
    bool fold = false;
    bool tag = false;
    uint32_t cp = 0;  // CHAR, folded when folding
    const uint8_t* bits = nullptr;
    uint32_t bit_count = 0;
    bool complement = false;
    const uint8_t* text = nullptr;
    uint32_t text_unit = 1;
    int32_t length = 0;

    // Units of input one match covers.
    int32_t span() const { return kind == TEXT ? length + (tag ? 2 : 0) : 1; }
    bool in_class(uint32_t c) const {
        return c < bit_count ? (bits[c >> 3] & (0x80u >> (c & 7))) != 0 : complement;
    }
};

inline uint32_t upper(uint32_t c) { return case_folding::to_upper(c); }

inline uint32_t unit_at(const uint8_t* p, uint32_t unit, int32_t i) {
    return string::get_char(p + uint32_t(i) * unit, unit);
}

pattern pattern_of(const run& r, const cell* rule) {
    pattern pt;
    pt.fold = r.kind == IN_TEXT && r.mode == MODE_FOLD;
    uint32_t t = type_of(rule);
    if (t == TYPE_CHAR) {
        pt.kind = pattern::CHAR;
        pt.cp = pt.fold ? upper(char_value(rule)) : char_value(rule);
    } else if (t == TYPE_BITSET) {
        memory::series_buffer* b = series_buffer_of(rule);
        pt.kind = pattern::CLASS;
        pt.bits = b->head_ptr();
        pt.bit_count = b->used() * 8;
        pt.complement = (b->flags & memory::FLAG_COMPLEMENT) != 0;
    } else if (string::family_q(t) || (t == TYPE_BINARY && r.kind == IN_BYTES)) {
        memory::series_buffer* b = series_buffer_of(rule);
        int32_t len = int32_t(b->length());
        int32_t head = std::clamp(series_head(rule), 0, len);
        pt.kind = pattern::TEXT;
        pt.text_unit = b->unit();
        pt.text = b->head_ptr() + uint32_t(head) * pt.text_unit;
        pt.length = len - head;
        pt.tag = t == TYPE_TAG;
    }
    return pt;
}

// Whether the pattern matches with its first unit at i, all of it before
// `end`.
bool matches_at(const pattern& pt, const uint8_t* p, uint32_t unit, int32_t i, int32_t end) {
    switch (pt.kind) {
        case pattern::CHAR: {
            if (i >= end) return false;
            uint32_t c = unit_at(p, unit, i);
            return (pt.fold ? upper(c) : c) == pt.cp;
        }
        case pattern::CLASS:
            return i < end && pt.in_class(unit_at(p, unit, i));
        case pattern::TEXT: {
            if (int64_t(i) + pt.span() > end) return false;
            if (pt.tag) {
                if (unit_at(p, unit, i) != '<' || unit_at(p, unit, i + 1 + pt.length) != '>') return false;
                i++;
            }
            for (int32_t k = 0; k < pt.length; k++) {
                uint32_t a = unit_at(p, unit, i + k);
                uint32_t b = unit_at(pt.text, pt.text_unit, k);
                if (a != b && !(pt.fold && upper(a) == upper(b))) return false;
            }
            return true;
        }
        default:
            return false;
    }
}

// The comparison of block elements with a literal: the case mode, or for
// lit-word! and lit-path! rules the word equality tests that let a word
// match its literal form.
int compare_op(const run& r, const cell* rule) {
    uint32_t t = type_of(rule);
    if (t == TYPE_LIT_WORD || t == TYPE_LIT_PATH)
        return r.mode == MODE_CASE ? COMP_FIND : COMP_STRICT_EQUAL_WORD;
    return r.mode;
}

inline bool element_matches(const run& r, int32_t i, const cell* rule, int op) {
    cell element = input_cells(r)[i];
    cell literal = *rule;
    return actions::compare(&element, &literal, op);
}

// An empty text matches even at the end of any-string input.
inline bool empty_text_matches(const run& r, const cell* rule) {
    uint32_t t = type_of(rule);
    return r.kind == IN_TEXT && (t == TYPE_STRING || t == TYPE_FILE || t == TYPE_URL);
}

}  // namespace

bool match_literal(run& r, const cell* rule) {
    int32_t end = end_of(r);
    if (r.kind == IN_CELLS) {
        if (r.index >= end || !element_matches(r, r.index, rule, compare_op(r, rule))) return false;
        r.index++;
        return true;
    }
    pattern pt = pattern_of(r, rule);
    if (r.index >= end) return pt.kind == pattern::TEXT && pt.length == 0 && empty_text_matches(r, rule);
    if (!matches_at(pt, input_units(r), r.unit, r.index, end)) return false;
    r.index += pt.span();
    return true;
}

int32_t match_type(run& r, const cell* rule) {
    uint32_t t;
    int32_t advance = 1;
    if (r.kind == IN_CELLS) {
        t = type_of(input_cells(r) + r.index);
    } else {
        // One token read from the bytes, up to the end: its type and the
        // bytes it took, leading white space included; nothing is built.
        size_t consumed = 0;
        lexer::scan_options how{.one = true, .load = true, .build = false, .consumed = &consumed};
        cell* out = stack::push(&NONE_CELL);
        int32_t type = lexer::scan(out, input_units(r) + r.index, size_t(end_of(r) - r.index), how);
        stack::pop(1);
        if (type <= 0) return -1;
        t = uint32_t(type);
        advance = int32_t(consumed);
    }
    bool hit = type_of(rule) == TYPE_DATATYPE ? datatype_id(rule) == t : typeset_has(rule, t);
    return hit ? advance : -1;
}

bool repeat_literal(run& r, const cell* rule, int32_t min, int32_t max, int32_t* count) {
    int32_t end = end_of(r);
    int32_t i = r.index;
    *count = 0;
    if (end - i < min) return false;
    int32_t most = max < 0 ? INT32_MAX : max;
    int32_t n = 0;
    if (r.kind == IN_CELLS) {
        int op = compare_op(r, rule);
        while (n < most && i < end && element_matches(r, i, rule, op)) {
            i++;
            n++;
        }
    } else {
        pattern pt = pattern_of(r, rule);
        const uint8_t* p = input_units(r);
        uint32_t unit = r.unit;
        if (pt.kind == pattern::CLASS && unit == 1) {
            while (n < most && i < end && pt.in_class(p[i])) {
                i++;
                n++;
            }
        } else if (pt.kind == pattern::CHAR && !pt.fold) {
            while (n < most && i < end && unit_at(p, unit, i) == pt.cp) {
                i++;
                n++;
            }
        } else if (pt.kind != pattern::NOTHING && pt.span() == 0) {
            // An empty text matches once and makes no progress, which ends
            // a repetition.
            if (most > 0 && (i < end || empty_text_matches(r, rule))) n = 1;
        } else if (pt.kind != pattern::NOTHING) {
            int32_t span = pt.span();
            while (n < most && matches_at(pt, p, unit, i, end)) {
                i += span;
                n++;
            }
        }
    }
    *count = n;
    if (n < min) return false;
    r.index = i;
    return true;
}

bool find_literal(run& r, const cell* rule, bool thru) {
    int32_t end = end_of(r);
    if (r.kind == IN_CELLS) {
        int op = compare_op(r, rule);
        for (int32_t i = r.index; i < end; i++) {
            if (element_matches(r, i, rule, op)) {
                r.index = thru ? i + 1 : i;
                return true;
            }
        }
        return false;
    }
    pattern pt = pattern_of(r, rule);
    if (pt.kind == pattern::NOTHING) {
        if (r.kind == IN_BYTES) {
            cell bad = *rule;
            fire(err::script_parse_rule, &bad);
        }
        return false;
    }
    const uint8_t* p = input_units(r);
    uint32_t unit = r.unit;
    int32_t span = pt.span();
    int32_t last = end - span;
    int32_t found = -1;
    if (pt.kind == pattern::CHAR && !pt.fold) {
        for (int32_t i = r.index; i <= last; i++) {
            if (unit_at(p, unit, i) == pt.cp) {
                found = i;
                break;
            }
        }
    } else if (span == 0) {
        if (r.index <= end) found = r.index;
    } else {
        for (int32_t i = r.index; i <= last; i++) {
            if (matches_at(pt, p, unit, i, end)) {
                found = i;
                break;
            }
        }
    }
    if (found < 0) return false;
    r.index = thru ? found + span : found;
    return true;
}

int32_t next_alternative(const run& r, int32_t from) {
    const cell* cells = rule_at(r, 0);
    for (int32_t i = from; i < r.rule_length; i++) {
        const cell* c = cells + i;
        if (type_of(c) == TYPE_WORD && symbol::resolve(word_symbol(c)) == ps.bar_symbol) return i;
    }
    return -1;
}

}  // namespace zef::parse_dialect::detail
