// What each datatype keeps in the payload words of its cell, by name. Code
// outside a datatype's own file and the collector reads and writes a value
// through these accessors, never through data1..data3, so that a payload
// word has one meaning and one place that says it. Each accessor checks
// the value's datatype in debug builds; in a release build it is the bare
// word access.
//
// The shared constant values (unset, none, true, false) and the truth rule
// live here too: every layer needs them, and none of them belongs to one
// datatype's code.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"

namespace zef {

// ---- debug checks ----

inline constexpr uint64_t type_bit(uint32_t t) { return uint64_t(1) << t; }
inline bool type_in_q(const cell* c, uint64_t types) {
    return type_of(c) < 64 && ((types >> type_of(c)) & 1) != 0;
}

// The checks take a set of datatypes; a payload word read as a datatype it
// does not belong to stops a debug build at the read.
#define ZEF_VALUE_CHECK(c, types) assert(::zef::type_in_q((c), (types)))

// ---- the payload as bits ----

// Word i (1 to 3) of the payload, for code that hashes, seeds or compares a
// value's payload without reading what it means.
inline uint32_t payload_word(const cell* c, int i) {
    return i == 1 ? c->data1 : i == 2 ? c->data2 : c->data3;
}

// ---- the constant values ----

// Read-only by convention: copy before changing.
inline constexpr cell UNSET_CELL{TYPE_UNSET, 0, 0, 0};
inline constexpr cell NONE_CELL{TYPE_NONE, 0, 0, 0};
inline constexpr cell TRUE_CELL{TYPE_LOGIC, 1, 0, 0};
inline constexpr cell FALSE_CELL{TYPE_LOGIC, 0, 0, 0};
inline const cell* const unset_value = &UNSET_CELL;
inline const cell* const none_value = &NONE_CELL;
inline const cell* const true_value = &TRUE_CELL;
inline const cell* const false_value = &FALSE_CELL;

// A value is false when it is none!, or logic! whose value word is not 1.
inline bool truthy(const cell* c) {
    uint32_t t = type_of(c);
    return !(t == TYPE_NONE || (t == TYPE_LOGIC && c->data1 != 1));
}

// ---- datatype!: the type id in word 1 ----

inline uint32_t datatype_id(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_DATATYPE));
    return c->data1;
}

// ---- logic!: 1 for true, 0 for false in word 1 ----

inline uint32_t logic_value(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_LOGIC));
    return c->data1;
}
inline void set_logic_value(cell* c, uint32_t v) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_LOGIC));
    c->data1 = v;
}

// ---- integer! and char!: the number in word 2 ----
// char! is integer!'s child and inherits the actions that read the number,
// so the integer accessors take a char! too.

inline constexpr uint64_t INTEGER_TYPES = type_bit(TYPE_INTEGER) | type_bit(TYPE_CHAR);

inline int32_t integer_value(const cell* c) {
    ZEF_VALUE_CHECK(c, INTEGER_TYPES);
    return static_cast<int32_t>(c->data2);
}
inline void set_integer_value(cell* c, int32_t n) {
    ZEF_VALUE_CHECK(c, INTEGER_TYPES);
    c->data2 = uint32_t(n);
}
// An integer! value, its header clear of flags.
inline cell integer_cell(int32_t n) { return cell{TYPE_INTEGER, 0, uint32_t(n), 0}; }

inline uint32_t char_value(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_CHAR));
    return c->data2;
}
inline void set_char_value(cell* c, uint32_t code_point) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_CHAR));
    c->data2 = code_point;
}

// ---- float!, percent!, time!: an IEEE double in words 2-3 ----
// date! keeps its time of day there in the same form.

inline constexpr uint64_t DOUBLE_TYPES = type_bit(TYPE_FLOAT) | type_bit(TYPE_PERCENT) |
                                         type_bit(TYPE_TIME) | type_bit(TYPE_DATE);

inline double float_value(const cell* c) {
    ZEF_VALUE_CHECK(c, DOUBLE_TYPES);
    return cell_ops::get_double(c);
}
// The double's 64 bits, word 2 the low half, for code that stores them.
inline uint64_t double_bits(const cell* c) {
    ZEF_VALUE_CHECK(c, DOUBLE_TYPES);
    return uint64_t(c->data3) << 32 | c->data2;
}
inline void set_double_bits(cell* c, uint64_t bits) {
    ZEF_VALUE_CHECK(c, DOUBLE_TYPES);
    c->data2 = uint32_t(bits);
    c->data3 = uint32_t(bits >> 32);
}

// ---- series: the head index (in units) in word 1, the node in word 2 ----
// Word 3 is the datatype's own: a string's side buffer, a vector's element
// datatype, a hash!'s or map!'s table.

inline constexpr uint64_t SERIES_TYPES =
    type_bit(TYPE_BLOCK) | type_bit(TYPE_PAREN) | type_bit(TYPE_STRING) | type_bit(TYPE_FILE) |
    type_bit(TYPE_URL) | type_bit(TYPE_PATH) | type_bit(TYPE_LIT_PATH) | type_bit(TYPE_SET_PATH) |
    type_bit(TYPE_GET_PATH) | type_bit(TYPE_BITSET) | type_bit(TYPE_VECTOR) | type_bit(TYPE_HASH) |
    type_bit(TYPE_MAP) | type_bit(TYPE_BINARY) | type_bit(TYPE_TAG) | type_bit(TYPE_EMAIL) |
    type_bit(TYPE_REF) | type_bit(TYPE_IMAGE);

inline node series_node(const cell* c) {
    ZEF_VALUE_CHECK(c, SERIES_TYPES);
    return c->data2;
}
inline int32_t series_head(const cell* c) {
    ZEF_VALUE_CHECK(c, SERIES_TYPES);
    return static_cast<int32_t>(c->data1);
}
inline memory::series_buffer* series_buffer_of(const cell* c) { return memory::buffer(series_node(c)); }
inline void set_series_head(cell* c, uint32_t index) {
    ZEF_VALUE_CHECK(c, SERIES_TYPES);
    c->data1 = index;
}
// Moves the head index by n units (n may be negative).
inline void move_series_head(cell* c, int32_t n) {
    ZEF_VALUE_CHECK(c, SERIES_TYPES);
    c->data1 += uint32_t(n);
}
inline void set_series_node(cell* c, node n) {
    ZEF_VALUE_CHECK(c, SERIES_TYPES);
    c->data2 = n;
}

// Word 3 as the datatype keeps it, for code that keeps a value there of
// its own (a block that holds a cached argument spec keeps the spec's
// summary) or clears it.
inline uint32_t series_extra(const cell* c) {
    ZEF_VALUE_CHECK(c, SERIES_TYPES);
    return c->data3;
}
inline void set_series_extra(cell* c, uint32_t v) {
    ZEF_VALUE_CHECK(c, SERIES_TYPES);
    c->data3 = v;
}

// string! and its family: the node of the side buffer that holds a UTF-8
// or UTF-16 copy for output, or 0.
inline node string_side(const cell* c) {
    ZEF_VALUE_CHECK(c, SERIES_TYPES);
    return c->data3;
}
inline void set_string_side(cell* c, node side) {
    ZEF_VALUE_CHECK(c, SERIES_TYPES);
    c->data3 = side;
}

// vector!: the element datatype.
inline uint32_t vector_type(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_VECTOR));
    return c->data3;
}
inline void set_vector_type(cell* c, uint32_t type) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_VECTOR));
    c->data3 = type;
}

// hash! and map!: the node of the hash table over the values, or 0.
inline node hash_table(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_HASH) | type_bit(TYPE_MAP));
    return c->data3;
}
inline void set_hash_table(cell* c, node table) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_HASH) | type_bit(TYPE_MAP));
    c->data3 = table;
}

// ---- word!, set-word!, lit-word!, get-word!, refinement!, issue! ----
// Word 1 the node of the context the word is bound to (0 unbound), word 2
// the symbol id, word 3 the 0-based index in that context, or -1 when not
// looked up yet.

inline constexpr uint64_t WORD_TYPES = type_bit(TYPE_WORD) | type_bit(TYPE_SET_WORD) |
                                       type_bit(TYPE_LIT_WORD) | type_bit(TYPE_GET_WORD) |
                                       type_bit(TYPE_REFINEMENT) | type_bit(TYPE_ISSUE);

inline node word_context(const cell* w) {
    ZEF_VALUE_CHECK(w, WORD_TYPES);
    return w->data1;
}
inline uint32_t word_symbol(const cell* w) {
    ZEF_VALUE_CHECK(w, WORD_TYPES);
    return w->data2;
}
inline int32_t word_index(const cell* w) {
    ZEF_VALUE_CHECK(w, WORD_TYPES);
    return int32_t(w->data3);
}
inline void set_word_context(cell* w, node ctx) {
    ZEF_VALUE_CHECK(w, WORD_TYPES);
    w->data1 = ctx;
}
inline void set_word_symbol(cell* w, uint32_t symbol) {
    ZEF_VALUE_CHECK(w, WORD_TYPES);
    w->data2 = symbol;
}
inline void set_word_index(cell* w, int32_t index) {
    ZEF_VALUE_CHECK(w, WORD_TYPES);
    w->data3 = uint32_t(index);
}
// Binds the word to a position of a context.
inline void set_word_binding(cell* w, node ctx, int32_t index) {
    ZEF_VALUE_CHECK(w, WORD_TYPES);
    w->data1 = ctx;
    w->data3 = uint32_t(index);
}

// ---- symbol!: an entry of the symbol table ----
// Word 1 the canonical id of a case variant (-1 or 0 when canonical), word
// 2 the node of the cached string! of the name (0 until needed), word 3 the
// node of the UTF-8 name.

inline int32_t symbol_alias(const cell* s) {
    ZEF_VALUE_CHECK(s, type_bit(TYPE_SYMBOL));
    return int32_t(s->data1);
}
inline node symbol_string(const cell* s) {
    ZEF_VALUE_CHECK(s, type_bit(TYPE_SYMBOL));
    return s->data2;
}
inline void set_symbol_string(cell* s, node n) {
    ZEF_VALUE_CHECK(s, type_bit(TYPE_SYMBOL));
    s->data2 = n;
}
inline node symbol_name(const cell* s) {
    ZEF_VALUE_CHECK(s, type_bit(TYPE_SYMBOL));
    return s->data3;
}

// ---- context!: the cell at the head of a context node ----
// Word 1 the node of the word table; word 2 the node of the values block
// of a heap context, or for a stack context the argument-stack position of
// the running call's first argument + 1 (0 outside a call).

inline node context_words(const cell* cc) {
    ZEF_VALUE_CHECK(cc, type_bit(TYPE_CONTEXT));
    return cc->data1;
}
inline void set_context_words(cell* cc, node table) {
    ZEF_VALUE_CHECK(cc, type_bit(TYPE_CONTEXT));
    cc->data1 = table;
}
inline uint32_t context_values(const cell* cc) {
    ZEF_VALUE_CHECK(cc, type_bit(TYPE_CONTEXT));
    return cc->data2;
}
inline void set_context_values(cell* cc, uint32_t values) {
    ZEF_VALUE_CHECK(cc, type_bit(TYPE_CONTEXT));
    cc->data2 = values;
}

// ---- native!, action!, op!, function!, routine! ----
// Every function type keeps the node of its spec block in word 2 and of its
// more-block in word 3. native! and action! hold the 1-based number of
// their table entry in word 1 and a two-cell more-block (the copy of their
// context cell, then the cached argument spec); function! and routine! the
// node of their context in word 1 and a five-cell more-block. An op! holds
// its source value's words, so it is read as its source is.

inline constexpr uint64_t NATIVE_TYPES =
    type_bit(TYPE_NATIVE) | type_bit(TYPE_ACTION) | type_bit(TYPE_OP);
inline constexpr uint64_t FUNCTION_TYPES =
    type_bit(TYPE_FUNCTION) | type_bit(TYPE_ROUTINE) | type_bit(TYPE_OP);

inline node function_spec(const cell* f) {
    ZEF_VALUE_CHECK(f, NATIVE_TYPES | FUNCTION_TYPES);
    return f->data2;
}
inline void set_function_spec(cell* f, node spec) {
    ZEF_VALUE_CHECK(f, NATIVE_TYPES | FUNCTION_TYPES);
    f->data2 = spec;
}
inline uint32_t native_entry(const cell* f) {
    ZEF_VALUE_CHECK(f, NATIVE_TYPES);
    return f->data1;
}
inline node function_context(const cell* f) {
    ZEF_VALUE_CHECK(f, FUNCTION_TYPES);
    return f->data1;
}
inline void set_function_context(cell* f, node ctx) {
    ZEF_VALUE_CHECK(f, FUNCTION_TYPES);
    f->data1 = ctx;
}
inline node function_more(const cell* f) {
    ZEF_VALUE_CHECK(f, NATIVE_TYPES | FUNCTION_TYPES);
    return f->data3;
}

// ---- object!, error!, port! ----
// Word 1 the node of the object's heap context, word 2 the class id, word
// 3 the node of the event record, or 0 when the object has no change
// handler.

inline constexpr uint64_t OBJECT_TYPES =
    type_bit(TYPE_OBJECT) | type_bit(TYPE_ERROR) | type_bit(TYPE_PORT);

inline node object_context(const cell* o) {
    ZEF_VALUE_CHECK(o, OBJECT_TYPES);
    return o->data1;
}
inline void set_object_context(cell* o, node ctx) {
    ZEF_VALUE_CHECK(o, OBJECT_TYPES);
    o->data1 = ctx;
}
inline uint32_t object_class(const cell* o) {
    ZEF_VALUE_CHECK(o, OBJECT_TYPES);
    return o->data2;
}
inline void set_object_class(cell* o, uint32_t class_id) {
    ZEF_VALUE_CHECK(o, OBJECT_TYPES);
    o->data2 = class_id;
}
inline node object_events(const cell* o) {
    ZEF_VALUE_CHECK(o, OBJECT_TYPES);
    return o->data3;
}
inline void set_object_events(cell* o, node record) {
    ZEF_VALUE_CHECK(o, OBJECT_TYPES);
    o->data3 = record;
}

// ---- handle!: the kind in word 1, the value in word 2 ----

inline uint32_t handle_kind(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_HANDLE));
    return c->data1;
}
inline int32_t handle_value(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_HANDLE));
    return int32_t(c->data2);
}

// ---- pair!: x in word 2, y in word 3 ----
// Word 1 is no part of the value: PARSE's command cells, which are pair!
// cells on its rule stack, keep a record of their own there.

inline int32_t pair_x(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_PAIR));
    return int32_t(c->data2);
}
inline int32_t pair_y(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_PAIR));
    return int32_t(c->data3);
}
inline void set_pair_x(cell* c, int32_t x) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_PAIR));
    c->data2 = uint32_t(x);
}
inline void set_pair_y(cell* c, int32_t y) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_PAIR));
    c->data3 = uint32_t(y);
}
inline int32_t pair_spare(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_PAIR));
    return int32_t(c->data1);
}
inline void set_pair_spare(cell* c, int32_t v) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_PAIR));
    c->data1 = uint32_t(v);
}

// ---- triple!: three numbers in words 1-3 ----
// The lexer's nesting markers and PARSE's position and count markers; no
// script makes one.

inline int32_t triple_first(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_TRIPLE));
    return int32_t(c->data1);
}
inline int32_t triple_second(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_TRIPLE));
    return int32_t(c->data2);
}
inline int32_t triple_third(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_TRIPLE));
    return int32_t(c->data3);
}
inline void set_triple_first(cell* c, int32_t v) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_TRIPLE));
    c->data1 = uint32_t(v);
}
inline void set_triple_second(cell* c, int32_t v) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_TRIPLE));
    c->data2 = uint32_t(v);
}
inline void set_triple_third(cell* c, int32_t v) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_TRIPLE));
    c->data3 = uint32_t(v);
}
inline cell triple_cell(int32_t a, int32_t b, int32_t c) {
    return cell{TYPE_TRIPLE, uint32_t(a), uint32_t(b), uint32_t(c)};
}

// ---- unset!: a record cell of the runtime's own ----
// No value holds a payload in an unset!, so the runtime's own records use
// one as a marker that keeps a node in word 1 (a node-keyed hash table's
// entries hold their key there, 0 once deleted).

inline node marker_node(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_UNSET));
    return c->data1;
}
inline node* marker_node_word(cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_UNSET));
    return &c->data1;
}
inline void set_marker_node(cell* c, node n) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_UNSET));
    c->data1 = n;
}

// ---- point2D! and point3D!: IEEE singles x, y (and z) in words 1-3 ----

inline constexpr uint64_t POINT_TYPES = type_bit(TYPE_POINT2D) | type_bit(TYPE_POINT3D);

inline float point_coord(const cell* c, int i) {
    ZEF_VALUE_CHECK(c, POINT_TYPES);
    float f;
    std::memcpy(&f, reinterpret_cast<const uint8_t*>(c) + 4 + 4 * i, sizeof f);
    return f;
}
inline void set_point_coord(cell* c, int i, float f) {
    ZEF_VALUE_CHECK(c, POINT_TYPES);
    std::memcpy(reinterpret_cast<uint8_t*>(c) + 4 + 4 * i, &f, sizeof f);
}

// ---- tuple!: the length in header bits 19-22, byte i in payload byte i ----

inline constexpr uint32_t TUPLE_LENGTH_SHIFT = 19;
inline constexpr uint32_t TUPLE_LENGTH_MASK = 0xFu << TUPLE_LENGTH_SHIFT;

inline uint32_t tuple_length(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_TUPLE));
    return (c->header >> TUPLE_LENGTH_SHIFT) & 0x0Fu;
}
inline void set_tuple_length(cell* c, uint32_t n) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_TUPLE));
    c->header = (c->header & ~TUPLE_LENGTH_MASK) | (n << TUPLE_LENGTH_SHIFT);
}
inline uint8_t* tuple_bytes(cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_TUPLE));
    return reinterpret_cast<uint8_t*>(c) + 4;
}
inline const uint8_t* tuple_bytes(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_TUPLE));
    return reinterpret_cast<const uint8_t*>(c) + 4;
}

// ---- date!: the packed date in word 1 ----

inline uint32_t date_bits(const cell* c) {
    ZEF_VALUE_CHECK(c, type_bit(TYPE_DATE));
    return c->data1;
}

// ---- typeset!: 96 bits in words 1-3 ----
// The bit of datatype t is byte t >> 3 of the twelve bytes counted from word
// 1 (each word little-endian), under the mask 128 >> (t & 7).

inline bool typeset_has(const cell* ts, uint32_t t) {
    ZEF_VALUE_CHECK(ts, type_bit(TYPE_TYPESET));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&ts->data1);
    return t < 96 && (bytes[t >> 3] & (0x80u >> (t & 7))) != 0;
}
inline void typeset_add(cell* ts, uint32_t t) {
    ZEF_VALUE_CHECK(ts, type_bit(TYPE_TYPESET));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(ts) + 4;
    if (t < 96) bytes[t >> 3] |= uint8_t(0x80u >> (t & 7));
}
// Every member of the other typeset joins this one.
inline void typeset_add_all(cell* ts, const cell* other) {
    ZEF_VALUE_CHECK(ts, type_bit(TYPE_TYPESET));
    ZEF_VALUE_CHECK(other, type_bit(TYPE_TYPESET));
    ts->data1 |= other->data1;
    ts->data2 |= other->data2;
    ts->data3 |= other->data3;
}
// Only the members the other typeset holds too stay.
inline void typeset_keep_common(cell* ts, const cell* other) {
    ZEF_VALUE_CHECK(ts, type_bit(TYPE_TYPESET));
    ZEF_VALUE_CHECK(other, type_bit(TYPE_TYPESET));
    ts->data1 &= other->data1;
    ts->data2 &= other->data2;
    ts->data3 &= other->data3;
}
inline bool typeset_same_q(const cell* ts, const cell* other) {
    ZEF_VALUE_CHECK(ts, type_bit(TYPE_TYPESET));
    ZEF_VALUE_CHECK(other, type_bit(TYPE_TYPESET));
    return ts->data1 == other->data1 && ts->data2 == other->data2 && ts->data3 == other->data3;
}
// The three words of the bits, for the set operations over whole words.
inline uint32_t* typeset_words(cell* ts) {
    ZEF_VALUE_CHECK(ts, type_bit(TYPE_TYPESET));
    return &ts->data1;
}
inline const uint32_t* typeset_words(const cell* ts) {
    ZEF_VALUE_CHECK(ts, type_bit(TYPE_TYPESET));
    return &ts->data1;
}

}  // namespace zef
