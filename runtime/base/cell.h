// The value cell: every Zef value is four 32-bit words, copied by value.
// Word 0 is the header (datatype id in bits 0-7, flags above), words 1-3
// the payload laid out per datatype (runtime/base/value.h names each word).
// Anything larger than a cell lives in a series buffer reached through a
// node handle held in the payload.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>

namespace zef {

using node = uint32_t;  // handle of a series buffer; 0 is no buffer

enum type_id : uint32_t {
    TYPE_DATATYPE = 1,
    TYPE_UNSET = 2,
    TYPE_NONE = 3,
    TYPE_LOGIC = 4,
    TYPE_BLOCK = 5,
    TYPE_PAREN = 6,
    TYPE_STRING = 7,
    TYPE_FILE = 8,
    TYPE_URL = 9,
    TYPE_CHAR = 10,
    TYPE_INTEGER = 11,
    TYPE_FLOAT = 12,
    TYPE_SYMBOL = 13,
    TYPE_CONTEXT = 14,
    TYPE_WORD = 15,
    TYPE_SET_WORD = 16,
    TYPE_LIT_WORD = 17,
    TYPE_GET_WORD = 18,
    TYPE_REFINEMENT = 19,
    TYPE_ISSUE = 20,
    TYPE_NATIVE = 21,
    TYPE_ACTION = 22,
    TYPE_OP = 23,
    TYPE_FUNCTION = 24,
    TYPE_PATH = 25,
    TYPE_LIT_PATH = 26,
    TYPE_SET_PATH = 27,
    TYPE_GET_PATH = 28,
    TYPE_ROUTINE = 29,
    TYPE_BITSET = 30,
    TYPE_TRIPLE = 31,
    TYPE_OBJECT = 32,
    TYPE_TYPESET = 33,
    TYPE_ERROR = 34,
    TYPE_VECTOR = 35,
    TYPE_HASH = 36,
    TYPE_PAIR = 37,
    TYPE_PERCENT = 38,
    TYPE_TUPLE = 39,
    TYPE_MAP = 40,
    TYPE_BINARY = 41,
    TYPE_SERIES = 42,
    TYPE_TIME = 43,
    TYPE_TAG = 44,
    TYPE_EMAIL = 45,
    TYPE_HANDLE = 46,
    TYPE_DATE = 47,
    TYPE_PORT = 48,
    TYPE_MONEY = 49,
    TYPE_REF = 50,
    TYPE_POINT2D = 51,
    TYPE_POINT3D = 52,
    TYPE_IMAGE = 53,
    TYPE_EVENT = 54,
};

// Header bits shared across the runtime; datatype-private bits are named in
// the datatype's own header.
constexpr uint32_t TYPE_MASK = 0xFFu;
constexpr uint32_t FLAG_NEW_LINE = 1u << 30;

struct cell {
    uint32_t header;
    uint32_t data1;
    uint32_t data2;
    uint32_t data3;
};
static_assert(sizeof(cell) == 16, "a cell is four 32-bit words");
static_assert(offsetof(cell, header) == 0 && offsetof(cell, data1) == 4 &&
              offsetof(cell, data2) == 8 && offsetof(cell, data3) == 12,
              "cell words are laid out in order");

inline uint32_t type_of(const cell* c) { return c->header & TYPE_MASK; }

namespace cell_ops {

// Keeps the flag bits (new-line and the datatype's own) and replaces the type.
inline void set_type(cell* c, uint32_t type) {
    c->header = (c->header & ~TYPE_MASK) | type;
}

inline void clear_new_line(cell* c) { c->header &= ~FLAG_NEW_LINE; }
inline bool new_line_q(const cell* c) { return (c->header & FLAG_NEW_LINE) != 0; }

// The double of float!, percent!, time! and date! sits in words 2-3.
inline double get_double(const cell* c) {
    double d;
    std::memcpy(&d, &c->data2, sizeof d);
    return d;
}
inline void set_double(cell* c, double d) { std::memcpy(&c->data2, &d, sizeof d); }

inline int32_t get_int(const cell* c) { return static_cast<int32_t>(c->data2); }

}  // namespace cell_ops

inline cell* copy_cell(const cell* src, cell* dst) {
    if (src != dst) *dst = *src;
    return dst;
}

}  // namespace zef
