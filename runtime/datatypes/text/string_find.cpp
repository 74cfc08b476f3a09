// find and select on text, and through inheritance on binary! and
// vector!: a search for one unit (a char!, a bitset! class, a number
// element) or for a text, forward, backward from the head (/reverse) or
// backward from the tail (/last), stepping by /skip.
#include <algorithm>

#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/unicode/case_map.h"

namespace zef::string {

namespace {

// What is searched for.
struct pattern {
    enum kind_t { UNIT, CLASS, TEXT, INTEGER, FLOAT } kind;
    uint32_t cp = 0;             // UNIT: the code point or byte, folded when folding
    const cell* bitset = nullptr;
    cell text{};                 // TEXT: a string-family value at its head
    int32_t length = 1;          // units matched
    int64_t number = 0;          // INTEGER
    double real = 0;             // FLOAT
};

struct search {
    cell* s;
    memory::series_buffer* b;
    uint32_t unit;
    bool fold;
    bool numeric;  // a vector of numbers
};

inline uint32_t fold_if(uint32_t cp, bool fold) { return fold ? case_folding::to_upper(cp) : cp; }

// The unit at i as a code point or byte (vectors of char! and integer!
// as their raw bits).
inline uint32_t unit_at(const search& sr, int32_t i) {
    return string::get_char(sr.b->head_ptr() + uint32_t(i) * sr.unit, sr.unit);
}

int64_t integer_at(const search& sr, int32_t i) {
    const uint8_t* p = sr.b->head_ptr() + uint32_t(i) * sr.unit;
    switch (sr.unit) {
        case 1: return int8_t(*p);
        case 2: return int16_t(get_char(p, 2));
        default: return int32_t(get_char(p, 4));
    }
}

double float_at(const search& sr, int32_t i) {
    return get_real(sr.b->head_ptr() + uint32_t(i) * sr.unit, sr.unit);
}

// Whether the pattern matches with its first unit at position i (the
// caller keeps i + length inside the range).
bool matches_at(const search& sr, const pattern& pt, int32_t i) {
    switch (pt.kind) {
        case pattern::UNIT: return fold_if(unit_at(sr, i), sr.fold) == pt.cp;
        case pattern::CLASS: return in_bitset_q(unit_at(sr, i), pt.bitset);
        case pattern::INTEGER:
            return sr.numeric && vector_type(sr.s) == TYPE_CHAR ? unit_at(sr, i) == uint32_t(pt.number)
                                                          : integer_at(sr, i) == pt.number;
        case pattern::FLOAT: return float_at(sr, i) == pt.real;
        case pattern::TEXT: {
            memory::series_buffer* tb = series_buffer_of(&pt.text);
            uint32_t tu = tb->unit();
            const uint8_t* t = tb->head_ptr() + uint32_t(series_head(&pt.text)) * tu;
            for (int32_t k = 0; k < pt.length; k++) {
                uint32_t a = fold_if(unit_at(sr, i + k), sr.fold);
                uint32_t c = fold_if(get_char(t + uint32_t(k) * tu, tu), sr.fold);
                if (a != c) return false;
            }
            return true;
        }
    }
    return false;
}

// A string-family value for the text of a word's name.
cell name_text(const cell* word) {
    cell* sym = symbol::get_cell(word_symbol(word));
    return cell{TYPE_STRING, 0, symbol::string_cache(sym), 0};
}

// Builds the pattern; a formed value is kept on the argument stack as a
// root until the caller drops it (`pushed` counts it).
pattern make_pattern(const search& sr, cell* value, int& pushed) {
    pattern pt{};
    uint32_t st = type_of(sr.s);
    uint32_t vt = type_of(value);
    bool bytes_or_vector = st == TYPE_BINARY || st == TYPE_VECTOR;
    if (vt == TYPE_CHAR) {
        pt.kind = pattern::UNIT;
        pt.cp = fold_if(char_value(value), sr.fold);
        return pt;
    }
    if (vt == TYPE_BITSET) {
        pt.kind = pattern::CLASS;
        pt.bitset = value;
        return pt;
    }
    if (vt == TYPE_INTEGER && bytes_or_vector) {
        pt.kind = st == TYPE_BINARY ? pattern::UNIT : pattern::INTEGER;
        pt.number = cell_ops::get_int(value);
        pt.cp = uint32_t(pt.number);
        if (st == TYPE_BINARY && pt.number > 0xFF) pt.cp = 0x100;  // matches no byte
        return pt;
    }
    if ((vt == TYPE_FLOAT || vt == TYPE_PERCENT) && st == TYPE_VECTOR) {
        pt.kind = pattern::FLOAT;
        pt.real = cell_ops::get_double(value);
        return pt;
    }
    pt.kind = pattern::TEXT;
    if (family_q(vt) && vt != TYPE_TAG) {
        pt.text = *value;
    } else if (vt == TYPE_BINARY) {
        if (st != TYPE_BINARY) fire(err::script_invalid_arg, value);
        pt.text = *value;
    } else if (vt == TYPE_WORD || vt == TYPE_SET_WORD || vt == TYPE_GET_WORD ||
               vt == TYPE_LIT_WORD || vt == TYPE_REFINEMENT || vt == TYPE_ISSUE) {
        pt.text = name_text(value);
    } else {
        cell formed;
        make_at(&formed, 16);
        cell* root = stack::push(&formed);
        pushed++;
        actions::dispatch_form(value, root, nullptr, NO_PART_LIMIT);
        pt.text = *root;
    }
    set_series_head(&pt.text, uint32_t(clamped_head(&pt.text)));
    pt.length = zs_length(&pt.text);
    return pt;
}

inline void set_none(cell* c) { *c = cell{TYPE_NONE, 0, 0, 0}; }

// The common search of find and select: true when found, with the match's
// first position and the pattern.
bool locate(cell* s, cell* value, const search_options& how, int32_t& found, pattern& pt) {
    const bool reverse = how.reverse, last = how.last, match = how.match;
    cell* skip = how.skip;
    cell* part = how.part;
    memory::series_buffer* b = series_buffer_of(s);
    int32_t total = int32_t(b->length());
    int32_t head = std::clamp(series_head(s), 0, total);
    if (total == 0 || (!reverse && head >= total)) return false;
    if (how.any || how.with) fire(err::internal_not_done);
    int32_t step = 1;
    if (skip) {
        if (type_of(skip) != TYPE_INTEGER) series::fire_bad_skip(skip);
        step = cell_ops::get_int(skip);
        if (step < 1) fire(err::script_out_of_range, skip);
    }
    int32_t count = -1;
    if (part) {
        count = series::part_count(s, part);
        if (count < 1) return false;
    }

    uint32_t st = type_of(s);
    search sr{s, b, b->unit(), family_q(st) && !how.case_sensitive && !how.same, st == TYPE_VECTOR};
    int pushed = 0;
    pt = make_pattern(sr, value, pushed);
    sr.b = series_buffer_of(s);  // forming the pattern may have allocated
    int32_t len = pt.length;
    bool hit = false;
    if (len > 0) {
        if (!reverse && !last) {
            int32_t end = count < 0 ? total : std::min(total, head + count);
            for (int32_t i = head; i + len <= end; i += step) {
                if (matches_at(sr, pt, i)) {
                    found = i;
                    hit = true;
                    break;
                }
                if (match) break;
            }
        } else if (!(reverse && (head == 0 || match))) {
            // Backward: the whole match lies below the range's top (the
            // head for /reverse), and by records it starts on one.
            int32_t top, low;
            if (reverse) {
                top = head;
                low = count < 0 ? 0 : std::max(0, head - count);
            } else {
                top = count < 0 ? total : std::min(total, head + count);
                low = head;
            }
            for (int64_t i = record_start_at_or_before(int64_t(top) - len, head, step); i >= low;
                 i -= step) {
                if (matches_at(sr, pt, int32_t(i))) {
                    found = int32_t(i);
                    hit = true;
                    break;
                }
                if (match) break;
            }
        }
    }
    stack::pop(uint32_t(pushed));
    return hit;
}

}  // namespace

cell* find(cell* s, cell* value, const search_options& how) {
    int32_t found = 0;
    pattern pt{};
    if (!locate(s, value, how, found, pt)) {
        set_none(s);
        return s;
    }
    int32_t step = how.skip ? cell_ops::get_int(how.skip) : 1;
    if (how.tail) {
        // A step past the last record stops at the tail.
        int64_t past = int64_t(found) + (pt.kind == pattern::TEXT ? pt.length : step);
        found = int32_t(std::min<int64_t>(past, series::absolute_length(s)));
    }
    set_series_head(s, uint32_t(found));
    return s;
}

cell* select(cell* s, cell* value, const search_options& how) {
    int32_t found = 0;
    pattern pt{};
    if (!locate(s, value, how, found, pt)) {
        set_none(s);
        return s;
    }
    int32_t after = found + (pt.kind == pattern::TEXT ? pt.length : 1);
    if (after >= series::absolute_length(s)) {
        set_none(s);
        return s;
    }
    cell out;
    const cell* v = series::unit_value(s, after, &out);
    *s = *v;
    return s;
}

}  // namespace zef::string
