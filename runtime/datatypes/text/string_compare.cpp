// Text comparison and the small searches inside one string that the
// lexer, PARSE and the other datatypes use.
#include <algorithm>
#include <vector>

#include "runtime/base/actions.h"
#include "runtime/core/names/symbol.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/unicode/case_map.h"
#include "runtime/unicode/utf8.h"

namespace zef::string {

namespace {

inline uint32_t upper(uint32_t cp) { return case_folding::to_upper(cp); }

// Code points of a symbol's name decoded for one comparison, one room per
// operand; kept from call to call, so a comparison allocates nothing once
// they have grown to the longest name compared.
std::vector<uint32_t> decoded_names[2];

// A symbol! operand compares as the string of its name: the symbol's cached
// string when it has one; else an ASCII name's bytes, which are that
// string's units as they stand; else the name decoded here as the cache
// would decode it (a leading byte order mark dropped). The operand is often
// a copy of the symbol's cell, so a cache made on it would be lost and
// made again by every comparison.
text_view text_operand(const cell* c, std::vector<uint32_t>& room) {
    if (type_of(c) != TYPE_SYMBOL) return view_of(c);
    if (node cache = symbol_string(c)) {
        cell s{TYPE_STRING, 0, cache, 0};
        return view_of(&s);
    }
    const uint8_t* p = symbol::name_bytes(c);
    uint32_t n = symbol::name_length(c);
    const uint8_t* end = p + n;
    if (n > 2 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
    const uint8_t* q = p;
    while (q < end && *q < 0x80) q++;
    if (q == end) return text_view{p, int32_t(end - p), 1};
    room.clear();
    while (p < end) {
        int32_t cp;
        p = unicode::fast_decode_utf8_char(p, end, cp);
        room.push_back(uint32_t(cp));
    }
    return text_view{reinterpret_cast<const uint8_t*>(room.data()), int32_t(room.size()), 4};
}

inline bool equality_op(int op) {
    return op == COMP_EQUAL || op == COMP_NOT_EQUAL || op == COMP_STRICT_EQUAL || op == COMP_FIND_KEY;
}

inline int sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

inline uint32_t unit_value(const uint8_t* p, uint32_t i, uint32_t unit) {
    return get_char(p + i * unit, unit);
}

// The first n units of both texts in order, each width read as itself so
// that the loop of the common case (two 1-byte texts) carries no switch.
template <uint32_t UnitA, uint32_t UnitB>
int compare_units(const uint8_t* pa, const uint8_t* pb, int32_t n, bool fold) {
    for (int32_t i = 0; i < n; i++) {
        uint32_t ca = unit_value(pa, uint32_t(i), UnitA);
        uint32_t cb = unit_value(pb, uint32_t(i), UnitB);
        if (ca == cb) continue;
        if (fold) {
            ca = fold_char(ca);
            cb = fold_char(cb);
            if (ca == cb) continue;
        }
        return ca < cb ? -1 : 1;
    }
    return 0;
}

template <uint32_t UnitA>
int compare_units_b(const uint8_t* pa, const uint8_t* pb, uint32_t ub, int32_t n, bool fold) {
    switch (ub) {
        case 1: return compare_units<UnitA, 1>(pa, pb, n, fold);
        case 2: return compare_units<UnitA, 2>(pa, pb, n, fold);
        default: return compare_units<UnitA, 4>(pa, pb, n, fold);
    }
}

int compare_units(const text_view& a, const text_view& b, int32_t n, bool fold) {
    switch (a.unit) {
        case 1: return compare_units_b<1>(a.units, b.units, b.unit, n, fold);
        case 2: return compare_units_b<2>(a.units, b.units, b.unit, n, fold);
        default: return compare_units_b<4>(a.units, b.units, b.unit, n, fold);
    }
}

// The order-preserving bytes of one code point: shorter forms for smaller
// values, and every form of one length above every shorter one, so that
// two texts' bytes compare as their code points do. Writes at most `room`
// bytes; answers how many it would take.
uint32_t order_bytes(uint32_t cp, uint8_t* out, uint32_t room) {
    uint8_t b[5];
    uint32_t n;
    if (cp < 0x80) {
        b[0] = uint8_t(cp);
        n = 1;
    } else if (cp < 0x800) {
        b[0] = uint8_t(0xC0 | cp >> 6);
        b[1] = uint8_t(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        b[0] = uint8_t(0xE0 | cp >> 12);
        b[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        b[2] = uint8_t(0x80 | (cp & 0x3F));
        n = 3;
    } else if (cp < 0x200000) {
        b[0] = uint8_t(0xF0 | cp >> 18);
        b[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
        b[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
        b[3] = uint8_t(0x80 | (cp & 0x3F));
        n = 4;
    } else {
        // Beyond Unicode, a 4-byte unit holds any 32 bits.
        b[0] = 0xF8;
        b[1] = uint8_t(cp >> 24);
        b[2] = uint8_t(cp >> 16);
        b[3] = uint8_t(cp >> 8);
        b[4] = uint8_t(cp);
        n = 5;
    }
    for (uint32_t i = 0; i < n && i < room; i++) out[i] = b[i];
    return n;
}

}  // namespace

text_view view_of(const cell* s) {
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t unit = b->unit();
    // Text units are 1, 2 or 4 bytes: unit >> 1 is the shift that divides.
    int32_t total = int32_t(b->used() >> (unit >> 1));
    int32_t head = std::clamp(series_head(s), 0, total);
    return text_view{b->head_ptr() + uint32_t(head) * unit, total - head, unit};
}

int compare_text(cell* a_in, cell* b_in, int op, bool match) {
    // One buffer at one index, told apart by the payload bits: either value
    // may be a symbol!, which holds other words there.
    if (payload_word(a_in, 2) == payload_word(b_in, 2) &&
        payload_word(a_in, 1) == payload_word(b_in, 1) && type_of(a_in) != TYPE_SYMBOL &&
        (op == COMP_SAME || equality_op(op)))
        return 0;
    if (op == COMP_SAME) return -1;
    // Each text's address, length and width once: the node table is read
    // once a side, not again for every figure.
    text_view va = text_operand(a_in, decoded_names[0]);
    text_view vb = text_operand(b_in, decoded_names[1]);
    int32_t la = va.length;
    int32_t lb = vb.length;
    int32_t n;
    if (!match) {
        if (la == 0 && lb == 0) return 0;
        if (la != lb && (equality_op(op) || lb == 0)) return 1;
        n = std::min(la, lb);
    } else {
        if (lb == 0) return op == COMP_FIND_KEY ? 1 : 0;
        if (la < lb) return 1;
        n = lb;
    }
    if (la == 0) return -1;

    bool fold = op != COMP_STRICT_EQUAL && op != COMP_CASE_SORT;
    int r = compare_units(va, vb, n, fold);
    if (r != 0) return r;
    return match ? 0 : sign(int64_t(la) - lb);
}

sort_prefix sort_prefix_of(const cell* s, bool fold) {
    text_view v = view_of(s);
    uint8_t bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t used = 0;
    int32_t i = 0;
    // ASCII in 1-byte units, the common text, is its own encoding: a byte
    // a character, folded here without the Unicode map.
    if (v.unit == 1) {
        for (; i < v.length && used < 8 && v.units[i] < 0x80; i++) {
            uint8_t c = v.units[i];
            bytes[used++] = fold && uint8_t(c - 'a') < 26 ? uint8_t(c - 32) : c;
        }
    }
    for (; i < v.length && used < 8; i++) {
        uint32_t c = unit_value(v.units, uint32_t(i), v.unit);
        if (fold) c = fold_char(c);
        used += order_bytes(c, bytes + used, 8 - used);
    }
    uint64_t key = 0;
    for (uint8_t byte : bytes) key = key << 8 | byte;
    return sort_prefix{key, v.length, i == v.length && used <= 8};
}

int32_t index_of_char(cell* s, uint32_t cp) {
    int32_t n = zs_length(s);
    uint32_t unit = series_buffer_of(s)->unit();
    const uint8_t* p = zs_head(s);
    for (int32_t i = 0; i < n; i++)
        if (get_char(p + uint32_t(i) * unit, unit) == cp) return i;
    return -1;
}

bool contains_char_q(cell* s, uint32_t cp, int32_t step, bool case_sensitive) {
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
    if (cp >= bits) return (b->flags & memory::FLAG_COMPLEMENT) != 0;
    return (b->head_ptr()[cp >> 3] & (0x80u >> (cp & 7))) != 0;
}

bool tag_shaped_q(cell* s, cell* tag) {
    int32_t n = zs_length(s);
    int32_t lt = zs_length(tag);
    if (n < lt + 2) return false;
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t head = uint32_t(clamped_head(s));
    return char_at(b, head) == '<' && char_at(b, head + 1 + uint32_t(lt)) == '>';
}

bool match_char(cell* s, cell* value, int op) {
    switch (type_of(value)) {
        case TYPE_CHAR: {
            if (zs_length(s) == 0) return false;
            uint32_t c = get_char(zs_head(s), series_buffer_of(s)->unit());
            uint32_t v = char_value(value);
            return op == COMP_STRICT_EQUAL ? c == v : upper(c) == upper(v);
        }
        case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_EMAIL: case TYPE_REF:
            return compare_text(s, value, op, true) == 0;
        case TYPE_TAG: {
            if (!tag_shaped_q(s, value)) return false;
            cell after = *s;
            set_series_head(&after, uint32_t(clamped_head(s) + 1));
            return compare_text(&after, value, op, true) == 0;
        }
        default:
            return false;
    }
}

}  // namespace zef::string
