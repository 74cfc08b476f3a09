// vector!: storage, construction, conversion to a block, text and
// comparison; the registration row ends this file. Arithmetic and the
// modifying actions are in vector_math.cpp. Navigation, pick, poke, copy,
// take, sort and the searches are string!'s, which reach the elements
// through the element datatype in word 3.
#include "runtime/datatypes/series/vector.h"

#include <algorithm>
#include <cmath>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"

namespace zef::vector {

// ---- storage ----

void make_at(cell* c, uint32_t capacity, uint32_t type, uint32_t width) {
    // The product is taken in 64 bits because it could wrap in 32: 0x80000000 elements of 4 bytes
    // would come out as 0.
    if (uint64_t(capacity) * width > 0xFFFFFFFFu) fire(err::internal_no_memory);
    // An empty vector still gets room for one element.
    node n = memory::alloc_series(capacity ? capacity : 1, width, 0);
    *c = cell{TYPE_VECTOR, 0, n, type};
}

// The value lives in a new stack slot, which the caller has to account for.
cell* element_value(const uint8_t* address, uint32_t width, uint32_t type) {
    cell* c = stack::push_star();
    string::element_value(address, width, type, c);
    return c;
}

// The encoding follows the value's own type, not the vector's, so callers must match the two
// first, as append_value does through check_element.
void store_value(uint8_t* address, const cell* value, uint32_t width) {
    switch (type_of(value)) {
        case TYPE_INTEGER: case TYPE_CHAR:
            string::put_char(address, width, uint32_t(integer_value(value)));
            return;
        case TYPE_FLOAT: case TYPE_PERCENT:
            string::put_real(address, width, cell_ops::get_double(value));
            return;
        default: {
            cell t = datatype::value(type_of(value));
            fire(err::script_invalid_type, &t);
        }
    }
}

void to_block(const cell* v, cell* destination) {
    // Working on a copy lets destination be the vector's own cell, and keeps any correction of the
    // head made by zs_length out of the caller's value.
    cell source = *v;
    int32_t n = zs_length(&source);
    block::make_at(destination, std::max(n, 1));
    memory::series_buffer* b = series_buffer_of(&source);
    uint32_t width = b->unit();
    for (int32_t i = 0; i < n; i++) {
        cell* slot = cell_ops::append_slot(destination);
        // The address is worked out from the node again each turn, so nothing relies on the source
        // buffer staying in place across append_slot.
        const uint8_t* p = series_buffer_of(&source)->head_ptr() +
                           (uint32_t(series_head(&source)) + uint32_t(i)) * width;
        string::element_value(p, width, vector_type(&source), slot);
    }
}

// ---- the element API ----

int32_t zs_length(cell* v) { return series::length(v); }

uint8_t* zs_head(cell* v) {
    // Called for its effect: a head past the tail is set back to the tail in v itself, so the
    // address below never lies beyond the tail.
    zs_length(v);
    memory::series_buffer* b = series_buffer_of(v);
    return b->head_ptr() + uint32_t(series_head(v)) * b->unit();
}

// Makes sure the buffer can hold bytes in total, counted from its first unit, not bytes more.
// Callers must go on with the returned buffer, because growing may replace the old one.
memory::series_buffer* reserve(cell* v, uint64_t bytes) {
    memory::series_buffer* b = series_buffer_of(v);
    if (bytes > 0xFFFFFFFFu || bytes > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    uint64_t capacity = b->size - b->offset;
    if (bytes <= capacity) return b;
    uint64_t doubled = 2 * capacity;
    // Doubles when that is enough, otherwise takes the exact size: from 16 bytes, a need of 20
    // gives 32 and a need of 40 gives 40.
    uint64_t size = doubled > bytes && doubled <= memory::MAX_BUFFER_BYTES ? doubled : bytes;
    return memory::expand_copy(b, int64_t(size));
}

namespace {

inline void check_element(const cell* v, const cell* value) {
    // Types must match exactly and nothing is converted: an integer! is refused by a float!
    // vector.
    if (type_of(value) != vector_type(v)) fire(err::script_invalid_arg, value);
}

// Room for one more element at the tail; answers the buffer.
memory::series_buffer* grow_one(cell* v) {
    memory::series_buffer* b = series_buffer_of(v);
    return reserve(v, uint64_t(b->used()) + b->unit());
}

}  // namespace

// The type check comes before any growth, so a refused value leaves the vector unchanged. The tail
// moves only after the element is written, since tail_ptr gives the place to write.
void append_value(cell* v, const cell* value) {
    check_element(v, value);
    memory::series_buffer* b = grow_one(v);
    store_value(b->tail_ptr(), value, b->unit());
    b->tail += b->unit();
}

namespace {

// ---- make ----

uint32_t typed_element(const cell* word) {
    // Both symbols are resolved before they are compared, so spellings that resolve to the same
    // symbol match. 0 means the word names no element type.
    uint32_t s = symbol::resolve(word_symbol(word));
    for (uint32_t t : {TYPE_INTEGER, TYPE_CHAR, TYPE_FLOAT, TYPE_PERCENT})
        if (symbol::resolve(datatype::registry[t].symbol) == s) return t;
    return 0;
}

// percent! is not asked about here: make fixes it at 64 bits before this test.
bool width_allowed_q(uint32_t type, int32_t bits) {
    if (type == TYPE_FLOAT) return bits == 32 || bits == 64;
    return bits == 8 || bits == 16 || bits == 32;
}

// Reads the spec into type, width, size n and optional values, then builds the vector in one
// place. A number is a size; a block starting with a word is typed, as in [integer! 16 4 [5 6]]; a
// block starting with anything else is the list of elements. The typed example sets width 2 and n
// 4, appends 5 and 6, then fills with zeros to give 5 6 0 0.
cell* make(cell* proto, cell* spec, int) {
    uint32_t type = 0, width = 0;
    int64_t n = 0;
    bool fill = true;
    cell values{TYPE_NONE, 0, 0, 0};
    switch (type_of(spec)) {
        case TYPE_INTEGER: case TYPE_FLOAT:
            type = TYPE_INTEGER;
            n = number::to_integer_checked(spec);
            break;
        case TYPE_BLOCK: {
            int32_t length = block::zs_length(spec);
            if (length == 0) {
                // An empty block gives an empty integer! vector of the default width.
                type = TYPE_INTEGER;
                break;
            }
            cell* items = block::zs_head(spec);
            if (type_of(items) != TYPE_WORD) {
                // The first element decides the type for the whole list; append_value raises an
                // error on a later one that differs.
                type = type_of(items);
                n = length;
                values = *spec;
                break;
            }
            if (length < 2) fire(err::script_bad_make_arg, proto, spec);
            type = typed_element(items);
            if (!type) fire(err::script_bad_make_arg, proto, spec);
            int32_t i = 1;
            // 64 stays in force only for percent!, which may leave the width out; the other types
            // must give one.
            int32_t bits = 64;
            if (type_of(items + 1) == TYPE_INTEGER) {
                bits = cell_ops::get_int(items + 1);
                // An integer right after percent! is always taken as the width and replaced by 64,
                // so a size has to come as a second integer: [percent! 64 10] makes ten elements.
                if (type == TYPE_PERCENT) bits = 64;
                else if (!width_allowed_q(type, bits)) fire(err::script_bad_make_arg, proto, spec);
                i = 2;
            } else if (type != TYPE_PERCENT) {
                fire(err::script_invalid_spec_field, spec);
            }
            width = uint32_t(bits) / 8;
            if (i >= length) fire(err::script_invalid_spec_field, spec);
            cell* next = items + i;
            if (type_of(next) == TYPE_INTEGER) {
                n = cell_ops::get_int(next);
                if (i + 1 < length) values = next[1];
            } else if (type_of(next) == TYPE_BLOCK) {
                values = *next;
                n = block::zs_length(next);
            } else {
                fire(err::script_invalid_spec_field, spec);
            }
            break;
        }
        default:
            fire(err::internal_not_done);
    }
    // Width is still 0 only when the block did not name a type. The type then came from the first
    // element or the empty-block default and is checked here, since typed_element has not seen it.
    if (type_of(spec) == TYPE_BLOCK && width == 0) {
        if (type != TYPE_INTEGER && type != TYPE_CHAR && type != TYPE_FLOAT && type != TYPE_PERCENT) {
            cell t = datatype::value(type);
            fire(err::script_invalid_type, &t);
        }
        width = default_width(type);
    }
    int32_t given = type_of(&values) == TYPE_BLOCK ? block::zs_length(&values) : 0;
    // The size is a minimum: given 1 and the values [5 6], n becomes 2 and there is nothing to
    // fill.
    if (type_of(&values) == TYPE_BLOCK && given >= n) {
        n = given;
        fill = false;
    }
    // A zero or negative size gives an empty vector. This must come before the casts of n to
    // uint32_t below.
    if (n <= 0) {
        n = 0;
        fill = false;
    }
    // Only a plain number as spec gets here without a width; its integers take 4 bytes.
    if (width == 0) width = 4;

    cell* v = stack::push_star();
    make_at(v, uint32_t(n), type, width);
    for (int32_t i = 0; i < given; i++) append_value(v, block::zs_head(&values) + i);
    if (fill) {
        memory::series_buffer* b = series_buffer_of(v);
        // This cannot wrap, because make_at has already refused a product above 32 bits, and the
        // buffer was allocated for all n elements.
        uint32_t end = uint32_t(n) * width;
        // Clearing starts after the values already appended: with 4 of 8 bytes used, the last 4
        // are zeroed. The tail is then set past them so they count as elements.
        std::memset(b->tail_ptr(), 0, end - b->used());
        b->tail = b->offset + end;
    }
    // The result is set before the pop, because v points into the slot being dropped.
    cell* r = stack::set_last(v);
    stack::pop(1);
    return r;
}

// ---- text ----

// The elements from the head, separated by single spaces. With a /part,
// writing stops once the limit is spent; answers the limit left.
int32_t element_text(cell* v, cell* out, bool all, bool has_part, int32_t limit, bool molding) {
    cell source = *v;
    int32_t n = zs_length(&source);
    uint32_t type = vector_type(&source);
    uint32_t width = series_buffer_of(&source)->unit();
    for (int32_t i = 0; i < n; i++) {
        // The limit is tested before an element, so an element once begun is written whole and the
        // limit returned can be negative.
        if (has_part && limit <= 0) return limit;
        const uint8_t* p = series_buffer_of(&source)->head_ptr() +
                           (uint32_t(series_head(&source)) + uint32_t(i)) * width;
        cell e;
        string::element_value(p, width, type, &e);
        switch (type) {
            case TYPE_CHAR: {
                // Each append answers the buffer to go on with, so b is replaced after every step.
                memory::series_buffer* b = series_buffer_of(out);
                if (molding) {
                    b = string::append_char(b, '#');
                    b = string::append_char(b, '"');
                }
                b = string::escape_char(b, char_value(&e), all);
                if (molding) string::append_char(b, '"');
                // A molded character is charged as 4, for the hash, two quotes and the character;
                // a formed one as 1.
                limit -= molding ? 4 : 1;
                break;
            }
            case TYPE_INTEGER:
                limit = numbers::append_ascii(out, integer::to_text(cell_ops::get_int(&e)), limit);
                break;
            case TYPE_FLOAT:
                limit = numbers::append_ascii(
                    out, float_::format(cell_ops::get_double(&e),
                                        width == 4 ? float_::FORMAT_FLOAT32 : float_::FORMAT_FLOAT),
                    limit);
                break;
            default:
                // The remaining type is percent!, stored as a fraction: 0.5 is scaled to 50 before
                // it is formatted.
                limit = numbers::append_ascii(
                    out, float_::format(cell_ops::get_double(&e) * 100.0,
                                        width == 4 ? float_::FORMAT_PERCENT32 : float_::FORMAT_PERCENT),
                    limit);
                break;
        }
        if (i + 1 < n) {
            string::append_char(out, ' ');
            limit--;
        }
    }
    return limit;
}

int32_t form(cell* value, cell* buffer, cell* arg, int32_t part) {
    // Form writes the bare elements, with neither the make text nor the type and width, and
    // characters without hash and quotes.
    return element_text(value, buffer, false, arg != nullptr, part, false);
}

int32_t mold(cell* value, cell* buffer, bool only, bool all, bool, cell* arg, int32_t part,
             int32_t) {
    if (!only) part = numbers::append_ascii(buffer, "make vector! [", part);
    uint32_t type = vector_type(value);
    memory::series_buffer* b = series_buffer_of(value);
    // The short text, such as make vector! [1 2 3], is enough when make can find type and width
    // again from the first element. An empty buffer or another width needs the long text, as in
    // make vector! [integer! 16 [5 6]].
    if (b->length() > 0 && b->unit() == default_width(type)) {
        part = element_text(value, buffer, all, arg != nullptr, part, true);
        if (!only) part = numbers::append_ascii(buffer, "]", part);
        return part;
    }
    part = numbers::append_ascii(buffer, datatype::registry[type].name, part);
    part = numbers::append_ascii(buffer, " ", part);
    part = numbers::append_ascii(buffer, integer::to_text(int32_t(b->unit() * 8)), part);
    part = numbers::append_ascii(buffer, " [", part);
    part = element_text(value, buffer, all, arg != nullptr, part, true);
    // The long text has an inner bracket of its own; the second one closes the make text, which is
    // not written when only is set.
    return numbers::append_ascii(buffer, only ? "]" : "]]", part);
}

// ---- comparison ----

int compare(cell* a, cell* b, int op) {
    if (type_of(b) != TYPE_VECTOR) return COMPARE_NOT_COMPARABLE;
    // Vectors of different element types raise an error even for an equality test, instead of
    // comparing as unequal.
    if (vector_type(a) != vector_type(b)) fire(err::script_not_same_type);
    // Same means the same buffer at the same head; equal contents in another buffer do not count.
    bool same_place = series_node(a) == series_node(b) && series_head(a) == series_head(b);
    if (op == COMP_SAME) return same_place ? 0 : -1;
    bool equality = op == COMP_EQUAL || op == COMP_NOT_EQUAL || op == COMP_STRICT_EQUAL ||
                    op == COMP_FIND_KEY;
    if (same_place && equality) return 0;
    // zs_length may correct a head past the tail, so it is given copies and a and b stay as they
    // were.
    cell x = *a, y = *b;
    int32_t lx = zs_length(&x), ly = zs_length(&y);
    if (lx != ly && equality) return 1;
    int32_t n = std::min(lx, ly);
    uint32_t type = vector_type(a);
    // Each side is read with its own width, so an 8-bit [1 2] equals a 32-bit [1 2].
    uint32_t wx = series_buffer_of(&x)->unit(), wy = series_buffer_of(&y)->unit();
    const uint8_t* px = zs_head(&x);
    const uint8_t* py = zs_head(&y);
    for (int32_t i = 0; i < n; i++) {
        cell ex, ey;
        string::element_value(px + uint32_t(i) * wx, wx, type, &ex);
        string::element_value(py + uint32_t(i) * wy, wy, type, &ey);
        if (type == TYPE_FLOAT || type == TYPE_PERCENT) {
            double dx = cell_ops::get_double(&ex), dy = cell_ops::get_double(&ey);
            if (std::isnan(dx) || std::isnan(dy)) return 0;
            if (dx != dy) return dx < dy ? -1 : 1;
        } else {
            // Integers read signed, code points unsigned.
            int64_t ix = type == TYPE_CHAR ? int64_t(char_value(&ex)) : int64_t(integer_value(&ex));
            int64_t iy = type == TYPE_CHAR ? int64_t(char_value(&ey)) : int64_t(integer_value(&ey));
            if (ix != iy) return ix < iy ? -1 : 1;
        }
    }
    // All shared elements are equal here, so the shorter vector sorts first: [1 2] against [1 2 3]
    // gives -1.
    return (lx > ly) - (lx < ly);
}

cell* add() { return do_math(OP_ADD); }
cell* subtract() { return do_math(OP_SUB); }
cell* multiply() { return do_math(OP_MUL); }
cell* divide() { return do_math(OP_DIV); }
cell* remainder() { return do_math(OP_REM); }
cell* or_t() { return do_math(OP_OR); }
cell* and_t() { return do_math(OP_AND); }
cell* xor_t() { return do_math(OP_XOR); }

}  // namespace

// string! is the parent, which supplies the actions not listed here. insert and append share one
// function, so a change to it affects both.
void register_type() {
    datatype::register_type(TYPE_VECTOR, TYPE_STRING, "vector!", {
        .make = make,
        .to = nullptr,
        .form = form,
        .mold = mold,
        .compare = compare,
        .add = add,
        .divide = divide,
        .multiply = multiply,
        .remainder = remainder,
        .subtract = subtract,
        .and_t = and_t,
        .or_t = or_t,
        .xor_t = xor_t,
        .append = append,
        .change = change,
        .insert = append,
        .swap = nullptr,
        .trim = nullptr,
    });
}

}  // namespace zef::vector
