// binary!: conversion from other values (to binary!), the base-16 reading
// of issues, and the source form #{...} that form and mold share.
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/series/binary_internal.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/text/string.h"

namespace zef::binary {

// The name is first made into a temporary string, so debase16 can read it in that string's own
// unit. An odd last digit is dropped: a name of ABC gives the single byte ABh. The result cell is
// written only after the decoding succeeded.
void from_issue(const cell* issue, cell* result) {
    const char* name = symbol::c_text(word_symbol(issue));
    cell* text = string::from_utf8(reinterpret_cast<const uint8_t*>(name),
                                   uint32_t(std::strlen(name)));
    memory::series_buffer* b = series_buffer_of(text);
    node n = debase16(b->head_ptr(), b->length(), b->unit());
    stack::pop(1);
    if (!n) fire(err::script_invalid_data, issue);
    *result = cell{TYPE_BINARY, 0, n, 0};
}

// ---- to binary! ----

namespace {

// Fills from the last byte back, taking the low 8 bits each time: 258 in 4 bytes gives 00 00 01
// 02.
void big_endian(uint8_t* out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) {
        out[i] = uint8_t(v);
        v >>= 8;
    }
}

// The source must stay where it is while make_at allocates. The tail is set by hand because the
// copy goes straight into the buffer.
void set_bytes(cell* result, const uint8_t* bytes, uint32_t n) {
    make_at(result, n);
    memory::series_buffer* b = series_buffer_of(result);
    std::memcpy(b->head_ptr(), bytes, n);
    b->tail = b->offset + n;
}

// The bytes of a value that value_bytes knows, in a new binary.
void bytes_of(cell* spec, cell* result) {
    // Both passes need the same limit and `only` flag, since the count measured here sizes the
    // buffer that the second pass fills without a check.
    int64_t n = value_bytes(nullptr, spec, -1, false, BYTES_MEASURE);
    make_at(result, uint32_t(n));
    memory::series_buffer* b = series_buffer_of(result);
    value_bytes(b->head_ptr(), spec, -1, false, BYTES_WRITE);
    b->tail = b->offset + uint32_t(n);
}

}  // namespace

cell* to(cell*, cell* spec, int) {
    // The new binary stays on the argument stack while it is filled.
    cell* result = stack::push(&UNSET_CELL);
    uint32_t t = type_of(spec);
    switch (t) {
        case TYPE_CHAR:
            // Code points end at 10FFFFh, so larger values are refused before anything is encoded.
            if (char_value(spec) >= 0x110000) fire(err::math_overflow);
            bytes_of(spec, result);
            break;
        case TYPE_INTEGER: {
            uint8_t bytes[4];
            // The cast keeps the two's complement bits: -1 gives FF FF FF FF.
            big_endian(bytes, uint32_t(integer_value(spec)), 4);
            set_bytes(result, bytes, 4);
            break;
        }
        case TYPE_FLOAT: case TYPE_PERCENT: {
            double d = cell_ops::get_double(spec);
            uint64_t bits;
            // Copies the bit pattern rather than converting the number: 1.0 gives 3F F0 and six
            // zero bytes.
            std::memcpy(&bits, &d, 8);
            uint8_t bytes[8];
            big_endian(bytes, bits, 8);
            set_bytes(result, bytes, 8);
            break;
        }
        case TYPE_ISSUE:
            from_issue(spec, result);
            break;
        case TYPE_BITSET: {
            // Taken apart before the new buffer exists: nothing moves it.
            memory::series_buffer* b = series_buffer_of(spec);
            set_bytes(result, b->head_ptr(), b->used());
            break;
        }
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH:
            make_at(result, 16);
            // A block is no direct source for append, which turns it into a snapshot binary first
            // and then copies that in, growing the 16 bytes when needed.
            append(result, spec, -1, false, 1, true);
            set_series_head(result, 0);
            break;
        case TYPE_BINARY: case TYPE_TUPLE:
            bytes_of(spec, result);
            break;
        case TYPE_IMAGE:
            image::get_channel(spec, image::ARGB, result);
            break;
        default:
            if (string::family_q(t)) {
                bytes_of(spec, result);
                break;
            }
            cell target;
            datatype::make_at(&target, TYPE_BINARY);
            fire(err::script_bad_to_arg, &target, spec);
    }
    return stack::set_last(result);
}

// ---- form and mold ----

namespace {

const char HEX[] = "0123456789ABCDEF";

void line_break(cell* out, int32_t level) {
    string::append_char(out, '\n');
    mold::indent(out, level, 0);
}

// `part` is the number of characters still wanted: the braces and digits are taken off it, line
// breaks are not. It stops the output only when `arg` is given.
int32_t serialize(cell* b, cell* out, bool only, bool flat, cell* arg, int32_t part,
                  int32_t indent) {
    if (!only) {
        string::append_text(out, "#{");
        part -= 2;
    }
    int32_t level = indent + 1;
    // Works on a copy, as zs_length may pull a head past the tail back in the cell it gets.
    cell source = *b;
    int32_t n = zs_length(&source);
    bool broken = n > 30 && !flat;
    if (broken) line_break(out, level);
    for (int32_t i = 0; i < n; i++) {
        uint8_t byte = series_buffer_of(&source)->head_ptr()[series_head(&source) + i];
        char digits[3] = {HEX[byte >> 4], HEX[byte & 15], 0};
        string::append_text(out, digits);
        part -= 2;
        if (!flat && (i + 1) % 32 == 0) line_break(out, level);
        // Stops after a whole byte and without the closing brace, so the answer can be negative: a
        // part of 5 writes "#{", then two bytes, and answers -1.
        if (arg && part <= 0) return part;
    }
    // With 40 bytes this puts the brace on its own line; with 64 the loop has already broken the
    // line after the last byte.
    if (broken && n % 32 != 0) line_break(out, indent);
    if (!only) {
        string::append_char(out, '}');
        part -= 1;
    }
    return part;
}

}  // namespace

int32_t form(cell* b, cell* buffer, cell* arg, int32_t part) {
    return serialize(b, buffer, false, false, arg, part, 0);
}

int32_t mold(cell* b, cell* buffer, bool only, bool, bool flat, cell* arg, int32_t part,
             int32_t indent) {
    return serialize(b, buffer, only, flat, arg, part, indent);
}

}  // namespace zef::binary
