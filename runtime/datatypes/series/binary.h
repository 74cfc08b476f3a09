// binary!: the series of raw bytes (unit 1), and the byte-series API that
// the codecs, the platform layers and PARSE build and read byte buffers
// through. Lengths and positions count bytes; the head is the buffer's
// first byte plus the value's head index.
//
// Byte order of numbers turned into bytes: an integer! gives 4 bytes, a
// float! or percent! the 8 bytes of its double, most significant first.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/series.h"

namespace zef::binary {

// ---- reading ----

// Bytes from the head to the tail; a head past the tail is first pulled
// back to the tail in the cell, and the length is then 0.
int32_t zs_length(cell* b);
uint8_t* zs_head(cell* b);
void zs_skip(cell* b, int32_t n);
// Drops everything from the head on.
void zs_clear(cell* b);
// The byte at an offset from the buffer's first byte.
inline uint32_t byte_at(const cell* b, uint32_t offset) {
    return series_buffer_of(b)->head_ptr()[offset];
}
// Bytes the buffer can hold from its first byte on.
inline uint32_t capacity(memory::series_buffer* b) { return b->size - b->offset; }

// ---- building ----
// Every writer may move the buffer: the address it answers is in the new
// one. A source may lie inside the binary's own buffer.

// Reserves n bytes at the tail and copies them in.
uint8_t* append_bytes(cell* b, const uint8_t* source, uint32_t n);
// Inserts n bytes at an offset from the head, moving the rest up; a full
// buffer grows to 2 x capacity + n.
uint8_t* insert_bytes(cell* b, uint32_t offset, const uint8_t* source, uint32_t n);
// Writes n bytes at an offset from the head; the tail moves out when the
// bytes reach past it.
uint8_t* overwrite_bytes(cell* b, uint32_t offset, const uint8_t* source, uint32_t n);
// The 4 bytes of the integer, most significant first; the caller has made
// room.
void append_int32(int32_t value, cell* b);

// The cell becomes an empty binary! over a new buffer of that capacity (16
// bytes for 0). The cell holds unset! while the buffer is being made.
void make_at(cell* c, uint32_t capacity);

// ---- values as bytes ----

// The low 8 bits of an integer! or char!; anything else raises
// script/invalid-arg with the value.
uint8_t byte_from_value(const cell* value);

// Modes of value_bytes.
constexpr int BYTES_MEASURE = 0;
constexpr int BYTES_WRITE = 1;
constexpr int BYTES_ANY = 2;  // writes when given a destination, and forms other types

// The number of bytes the value yields, written at the destination unless
// measuring. A limit of 1 or more below the natural count cuts it; for a
// block it counts elements, or bytes over the whole run with `only`.
// Integers outside -128..255 raise script/invalid-arg even when measuring,
// so a refused insertion leaves the series as it was.
int64_t value_bytes(uint8_t* destination, cell* value, int32_t limit, bool only, int mode);

// ---- comparing and matching ----

// -2 (not comparable), -1, 0 or 1 for the comparison op code; with
// `match`, whether the other series' bytes start the binary (0 when they do).
int compare_bytes(cell* b, cell* other, int op, bool match);

// ---- conversions ----

// The issue's name read as hexadecimal digits into the result cell; text
// that is not hexadecimal raises script/invalid-data with the issue.
void from_issue(const cell* issue, cell* result);
// ---- text encodings (base 2, 16, 58 and 64) ----
// The encoders write plain ASCII with no separators into a buffer the
// caller sized, and answer the end of what they wrote. The decoders read
// `count` characters of `unit` bytes each, skip white space and ";"
// comments, and answer a new byte series, or 0 when the text is malformed.

char* enbase2(const uint8_t* bytes, uint32_t n, char* out);
char* enbase16(const uint8_t* bytes, uint32_t n, char* out);
char* enbase58(const uint8_t* bytes, uint32_t n, char* out);
char* enbase64(const uint8_t* bytes, uint32_t n, char* out);
node debase2(const uint8_t* characters, uint32_t count, uint32_t unit);
// Either case; an odd last digit is dropped.
node debase16(const uint8_t* characters, uint32_t count, uint32_t unit);
node debase58(const uint8_t* characters, uint32_t count, uint32_t unit);
// A group cut off without "=" padding is dropped.
node debase64(const uint8_t* characters, uint32_t count, uint32_t unit);

void register_type();

}  // namespace zef::binary
