// Text storage shared by the string family (string!, file!, url!, tag!,
// email!, ref!): one code point per unit of 1, 2 or 4 bytes. A buffer widens
// in place to the narrowest unit that holds a code point stored into it and
// never narrows while in use. Every primitive that can widen or grow returns
// the buffer it ended with; use that one from then on.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/memory.h"

namespace zef::string {

// The string cell: head index in characters (word 1), buffer node (word 2),
// side-buffer node for UTF-8/UTF-16 output or 0 (word 3).
inline node side_node(const cell* c) { return c->data3; }

// The cell becomes an empty string! of unit 1 (or the given unit) with room
// for the capacity (0 counts as 1). The cell's flag bits are dropped.
void make_at(cell* c, uint32_t capacity, uint32_t unit = 1);
cell* push_new(uint32_t capacity);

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

// Code point at an index counted from the buffer's first unit.
inline uint32_t char_at(memory::series_buffer* b, uint32_t index) {
    return get_char(b->head_ptr() + index * b->unit(), b->unit());
}

// Characters from the head to the tail (0 when the head is past the tail).
int32_t zs_length(const cell* s);
int32_t absolute_length(const cell* s);

// Narrowest unit holding a code point.
inline uint32_t unit_for(uint32_t cp) { return cp <= 0xFF ? 1 : cp <= 0xFFFF ? 2 : 4; }

memory::series_buffer* widen_to(memory::series_buffer* b, uint32_t from, uint32_t to);

// Appends at the tail; a unit-1 buffer widens already from 80h on.
memory::series_buffer* append_char(memory::series_buffer* b, uint32_t cp);
// Appends each byte of a NUL-terminated text as one code point.
memory::series_buffer* append_text(memory::series_buffer* b, const char* text);
memory::series_buffer* append_bytes(memory::series_buffer* b, const uint8_t* bytes, uint32_t n);

inline memory::series_buffer* append_char(cell* s, uint32_t cp) {
    return append_char(memory::buffer(s->data2), cp);
}
inline memory::series_buffer* append_text(cell* s, const char* text) {
    return append_text(memory::buffer(s->data2), text);
}

}  // namespace zef::string
