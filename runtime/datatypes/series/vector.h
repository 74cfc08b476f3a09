// vector!: numbers of one datatype packed at a fixed width, a child of
// string! whose series actions read and write the elements through the
// two accessors below. The cell holds the head index in elements (word 1),
// the buffer node (word 2) and the element datatype (word 3); the buffer's
// unit is the element width in bytes.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"

namespace zef::vector {

inline uint32_t default_width(uint32_t type) {
    return type == TYPE_FLOAT || type == TYPE_PERCENT ? 8 : 4;
}

// The cell becomes an empty vector over a new buffer of n elements of the
// width; n x width beyond 32 bits raises internal/no-memory.
void make_at(cell* c, uint32_t capacity, uint32_t type, uint32_t width);

// Pushes a new value of the element datatype read from the element.
cell* element_value(const uint8_t* address, uint32_t width, uint32_t type);
// Writes a number's low bits (integer!, char!) or its double as single or
// double (float!, percent!); any other value raises script/invalid-type.
void store_value(uint8_t* address, const cell* value, uint32_t width);

// The destination becomes a new block! of the vector's values from its head.
void to_block(const cell* v, cell* destination);

// ---- the element API ----

int32_t zs_length(cell* v);
uint8_t* zs_head(cell* v);
// Refuses a value of another datatype than the elements' with
// script/invalid-arg, and grows a full buffer.
void append_value(cell* v, const cell* value);

// The buffer grown, when needed, to hold the bytes: to twice its capacity
// when that is more, else to exactly them.
memory::series_buffer* reserve(cell* v, uint64_t bytes);

// ---- arithmetic (vector_math.cpp) ----

// The frame's two operands (cell 0 a vector) combined by the math code;
// answers cell 0, which holds the result.
cell* do_math(int op);
// Every element from the head meets the scalar, in place.
cell* do_math_scalar(int op, cell* v, cell* scalar);
int32_t int_arith(int32_t a, int32_t b, int op);

cell* append(cell* v, cell* value, int32_t part, bool only, int32_t dup, bool append);
cell* change(cell* v, cell* value, int32_t part, bool only, int32_t dup);

void register_type();

}  // namespace zef::vector
