/*
 * Stores short runs of bytes directly in a cell and gives them construction, text, comparison,
 * arithmetic and access by index. Specs are first gathered into a local byte array, which make_at
 * pads and copies into the cell; text is left to the lexer. The arithmetic and bitwise actions all
 * pass through do_math, which takes its operands from the stack frame and leaves the result in the
 * first cell, one byte at a time. Path writes, complement, random and reverse also change the cell
 * they are given, so a caller that needs the old value has to copy it beforehand.
 */
#include "runtime/datatypes/numbers/tuple.h"

#include <cmath>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_scan.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/path_write.h"
#include "runtime/datatypes/series/series.h"

namespace zef::tuple {

namespace {

constexpr uint32_t MIN_LENGTH = 3;
constexpr uint32_t MAX_LENGTH = 12;

// The wide parameter lets integer results be judged before they are narrowed: -5 gives 0 and 300
// gives 255, where a bare cast would wrap.
uint8_t clamp_byte(int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

[[noreturn]] void fire_type(const cell* value) {
    cell t = datatype::value(type_of(value));
    fire(err::script_invalid_type, &t);
}

[[noreturn]] void bad_spec(const cell* spec) {
    cell self = datatype::value(TYPE_TUPLE), s = *spec;
    fire(err::script_bad_to_arg, &self, &s);
}

// ---- make and to ----

bool text_type_q(uint32_t t) {
    return t == TYPE_STRING || t == TYPE_FILE || t == TYPE_URL || t == TYPE_TAG || t == TYPE_EMAIL ||
           t == TYPE_REF;
}

// An element of a block spec as a byte: an integer, a code point or a
// float cut toward zero, from 0 to 255.
bool element_byte(const cell* e, uint8_t* out) {
    double v;
    switch (type_of(e)) {
        case TYPE_INTEGER: v = double(cell_ops::get_int(e)); break;
        case TYPE_CHAR: v = double(char_value(e)); break;
        // Cutting before the range test lets 255.9 in as 255 and -0.5 in as 0.
        case TYPE_FLOAT: v = std::trunc(cell_ops::get_double(e)); break;
        default: return false;
    }
    // NaN fails both tests.
    if (!(v >= 0.0 && v <= 255.0)) return false;
    *out = uint8_t(v);
    return true;
}

// Answers the number of bytes read, which may be below 3; make_at does the padding, so [1 2]
// becomes 1.2.0 and an empty block 0.0.0.
uint32_t from_block(cell* spec, uint8_t* bytes) {
    cell s = *spec;
    int32_t n = block::zs_length(&s);
    if (n < 0) n = 0;
    // This must come before the loop, since the caller's array has room for 12 bytes only.
    if (n > int32_t(MAX_LENGTH)) bad_spec(spec);
    const cell* e = block::zs_head(&s);
    for (int32_t i = 0; i < n; i++)
        if (!element_byte(e + i, bytes + i)) bad_spec(spec);
    return uint32_t(n);
}

// Answers -1 for a character that is not a hex digit, which from_issue turns into an error.
int hex_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// #F00 is 255.0.0: three digits stand for three doubled ones.
uint32_t from_issue(const cell* issue, uint8_t* bytes) {
    const char* name = symbol::c_text(word_symbol(issue));
    uint32_t n = uint32_t(std::strlen(name));
    bool short_form = n == 3;
    if (!short_form && n != 6 && n != 8) {
        cell i = *issue;
        fire(err::script_invalid_data, &i);
    }
    int digits[8];
    for (uint32_t k = 0; k < n; k++) {
        digits[k] = hex_value(uint8_t(name[k]));
        if (digits[k] < 0) {
            cell i = *issue;
            fire(err::script_invalid_data, &i);
        }
    }
    if (short_form) {
        // Multiplying by 17 repeats the digit, as 16 * d + d: F gives 15 * 17 = 255 and 8 gives
        // 136, the same as 88 in hex.
        for (uint32_t k = 0; k < 3; k++) bytes[k] = uint8_t(digits[k] * 17);
        return 3;
    }
    // Each pair is high digit first, so FF8000 gives 255, 128 and 0; eight digits give a fourth
    // byte.
    for (uint32_t k = 0; k < n / 2; k++) bytes[k] = uint8_t(digits[2 * k] << 4 | digits[2 * k + 1]);
    return n / 2;
}

// The lexer's reading of the text must be one tuple.
cell* from_text(cell* spec) {
    cell* out = text_scan::load_one(spec);
    if (type_of(out) != TYPE_TUPLE) bad_spec(spec);
    return out;
}

// make calls to: the prototype plays no part.
cell* to(cell*, cell* spec, int) {
    uint8_t bytes[MAX_LENGTH];
    uint32_t n;
    switch (type_of(spec)) {
        // An existing tuple is answered as it is, without a new cell on the stack.
        case TYPE_TUPLE: return spec;
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH: n = from_block(spec, bytes); break;
        case TYPE_BINARY: {
            const uint8_t* from = numbers::bytes_from_index(spec, &n);
            // A binary longer than 12 bytes is cut silently, while a block that long raises an
            // error.
            if (n > MAX_LENGTH) n = MAX_LENGTH;
            std::memcpy(bytes, from, n);
            break;
        }
        case TYPE_ISSUE: n = from_issue(spec, bytes); break;
        default:
            if (!text_type_q(type_of(spec))) bad_spec(spec);
            return from_text(spec);
    }
    cell* out = stack::push_star();
    // make_at preserves flag bits, so whatever the stack cell held before has to be cleared here.
    out->header = 0;
    return make_at(out, bytes, n);
}

cell* make(cell* proto, cell* spec, int type) { return to(proto, spec, type); }

// ---- text ----

int32_t write(cell* value, cell* out, int32_t part) {
    // Exactly enough for the longest text: 12 numbers of 3 digits, 11 dots and the terminator make
    // 48.
    char text[MAX_LENGTH * 4];
    char* p = text;
    const uint8_t* bytes = tuple_bytes(value);
    for (uint32_t i = 0; i < tuple_length(value); i++) {
        if (i) *p++ = '.';
        const char* digits = integer::to_text(bytes[i]);
        size_t len = std::strlen(digits);
        std::memcpy(p, digits, len);
        p += len;
    }
    *p = 0;
    return numbers::append_ascii(out, text, part);
}

int32_t form(cell* value, cell* out, cell*, int32_t part) { return write(value, out, part); }
int32_t mold(cell* value, cell* out, bool, bool, bool, cell*, int32_t part, int32_t) {
    return write(value, out, part);
}

// ---- comparison ----

// A missing byte counts 0, so trailing zeros make no difference, whatever
// the operation asks.
int compare(cell* a, cell* b, int) {
    if (type_of(b) != TYPE_TUPLE) return COMPARE_NOT_COMPARABLE;
    uint32_t la = tuple_length(a), lb = tuple_length(b);
    const uint8_t* x = tuple_bytes(a);
    const uint8_t* y = tuple_bytes(b);
    for (uint32_t i = 0; i < (la > lb ? la : lb); i++) {
        uint8_t u = i < la ? x[i] : 0, v = i < lb ? y[i] : 0;
        if (u != v) return u < v ? -1 : 1;
    }
    return 0;
}

// ---- arithmetic ----

// Integer arithmetic of a byte and n, saturated. Add, subtract and multiply
// that leave the integer range come back as a float! in the result cell,
// whose sign decides the saturation; a divide truncates.
uint8_t byte_arith(uint8_t x, int32_t n, int op) {
    // A byte divided by an integer cannot outgrow the integer range, so no result cell is passed
    // for a float! to come back in.
    if (op == OP_DIV) return clamp_byte(integer::arith(x, n, op, nullptr));
    cell r{TYPE_INTEGER, 0, 0, 0};
    integer::arith(x, n, op, &r);
    // 255 times 2147483647 leaves the integer range; the float! is positive and the byte becomes
    // 255. With a negative factor it becomes 0.
    if (type_of(&r) == TYPE_FLOAT) return cell_ops::get_double(&r) > 0 ? 255 : 0;
    return clamp_byte(cell_ops::get_int(&r));
}

// Float arithmetic of a byte and f, cut toward zero and saturated; a
// result that is not finite gives 0.
uint8_t float_byte_arith(uint8_t x, double f, int op) {
    double r = float_::arith(double(x), f, op);
    if (!std::isfinite(r)) return 0;
    // The limits are tested before the cast because converting a double outside the byte's range
    // is undefined in C++. 10 divided by 4.0 is 2.5 and gives 2.
    return r <= 0.0 ? 0 : r >= 255.0 ? 255 : uint8_t(r);
}

// These wrappers take no operands because do_math finds both in the frame.
cell* add() { return do_math(OP_ADD); }
cell* subtract() { return do_math(OP_SUB); }
cell* multiply() { return do_math(OP_MUL); }
cell* divide() { return do_math(OP_DIV); }
cell* remainder() { return do_math(OP_REM); }
cell* and_t() { return do_math(OP_AND); }
cell* or_t() { return do_math(OP_OR); }
cell* xor_t() { return do_math(OP_XOR); }

// Works in place and keeps the length: 1.2.3 becomes 254.253.252.
cell* complement(cell* value) {
    uint8_t* bytes = tuple_bytes(value);
    for (uint32_t i = 0; i < tuple_length(value); i++) bytes[i] = uint8_t(255 - bytes[i]);
    return value;
}

// ---- bytes by index ----

// The index of an element that must name a byte of the tuple.
uint32_t byte_index(const cell* tuple, const cell* element) {
    if (type_of(element) != TYPE_INTEGER) fire_type(element);
    int32_t i = cell_ops::get_int(element);
    // Indexes start at 1. The signed test comes first, so a negative number never reaches the
    // unsigned comparison. Past the length an error is raised, unlike in comparison, where a
    // missing byte counts 0.
    if (i < 1 || uint32_t(i) > tuple_length(tuple)) {
        cell e = *element;
        fire(err::script_out_of_range, &e);
    }
    return uint32_t(i);
}

// Does no check of its own; the index must have come through byte_index.
cell* push_byte(const cell* tuple, uint32_t i) { return integer::push(tuple_bytes(tuple)[i - 1]); }

// An integer is saturated into the byte; none cuts the tuple before it,
// never below 3 bytes, and clears what was cut.
void write_byte(cell* tuple, uint32_t i, const cell* value) {
    uint8_t* bytes = tuple_bytes(tuple);
    if (type_of(value) == TYPE_INTEGER) {
        bytes[i - 1] = clamp_byte(cell_ops::get_int(value));
        return;
    }
    uint32_t n = tuple_length(tuple);
    // The index is at most the length, so the size cannot wrap below zero. None at index 4 of
    // 1.2.3.4.5 leaves 1.2.3; at index 2 of 1.2.3 the length stays 3 and the result is 1.0.0.
    std::memset(bytes + i - 1, 0, n - (i - 1));
    set_tuple_length(tuple, i - 1 < MIN_LENGTH ? MIN_LENGTH : i - 1);
}

// After a write through a longer path, the holder hears of it: an object
// through its on-change* handler with the whole old and new tuple, a
// block's owner through set-path with the written value and the byte index.
cell* eval_path(cell* parent, cell* element, cell* value, cell*, cell* gparent, cell* p_item, int, bool,
                bool, bool, bool evt) {
    uint32_t i = byte_index(parent, element);
    if (!value) return push_byte(parent, i);
    // The value's type is checked before the write, so a refused value leaves the tuple unchanged.
    if (type_of(value) != TYPE_INTEGER && type_of(value) != TYPE_NONE) fire_type(value);
    // write_byte alters the parent directly, so the old tuple is saved for the report.
    cell old = *parent;
    write_byte(parent, i, value);
    if (evt) path_write::report(gparent, p_item, &old, parent, int32_t(i), value);
    return value;
}

// Takes the index from the boxed argument alone and ignores the plain integer.
cell* pick(cell* series, int32_t, cell* boxed) { return push_byte(series, byte_index(series, boxed)); }

int32_t length_q(cell* value) { return int32_t(tuple_length(value)); }

// ---- random ----

cell* random(cell* value, bool seed, bool secure, bool) {
    if (seed) {
        if (!series::hooks.random_seed) fire(err::internal_not_done);
        // XOR folds the three payload words into the one 32-bit seed the hook takes.
        series::hooks.random_seed(int32_t(value->data1 ^ value->data2 ^ value->data3));
        *value = UNSET_CELL;
        return value;
    }
    // The generator is reached through a hook that may be unset, which raises an error before any
    // byte is touched.
    if (!series::hooks.random_between) fire(err::internal_not_done);
    uint8_t* bytes = tuple_bytes(value);
    // The bound passed is the byte plus one, so even a zero byte asks with 1; the 1 taken off
    // afterwards shifts the answer back.
    for (uint32_t i = 0; i < tuple_length(value); i++)
        bytes[i] = uint8_t(series::hooks.random_between(secure, bytes[i] + 1) - 1);
    return value;
}

// ---- reverse ----

[[noreturn]] void bad_refine(const cell* word, const cell* value) {
    cell w = *word, v = *value;
    fire(err::script_invalid_refine_arg, &w, &v);
}

[[noreturn]] void out_of_range(const cell* value) {
    cell v = *value;
    fire(err::script_out_of_range, &v);
}

// Groups of `skip` bytes change places; each keeps its own byte order.
cell* reverse(cell* series, cell* part, cell* skip) {
    uint32_t length = tuple_length(series);
    int32_t count = int32_t(length);
    if (part) {
        if (type_of(part) != TYPE_INTEGER) bad_refine(_context::add_global(symbol::make("part")), part);
        count = cell_ops::get_int(part);
        if (count < 0) out_of_range(part);
    }
    int32_t record = 1;
    if (skip) {
        const cell* skip_word = words::global(words::W_SKIP);
        if (type_of(skip) != TYPE_INTEGER) bad_refine(skip_word, skip);
        record = cell_ops::get_int(skip);
        // One group covering the whole range has nothing to change places with. This test precedes
        // the sign test, so a skip of 0 with a part of 0 returns quietly instead of raising.
        if (record == count) return series;
        if (record <= 0) out_of_range(skip);
        // record is at least 1 here, so neither this remainder nor the division below can divide
        // by zero.
        if (record > count || count % record != 0) bad_refine(skip_word, skip);
    }
    // The part is cut to the length only after the divisibility test. With 5 bytes, part 6 and
    // skip 2, n is 5 and groups is 2, so the fifth byte stays where it is.
    uint32_t n = uint32_t(count) < length ? uint32_t(count) : length;
    uint32_t groups = n / uint32_t(record);
    uint8_t* bytes = tuple_bytes(series);
    uint8_t copy[MAX_LENGTH];
    // The groups are read from a copy, as writing the first one would destroy bytes still needed.
    // 1.2.3.4.5.6 with skip 2 has 3 groups and becomes 5.6.3.4.1.2.
    std::memcpy(copy, bytes, n);
    for (uint32_t g = 0; g < groups; g++)
        std::memcpy(bytes + g * record, copy + (groups - 1 - g) * record, size_t(record));
    return series;
}

}  // namespace

cell* make_at(cell* c, const uint8_t* bytes, uint32_t count) {
    if (count > MAX_LENGTH) count = MAX_LENGTH;
    uint8_t payload[MAX_LENGTH] = {};
    // The bytes are collected in a local array before the cell is touched, so the source may lie
    // inside the same cell. The zeros already there provide the padding.
    std::memcpy(payload, bytes, count);
    cell_ops::set_type(c, TYPE_TUPLE);
    set_tuple_length(c, count < MIN_LENGTH ? MIN_LENGTH : count);
    std::memcpy(&c->data1, payload, sizeof payload);
    return c;
}

// Only the length is brought into 3 to 12; the words are stored as given. A caller passing a
// length under 3 must supply zeros for the bytes that this adds.
cell* push(uint32_t length, uint32_t word1, uint32_t word2, uint32_t word3) {
    cell* c = stack::push_star();
    *c = cell{TYPE_TUPLE, word1, word2, word3};
    set_tuple_length(c, length < MIN_LENGTH ? MIN_LENGTH : length > MAX_LENGTH ? MAX_LENGTH : length);
    return c;
}

cell* push_from_ints(uint32_t count, const int32_t* values) {
    uint8_t bytes[MAX_LENGTH];
    if (count > MAX_LENGTH) count = MAX_LENGTH;
    // The low byte is kept without saturation, unlike a path write: 256 becomes 0 and -1 becomes
    // 255.
    for (uint32_t i = 0; i < count; i++) bytes[i] = uint8_t(values[i]);
    cell* c = stack::push_star();
    c->header = 0;
    return make_at(c, bytes, count);
}

// Clears the whole header, flag bits included. When a is -1 the count of 3 keeps the fourth array
// entry out of the tuple.
cell* make_rgba(cell* c, int32_t r, int32_t g, int32_t b, int32_t a) {
    uint8_t bytes[4] = {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
    c->header = 0;
    return make_at(c, bytes, a == -1 ? 3 : 4);
}

cell* do_math(int op) {
    cell* left = stack::arg(0);
    if (type_of(left) != TYPE_TUPLE) {
        if (op == OP_SUB || op == OP_DIV || op == OP_REM)
            numbers::fire_not_related(numbers::action_of(op), type_of(left));
        // Sums, products and bitwise results do not depend on operand order. left still points at
        // the first cell, which must hold the tuple after the exchange, so 5 + 1.2.3 gives 6.7.8.
        numbers::exchange();
    }
    cell* right = stack::arg(1);
    uint8_t* bytes = tuple_bytes(left);
    uint32_t n = tuple_length(left);
    switch (type_of(right)) {
        case TYPE_FLOAT: case TYPE_PERCENT: {
            double f = cell_ops::get_double(right);
            for (uint32_t i = 0; i < n; i++) bytes[i] = float_byte_arith(bytes[i], f, op);
            return left;
        }
        case TYPE_INTEGER: {
            int32_t k = cell_ops::get_int(right);
            // Each byte saturates on its own, with no carry into its neighbour: 100.150.200 + 100
            // gives 200.250.255.
            for (uint32_t i = 0; i < n; i++) bytes[i] = byte_arith(bytes[i], k, op);
            return left;
        }
        case TYPE_TUPLE: {
            // The shorter operand counts 0 for the bytes it lacks.
            uint32_t m = tuple_length(right);
            const uint8_t* other = tuple_bytes(right);
            if (m > n) {
                // Bytes beyond the old length may be leftovers, so they are cleared before they
                // become part of the tuple.
                std::memset(bytes + n, 0, m - n);
                set_tuple_length(left, m);
            }
            for (uint32_t i = 0; i < (m > n ? m : n); i++) bytes[i] = byte_arith(bytes[i], i < m ? other[i] : 0, op);
            return left;
        }
        default: fire_type(right);
    }
}

void register_type() {
    datatype::register_type(TYPE_TUPLE, 0, "tuple!", {
        .make = make,
        .random = random,
        .to = to,
        .form = form,
        .mold = mold,
        .eval_path = eval_path,
        .compare = compare,
        .add = add,
        .divide = divide,
        .multiply = multiply,
        .remainder = remainder,
        .subtract = subtract,
        .and_t = and_t,
        .complement = complement,
        .or_t = or_t,
        .xor_t = xor_t,
        .length_q = length_q,
        .pick = pick,
        .reverse = reverse,
    });
}

}  // namespace zef::tuple
