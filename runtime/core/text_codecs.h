// Conversions between string buffers (one code point per unit of 1, 2 or
// 4 bytes) and the external encodings: UTF-8 for files, the console,
// argv, the environment and the lexer; UTF-16LE for data that is UTF-16 by
// format. Also the single-code-point coders that raise the language's
// errors (the plain ones are in runtime/unicode/utf8.h), and the
// in-place widening of a buffer to a wider unit.
//
// Malformed UTF-8 (bad bytes, truncated sequences, overlong forms,
// surrogates, values above 10FFFFh, and U+FFFE, which the decoder uses as
// its own marker) raises access/invalid-utf8 with the offending bytes; it
// never reaches a string.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/unicode/utf8.h"

namespace zef::unicode {

// ---- single code points, checked ----

// The checked decoder: `length` holds the bytes available on entry and the
// sequence's length on return. Answers the code point, or -1 when the
// input ends inside a sequence whose bytes so far are sound (the caller
// keeps them for its next chunk); raises access/invalid-utf8 otherwise.
int32_t utf8_decode_checked(const uint8_t* p, uint32_t& length);
// access/invalid-utf8 with a binary! of the (up to four) bytes from p.
[[noreturn]] void fire_invalid_utf8(const uint8_t* p, uint32_t available);

// Bytes of the code point's UTF-8 form; script/invalid-char above 10FFFFh.
uint32_t utf8_char_size(uint32_t cp);
// Writes the UTF-8 form (1-4 bytes) and answers its length; raises
// script/invalid-char above 10FFFFh, writing nothing.
uint32_t encode_utf8(uint32_t cp, uint8_t* out);
// Writes only the first min(budget, length) bytes of the UTF-8 form.
uint32_t encode_utf8_limited(uint32_t cp, uint8_t* out, uint32_t budget);

// ---- UTF-8 byte ranges ----

// Bytes of the UTF-8 form of units [begin, end); script/invalid-char above
// 10FFFFh.
uint64_t utf8_size(const uint8_t* begin, const uint8_t* end, uint32_t unit);

// ---- strings to external encodings ----
// All read from the string's head. A character limit of -1, or one not
// below the length, means the whole rest. The side-buffer forms write into
// the string's side buffer (word 3 of its cell, made or grown on demand);
// the text stays valid until the next conversion through that cell or the
// next allocation.

// NUL-terminated UTF-8; count: in the limit, out the bytes written.
const char* to_utf8(cell* s, int32_t& count);
// The same with CR written before every LF when `crlf` is set.
const char* to_utf8_lines(cell* s, int32_t& count, bool crlf);
// Into the caller's buffer, which must hold utf8_size of the text (+1 for
// the terminator); answers the bytes written without the NUL.
uint32_t to_utf8_into(cell* s, uint8_t* out, int32_t limit, bool terminate);
// At most `budget` bytes of text; a character crossing the budget is
// written in its leading bytes only. The limit counts only when above 0
// and below the length.
uint32_t to_utf8_limited(cell* s, uint8_t* out, uint32_t budget, int32_t limit, bool terminate);

// UTF-16 units terminated by one zero unit; count: in the limit, out the
// units written. Null when a code point above 10FFFFh is met.
const char16_t* to_utf16(cell* s, int32_t& count, bool crlf);

// ---- external encodings to strings ----

// Decodes into `target` (its content replaced, its unit kept or widened)
// or into a new unit-1 buffer. A byte order mark is skipped. With `left`,
// a sequence cut off by the end of the input stops decoding and its byte
// count is reported; without it, the cut-off bytes raise invalid-utf8.
// With `lines`, CR LF becomes LF and a lone CR becomes LF. Answers the
// buffer's node.
node utf8_to_string(const uint8_t* bytes, uint32_t count, memory::series_buffer* target,
                    uint32_t* left, bool lines);
node utf8_to_new_string(const uint8_t* bytes, uint32_t count);

// Decodes `count` UTF-16LE units (from the string's own side buffer when
// bytes is null) into the target's buffer or a new one, at the narrowest
// unit that the input needs. A high surrogate without its low surrogate
// raises script/invalid-char with the unit. With `lines`, every CR is
// dropped.
node utf16_to_string(const uint8_t* bytes, uint32_t count, cell* target, bool lines);

// Windows-1251 bytes into a string buffer, with the target and line-end
// rules of utf8_to_string.
node cp1251_to_string(const uint8_t* bytes, uint32_t count, memory::series_buffer* target,
                      bool lines);

// ---- widening in place ----
// Converts every unit from the last back to the first, so the work runs in
// the buffer's own memory whenever it has room for the wider text plus one
// unit; answers the buffer, which may have moved.
memory::series_buffer* widen_1_to_2(memory::series_buffer* b);
memory::series_buffer* widen_1_to_4(memory::series_buffer* b);
memory::series_buffer* widen_2_to_4(memory::series_buffer* b);
memory::series_buffer* widen(memory::series_buffer* b, uint32_t from, uint32_t to);

}  // namespace zef::unicode
