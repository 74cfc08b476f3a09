// Text storage shared by the string family (string!, file!, url!, tag!,
// email!, ref!): one code point per unit of 1, 2 or 4 bytes. A buffer widens
// in place to the narrowest unit that holds a code point stored into it and
// never narrows while in use. Every primitive that can widen or grow returns
// the buffer it ended with; use that one from then on.
//
// Two widening thresholds: appending a single code point widens a unit-1
// buffer from 80h on, while writing or inserting at a position (and the
// UTF-8 / UTF-16 decoders) keep unit 1 up to FFh.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/series.h"

namespace zef::string {

// ---- the cell ----

// The string cell: head index in characters (word 1), buffer node (word 2),
// side-buffer node for UTF-8/UTF-16 output or 0 (word 3).

inline bool family_q(uint32_t t) {
    return t == TYPE_STRING || t == TYPE_FILE || t == TYPE_URL || t == TYPE_TAG ||
           t == TYPE_EMAIL || t == TYPE_REF;
}

// The cell becomes an empty string! of unit 1 (or the given unit) with room
// for the capacity (0 counts as 1). The cell's flag bits are dropped.
void make_at(cell* c, uint32_t capacity, uint32_t unit = 1);
cell* push_new(uint32_t capacity);

// Encodings of load.
constexpr int ENCODING_UTF8 = 0;
constexpr int ENCODING_UTF16LE = -1;

// The target (or a newly pushed cell) becomes a string! decoded from the
// bytes; the length counts bytes for UTF-8 and units for UTF-16LE.
cell* load(const uint8_t* bytes, uint32_t length, cell* target, int encoding);
cell* load_in(const uint8_t* bytes, uint32_t length, cell* block, int encoding);
cell* load_push(const uint8_t* bytes, uint32_t length, int encoding);
// Pushes a new string! decoded from UTF-8; malformed or cut-off input
// raises access/invalid-utf8.
cell* from_utf8(const uint8_t* bytes, uint32_t length);

// ---- units and characters ----

inline uint32_t get_char(const uint8_t* p, uint32_t unit) {
    switch (unit) {
        case 1: return *p;
        case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
        default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}
inline void put_char(uint8_t* p, uint32_t unit, uint32_t cp) {
    switch (unit) {
        case 1: *p = uint8_t(cp); break;
        case 2: { uint16_t v = uint16_t(cp); std::memcpy(p, &v, 2); break; }
        default: std::memcpy(p, &cp, 4); break;
    }
}

// Floating-point units (vector! elements): single at 4 bytes, double at 8.
inline double get_real(const uint8_t* p, uint32_t unit) {
    if (unit == 4) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    double d;
    std::memcpy(&d, p, 8);
    return d;
}
inline void put_real(uint8_t* p, uint32_t unit, double d) {
    if (unit == 4) {
        float f = float(d);
        std::memcpy(p, &f, 4);
    } else {
        std::memcpy(p, &d, 8);
    }
}

// Narrowest unit holding a code point, and the largest code point of a unit.
inline uint32_t unit_for(uint32_t cp) { return cp <= 0xFF ? 1 : cp <= 0xFFFF ? 2 : 4; }
inline uint32_t unit_max(uint32_t unit) {
    return unit == 1 ? 0xFFu : unit == 2 ? 0xFFFFu : 0xFFFFFFFFu;
}

// Code point at an index counted from the buffer's first unit (no bounds
// check: the caller keeps the index below the length).
inline uint32_t char_at(memory::series_buffer* b, uint32_t index) {
    return get_char(b->head_ptr() + index * b->unit(), b->unit());
}

// ---- length and position ----

// Characters from the head to the tail (0 when the head is past the tail).
int32_t zs_length(const cell* s);
int32_t absolute_length(const cell* s);
// Address of the head character; a head past the tail is first set back to
// the tail in the cell itself.
uint8_t* zs_head(cell* s);
inline uint8_t* zs_tail(const cell* s) { return series_buffer_of(s)->tail_ptr(); }
inline bool zs_tail_q(const cell* s) { return zs_length(s) == 0; }
// The head clamped to [0, absolute length].
int32_t clamped_head(cell* s);

// ---- modifying ----

// Empties the buffer, puts it back to unit 1 and the head to 0.
void reset(cell* s);
// Moves the tail back to n characters when the text is longer.
void truncate(memory::series_buffer* b, uint32_t n);

memory::series_buffer* widen_to(memory::series_buffer* b, uint32_t from, uint32_t to);
// Widens so that the code point fits (appending: unit 1 holds only 0-7Fh).
memory::series_buffer* widen_for(memory::series_buffer* b, uint32_t cp, bool appending);

// Appends at the tail; a unit-1 buffer widens already from 80h on.
memory::series_buffer* append_char(memory::series_buffer* b, uint32_t cp);
// Writes at an index from the first unit, growing the buffer until the
// index fits; an index at or past the tail moves the tail after it.
memory::series_buffer* overwrite_char(memory::series_buffer* b, uint32_t index, uint32_t cp);
// Inserts at an index from the first unit, moving the rest up.
memory::series_buffer* insert_char(memory::series_buffer* b, uint32_t index, uint32_t cp);
// Writes at an index inside the text (the tail stays).
memory::series_buffer* store_char(memory::series_buffer* b, uint32_t index, uint32_t cp);
// Removes n characters at an index from the first unit.
void remove_chars(cell* s, uint32_t index, uint32_t n);
// Inserts the n characters at the source's head into the target at
// consecutive positions from the index, then removes them from the source.
void move_chars(cell* source, cell* target, uint32_t target_index, uint32_t n);

// Modes of concatenate.
constexpr int CONCAT_APPEND = 0;
constexpr int CONCAT_INSERT = 1;
constexpr int CONCAT_OVERWRITE = 2;
// Writes the source's characters (from its head; at most `part` of them
// when part >= 0) into the target: at its tail, inserted at head +
// position, or over head + position. With keep_source the source is never
// widened (forming must not change the value formed). Returns the target.
cell* concatenate(cell* target, cell* source, int32_t part, int32_t position, bool keep_source,
                  int mode);

// Appends each byte of a NUL-terminated text as one code point.
memory::series_buffer* append_text(memory::series_buffer* b, const char* text);
memory::series_buffer* append_bytes(memory::series_buffer* b, const uint8_t* bytes, uint32_t n);

inline memory::series_buffer* append_char(cell* s, uint32_t cp) {
    return append_char(series_buffer_of(s), cp);
}
inline memory::series_buffer* append_text(cell* s, const char* text) {
    return append_text(series_buffer_of(s), text);
}

// Exchanges two byte blocks of one buffer, A then a gap then B, so that
// the range reads B, gap, A; any block sizes.
void swap_blocks(uint8_t* a, uint32_t a_length, uint8_t* b, uint32_t b_length, uint32_t gap);

// ---- small text operations ----

// Two upper-case hex digits in a static area overwritten by each call.
const char* byte_to_hex(uint8_t byte);
// Eight upper-case hex digits of the 32-bit value (two's complement); with
// trim, leading zeros dropped (zero gives "00").
const char* int_to_hex(int32_t value, bool trim);

}  // namespace zef::string
