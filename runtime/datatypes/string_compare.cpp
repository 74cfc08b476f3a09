// Text comparison and the small searches inside one string that the
// lexer, PARSE and the other datatypes use.
#include <algorithm>

#include "runtime/actions.h"
#include "runtime/datatypes/string.h"
#include "runtime/symbol.h"
#include "runtime/unicode/case_map.h"

namespace zef::string {

namespace {

inline uint32_t upper(uint32_t cp) { return case_folding::to_upper(cp); }

// A symbol! operand compares through the string of its name.
cell text_operand(const cell* c) {
    if (type_of(c) != TYPE_SYMBOL) return *c;
    cell sym = *c;
    return cell{TYPE_STRING, 0, symbol::string_cache(&sym), 0};
}

// For these operations only zero or non-zero counts, which lets compare_text answer 1 on unequal
// lengths without reading any text.
inline bool equality_op(int op) {
    return op == COMP_EQUAL || op == COMP_NOT_EQUAL || op == COMP_STRICT_EQUAL || op == COMP_FIND_KEY;
}

// Takes 64 bits so that a difference of two 32-bit lengths cannot overflow.
inline int sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

// Answers 0 for equal, -1 when the first operand sorts before the second and 1 when it sorts
// after. With match set, 0 means that the first text begins with the second, whatever follows.
int compare_text(cell* a_in, cell* b_in, int op, bool match) {
    // One buffer at one index, told apart by the payload bits: either value
    // may be a symbol!, which holds other words there.
    if (payload_word(a_in, 2) == payload_word(b_in, 2) &&
        payload_word(a_in, 1) == payload_word(b_in, 1) && type_of(a_in) != TYPE_SYMBOL &&
        (op == COMP_SAME || equality_op(op)))
        return 0;
    // Identity was settled above, so equal text in different buffers is not the same.
    if (op == COMP_SAME) return -1;
    cell a = text_operand(a_in);
    cell b = text_operand(b_in);
    int32_t la = zs_length(&a);
    int32_t lb = zs_length(&b);
    int32_t n;
    if (!match) {
        if (la == 0 && lb == 0) return 0;
        // An empty second text also ends here, because any non-empty first text sorts after it.
        if (la != lb && (equality_op(op) || lb == 0)) return 1;
        n = std::min(la, lb);
    } else {
        // An empty pattern matches at any position, except for a key search, where it never does.
        if (lb == 0) return op == COMP_FIND_KEY ? 1 : 0;
        if (la < lb) return 1;
        n = lb;
    }
    // Reached only without match: the first text is empty, the second is not, and an ordering is
    // wanted.
    if (la == 0) return -1;

    bool fold = op != COMP_STRICT_EQUAL && op != COMP_CASE_SORT;
    memory::series_buffer* ba = series_buffer_of(&a);
    memory::series_buffer* bb = series_buffer_of(&b);
    uint32_t ua = ba->unit(), ub = bb->unit();
    const uint8_t* pa = zs_head(&a);
    const uint8_t* pb = zs_head(&b);
    for (int32_t i = 0; i < n; i++) {
        uint32_t ca = get_char(pa + uint32_t(i) * ua, ua);
        uint32_t cb = get_char(pb + uint32_t(i) * ub, ub);
        // Identical code points skip the case mapping. When folding, the order below comes from
        // the uppercase forms.
        if (ca == cb) continue;
        if (fold) {
            ca = upper(ca);
            cb = upper(cb);
            if (ca == cb) continue;
        }
        return ca < cb ? -1 : 1;
    }
    // The common length was equal, so the shorter text sorts first: "ab" against "abc" gives
    // sign(2 - 3) = -1.
    return match ? 0 : sign(int64_t(la) - lb);
}

// The index is counted from the string's head, so callers add the head to get a buffer position.
// The comparison is case-sensitive.
int32_t index_of_char(cell* s, uint32_t cp) {
    int32_t n = zs_length(s);
    uint32_t unit = series_buffer_of(s)->unit();
    const uint8_t* p = zs_head(s);
    for (int32_t i = 0; i < n; i++)
        if (get_char(p + uint32_t(i) * unit, unit) == cp) return i;
    return -1;
}

bool contains_char_q(cell* s, uint32_t cp, int32_t step, bool case_sensitive) {
    // A step of 0 would keep the loop on one character for ever, so anything below 1 becomes 1. A
    // step of 2 looks at every second character from the head.
    if (step < 1) step = 1;
    int32_t n = zs_length(s);
    uint32_t unit = series_buffer_of(s)->unit();
    const uint8_t* p = zs_head(s);
    uint32_t want = case_sensitive ? cp : upper(cp);
    for (int32_t i = 0; i < n; i += step) {
        uint32_t c = get_char(p + uint32_t(i) * unit, unit);
        if ((case_sensitive ? c : upper(c)) == want) return true;
    }
    return false;
}

bool starts_with_text_q(cell* s, const char* text) {
    size_t len = std::strlen(text);
    // Keeps the loop below from reading past the tail.
    if (size_t(zs_length(s)) < len) return false;
    uint32_t unit = series_buffer_of(s)->unit();
    const uint8_t* p = zs_head(s);
    for (size_t i = 0; i < len; i++)
        if (get_char(p + i * unit, unit) != uint8_t(text[i])) return false;
    return true;
}

bool in_bitset_q(uint32_t cp, const cell* bitset) {
    memory::series_buffer* b = series_buffer_of(bitset);
    uint64_t bits = uint64_t(b->used()) * 8;
    // Code points beyond the stored bits all share one answer: present when the set is
    // complemented, absent otherwise.
    if (cp >= bits) return (b->flags & memory::FLAG_COMPLEMENT) != 0;
    // Bits run from the top of each byte: 65 is in byte 8 under the mask 80h >> 1 = 40h.
    return (b->head_ptr()[cp >> 3] & (0x80u >> (cp & 7))) != 0;
}

bool tag_shaped_q(cell* s, cell* tag) {
    int32_t n = zs_length(s);
    int32_t lt = zs_length(tag);
    // Tests only the two brackets and leaves the text between them to the caller. For a tag of one
    // character, "<" must be at the head and ">" two places on.
    if (n < lt + 2) return false;
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t head = uint32_t(clamped_head(s));
    return char_at(b, head) == '<' && char_at(b, head + 1 + uint32_t(lt)) == '>';
}

bool match_char(cell* s, cell* value, int op) {
    switch (type_of(value)) {
        case TYPE_CHAR: {
            // Without this test an empty string would have the unit at its tail read as a
            // character.
            if (zs_length(s) == 0) return false;
            uint32_t c = get_char(zs_head(s), series_buffer_of(s)->unit());
            uint32_t v = char_value(value);
            return op == COMP_STRICT_EQUAL ? c == v : upper(c) == upper(v);
        }
        case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_EMAIL: case TYPE_REF:
            return compare_text(s, value, op, true) == 0;
        case TYPE_TAG: {
            if (!tag_shaped_q(s, value)) return false;
            // The copy steps over "<" so the tag's bare text is compared as a prefix, while the
            // caller's head stays put.
            cell after = *s;
            set_series_head(&after, uint32_t(clamped_head(s) + 1));
            return compare_text(&after, value, op, true) == 0;
        }
        default:
            return false;
    }
}

}  // namespace zef::string
