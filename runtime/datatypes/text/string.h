// The string family's datatype code beyond the text storage of runtime/core/text.h:
// the value of one unit as the sort comparators see it, and the searches
// inside one string.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/core/text.h"
#include "runtime/unicode/case_map.h"

namespace zef::string {

// The value of one unit at an address, as pick, take and sort comparators
// see it: a char! for text (kind 0) and char! vectors, an integer! for the
// bytes of a binary! (kind TYPE_BINARY), a value of the element datatype
// for other vectors (kind the element datatype). Written to out.
const cell* element_value(const uint8_t* address, uint32_t unit, uint32_t kind, cell* out);

// ---- searching inside one string ----

// Offset from the head of the first occurrence, -1 when absent.
int32_t index_of_char(cell* s, uint32_t cp);
// Whether a character at head, head + step, ... equals cp; folded to upper
// case on both sides unless case_sensitive.
bool contains_char_q(cell* s, uint32_t cp, int32_t step, bool case_sensitive);
// Whether the string from its head begins with the bytes of the text.
bool starts_with_text_q(cell* s, const char* text);
// Whether the code point's bit is set in the bitset (beyond its bits: the
// bitset's complement flag).
bool in_bitset_q(uint32_t cp, const cell* bitset);
// "<" at the head and ">" right after the tag's length.
bool tag_shaped_q(cell* s, cell* tag);
// PARSE's one-step match of a value at the string's head.
bool match_char(cell* s, cell* value, int op);
// -1, 0 or 1 for the comparison op code; with `match`, whether b is a
// prefix of a (0 when it is).
int compare_text(cell* a, cell* b, int op, bool match);

// A text from its head as a comparison reads it: the address of the head
// unit, the units from there to the tail (0 for a head past the tail) and
// their width. Good until the series changes or the collector runs.
struct text_view {
    const uint8_t* units;
    int32_t length;
    uint32_t unit;
};
text_view view_of(const cell* s);

// The character a case-insensitive comparison sees: its upper case. ASCII
// is folded here and only other characters go to the Unicode map, whose
// table is too big to stay in the cache during a sort.
inline uint32_t fold_char(uint32_t c) {
    if (c < 0x80) return c - 'a' < 26 ? c - 32 : c;
    return case_folding::to_upper(c);
}

// What a sort can learn of a text once and compare without reading the
// text again. `bytes` is the first 8 bytes of an encoding of its
// characters (folded unless the sort is case-sensitive) whose bytes
// compare as the characters do, one after the other, padded with zeros
// and read big-endian: texts whose `bytes` differ compare as `bytes` do.
// When they are equal and both texts are `whole` (every character within
// the 8 bytes), the texts differ only by trailing NUL characters and
// compare as their lengths do. Otherwise only the texts themselves tell.
struct sort_prefix {
    uint64_t bytes;
    int32_t length;
    bool whole;
};
sort_prefix sort_prefix_of(const cell* s, bool fold);

// ---- case ----

// Changes a char! or a string (from its head, /part characters or to the
// tail) in place and returns the value; the core of `uppercase` and
// `lowercase`. A string may widen (ÿ upper-cases to Ÿ, 178h). The
// direction is case_folding::TO_UPPER or TO_LOWER.
cell* change_case(cell* value, cell* part, int direction);

}  // namespace zef::string
