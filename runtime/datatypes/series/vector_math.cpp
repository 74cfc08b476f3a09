// vector!: element-wise arithmetic and the actions that write elements
// (append, insert, change). A number changes the vector in place; two
// vectors make a new one. Integer elements wrap at their width instead of
// turning into floats. Every item is checked before the first write, so a
// refused append, insert or change leaves the vector as it was.
#include <algorithm>
#include <climits>
#include <cmath>

#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/float.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/series/vector.h"
#include "runtime/datatypes/text/string.h"

namespace zef::vector {

namespace {

inline bool float_elements_q(uint32_t type) { return type == TYPE_FLOAT || type == TYPE_PERCENT; }

// Integers read signed, code points unsigned (kept in the same 32 bits).
inline int32_t read_int(const uint8_t* p, uint32_t width, uint32_t type) {
    // get_char answers the raw bits zero-extended, so the casts below restore the sign: the byte
    // FFh reads as -1 in an integer! vector but as 255 in a char! one.
    uint32_t u = string::get_char(p, width);
    if (type == TYPE_CHAR) return int32_t(u);
    return width == 1 ? int8_t(u) : width == 2 ? int16_t(u) : int32_t(u);
}

// The index counts from the cell's head, not from the buffer's start, and is not checked against
// the tail, so callers keep it below zs_length.
inline uint8_t* element_at(const cell* v, int32_t i) {
    memory::series_buffer* b = series_buffer_of(v);
    return b->head_ptr() + (uint32_t(series_head(v)) + uint32_t(i)) * b->unit();
}

}  // namespace

int32_t int_arith(int32_t a, int32_t b, int op) {
    // Signed overflow is undefined in C++, so the sums and products run unsigned and wrap:
    // 2147483647 + 1 gives -2147483648.
    uint32_t ua = uint32_t(a), ub = uint32_t(b);
    switch (op) {
        case OP_ADD: return int32_t(ua + ub);
        case OP_SUB: return int32_t(ua - ub);
        case OP_MUL: return int32_t(ua * ub);
        case OP_DIV: case OP_REM:
            if (b == 0) fire(err::math_zero_divide);
            // The quotient 2147483648 does not fit in 32 bits, and C++ leaves the remainder
            // undefined for the same pair, so both operations raise.
            if (a == INT32_MIN && b == -1) fire(err::math_overflow);
            return op == OP_DIV ? a / b : a % b;
        case OP_OR: return a | b;
        case OP_AND: return a & b;
        case OP_XOR: return a ^ b;
        default: fire(err::internal_not_done);
    }
}

// The scalar is converted once to the elements' kind, a double or a 32-bit integer, and the loop
// then rewrites each element from the head on; elements before the head stay as they are.
cell* do_math_scalar(int op, cell* v, cell* scalar) {
    uint32_t type = vector_type(v);
    uint32_t st = type_of(scalar);
    int32_t n = zs_length(v);
    uint32_t width = series_buffer_of(v)->unit();
    if (float_elements_q(type)) {
        double d;
        if (st == TYPE_INTEGER) d = cell_ops::get_int(scalar);
        else if (st == TYPE_FLOAT || st == TYPE_PERCENT) d = cell_ops::get_double(scalar);
        else fire(err::internal_not_done);
        // Neutral operands return before the loop, so no element is rewritten.
        if (d == 0.0 && (op == OP_ADD || op == OP_SUB)) return v;
        if (d == 1.0 && (op == OP_MUL || op == OP_DIV)) return v;
        for (int32_t i = 0; i < n; i++) {
            uint8_t* p = element_at(v, i);
            string::put_real(p, width, float_::arith(string::get_real(p, width), d, op));
        }
        return v;
    }
    int32_t k;
    if (st == TYPE_INTEGER) {
        k = cell_ops::get_int(scalar);
    } else if (st == TYPE_FLOAT || st == TYPE_PERCENT) {
        double d = std::trunc(cell_ops::get_double(scalar));
        // Converting a double outside the 32-bit range to int32_t is undefined, so such values
        // become INT32_MIN. NaN fails both comparisons and ends there too. In range, 2.9 gives 2
        // and -2.9 gives -2.
        k = d >= -2147483648.0 && d <= 2147483647.0 ? int32_t(d) : INT32_MIN;
    } else {
        fire(err::internal_not_done);
    }
    // The tests see the truncated scalar: adding 0.5 to integer elements, or multiplying them by
    // 1.9, returns here with nothing changed.
    if (k == 0 && (op == OP_ADD || op == OP_SUB)) return v;
    if (k == 1 && (op == OP_MUL || op == OP_DIV)) return v;
    for (int32_t i = 0; i < n; i++) {
        uint8_t* p = element_at(v, i);
        // The arithmetic is done in 32 bits and put_char keeps just the low bytes of the width: in
        // a one-byte integer vector 100 + 100 is stored as C8h and reads back as -56.
        string::put_char(p, width, uint32_t(int_arith(read_int(p, width, type), k, op)));
    }
    return v;
}

cell* do_math(int op) {
    cell* a = stack::arg(0);
    cell* b = stack::arg(1);
    if (type_of(b) != TYPE_VECTOR) return do_math_scalar(op, a, b);
    uint32_t type = vector_type(a);
    if (type != vector_type(b)) fire(err::script_not_same_type);
    uint32_t wa = series_buffer_of(a)->unit(), wb = series_buffer_of(b)->unit();
    // The result takes the wider of the two widths and the shorter of the two lengths: 3 two-byte
    // elements with 5 four-byte ones give 3 four-byte elements.
    uint32_t width = std::max(wa, wb);
    int32_t n = std::min(zs_length(a), zs_length(b));
    // Room for one element is requested even when n is 0; the tail set below then equals the
    // offset, so the result is still empty.
    node nd = memory::alloc_series(n ? n : 1, width, 0);
    memory::series_buffer* r = memory::buffer(nd);
    r->tail = r->offset + uint32_t(n) * width;
    for (int32_t i = 0; i < n; i++) {
        const uint8_t* pa = element_at(a, i);
        const uint8_t* pb = element_at(b, i);
        uint8_t* out = memory::buffer(nd)->head_ptr() + uint32_t(i) * width;
        if (float_elements_q(type)) {
            double x = float_::arith(string::get_real(pa, wa), string::get_real(pb, wb), op);
            string::put_real(out, width, x);
        } else {
            int32_t x = int_arith(read_int(pa, wa, type), read_int(pb, wb, type), op);
            string::put_char(out, width, uint32_t(x));
        }
    }
    // The cell turns to the new buffer only after the loop, because element_at reads the left
    // operand through it until then. The head becomes 0 since the results start at the new
    // buffer's first element. The datatype word needs no change, as both operands share it.
    set_series_head(a, 0);
    set_series_node(a, nd);
    return a;
}

// ---- writing elements ----

namespace {

// A head past the tail goes back to the tail; answers the element count.
uint32_t settle_head(cell* v) {
    uint32_t len = series_buffer_of(v)->length();
    // A negative head is moved to the tail as well. Callers rely on the head lying within 0 to
    // len, since they compute len minus head in unsigned arithmetic.
    if (series_head(v) < 0 || uint32_t(series_head(v)) > len) set_series_head(v, len);
    return len;
}

// The first cell of another datatype is handed to the error as its argument. A count of 0 or less
// checks nothing.
void check_cells(const cell* v, const cell* items, int32_t n) {
    for (int32_t i = 0; i < n; i++)
        if (type_of(items + i) != vector_type(v)) fire(err::script_invalid_arg, items + i);
}

// The run of new elements is written once at p and then repeated.
void repeat_run(uint8_t* p, uint32_t run_bytes, int32_t dup) {
    if (dup > 1 && run_bytes) memory::fill_pattern(p, run_bytes, uint32_t(dup));
}

}  // namespace

// Insert and append share this path and differ in where the gap opens and whether the head moves.
// A block, paren or hash supplies its items; any other value is treated as a single item.
cell* append(cell* v, cell* value, int32_t part, bool, int32_t dup, bool append_flag) {
    uint32_t len = settle_head(v);
    uint32_t vt = type_of(value);
    const cell* items = value;
    int32_t count = 1;
    if (vt == TYPE_BLOCK || vt == TYPE_PAREN || vt == TYPE_HASH) {
        count = block::zs_length(value);
        if (count <= 0) return v;
        items = block::zs_head(value);
        // The part can only shorten the run of items, never extend it.
        if (part > 0 && part < count) count = part;
    }
    check_cells(v, items, count);
    uint32_t w = series_buffer_of(v)->unit();
    // Counted in 64 bits so that a large count times dup reaches reserve unwrapped.
    uint64_t added = uint64_t(count) * uint64_t(dup);
    memory::series_buffer* b = reserve(v, (uint64_t(len) + added) * w);
    uint32_t at = append_flag || uint32_t(series_head(v)) >= len ? len : uint32_t(series_head(v));
    // The address comes from the buffer that reserve returned, since growing may have replaced the
    // earlier one.
    uint8_t* p = b->head_ptr() + at * w;
    // Opens the gap; the ranges can overlap, hence memmove. With 5 elements, head 2 and two items
    // inserted twice, added is 4 and the last 3 elements move from index 2 to index 6. An append
    // moves nothing, as at equals len.
    std::memmove(p + added * w, p, size_t(len - at) * w);
    for (int32_t i = 0; i < count; i++) store_value(p + uint32_t(i) * w, items + i, w);
    repeat_run(p, uint32_t(count) * w, dup);
    b->tail += uint32_t(added * w);
    // An insert leaves the head just behind the new elements, at 2 + 4 = 6 in the example above.
    if (!append_flag) set_series_head(v, at + uint32_t(added));
    return v;
}

cell* change(cell* v, cell* value, int32_t part, bool, int32_t dup) {
    uint32_t vt = type_of(value);
    const cell* items = nullptr;
    int32_t count = 1;
    // A local copy, so that pointing it at a snapshot further down leaves the caller's cell alone.
    cell source = *value;
    if (series::block_family_q(vt)) {
        count = block::zs_length(value);
        items = block::zs_head(value);
        check_cells(v, items, count);
    } else if (vt == TYPE_VECTOR) {
        count = zs_length(&source);
        if (count > 0 && vector_type(&source) != vector_type(v)) {
            // The error needs a cell as its argument, so the source's first packed element is
            // turned into a value.
            cell* first = element_value(zs_head(&source), series_buffer_of(&source)->unit(),
                                        vector_type(&source));
            fire(err::script_invalid_arg, first);
        }
    } else {
        check_cells(v, value, 1);
    }
    uint64_t added = uint64_t(std::max(count, 0)) * uint64_t(dup);

    uint32_t len = settle_head(v);
    uint32_t h = uint32_t(series_head(v));
    uint32_t rem = len - h;
    // A part of 0 or more sets how many elements go, up to the tail. A negative part replaces as
    // many as are written: with 5 elements, head 3 and 4 new ones, only the 2 that remain are
    // replaced.
    uint32_t replaced = part >= 0 ? std::min(uint32_t(part), rem)
                                  : uint32_t(std::min<uint64_t>(added, rem));
    bool owned = series::notify_before(v, series::change::change, int32_t(h), int32_t(replaced));
    if (owned) {
        // The handler may have changed the vector.
        len = settle_head(v);
        h = uint32_t(series_head(v));
        // Capped again because len - h - replaced below is unsigned and would wrap if the vector
        // had become shorter.
        replaced = std::min(replaced, len - h);
    }

    // Writing a vector into itself takes its elements as they were.
    memory::series_buffer* sb = vt == TYPE_VECTOR ? series_buffer_of(&source) : nullptr;
    node snapshot = 0;
    // Shifting and storing in the shared buffer would overwrite elements still to be read, so the
    // source reads from a clone, at its own unchanged head index.
    if (sb && series_node(&source) == series_node(v)) {
        snapshot = memory::clone_series(sb);
        set_series_node(&source, snapshot);
    }

    uint32_t w = series_buffer_of(v)->unit();
    // Continuing the example, 5 + 4 - 2 gives 7 elements.
    uint64_t new_len = uint64_t(len) + added - replaced;
    memory::series_buffer* b = reserve(v, new_len * w);
    uint8_t* p = b->head_ptr() + h * w;
    // Moves what follows the replaced part to its new place, leftward when fewer elements come in
    // than go out and rightward when more do.
    std::memmove(p + added * w, p + uint64_t(replaced) * w, size_t(len - h - replaced) * w);
    b->tail = b->offset + uint32_t(new_len * w);
    if (items) {
        for (int32_t i = 0; i < count; i++) store_value(p + uint32_t(i) * w, items + i, w);
    } else if (vt == TYPE_VECTOR) {
        // The source is read at its own width and written at the target's, so a four-byte 300 put
        // into one-byte elements keeps its low byte, 44.
        uint32_t sw = series_buffer_of(&source)->unit();
        uint32_t type = vector_type(v);
        for (int32_t i = 0; i < count; i++) {
            const uint8_t* from = element_at(&source, i);
            uint8_t* to = p + uint32_t(i) * w;
            if (float_elements_q(type)) string::put_real(to, w, string::get_real(from, sw));
            else string::put_char(to, w, uint32_t(read_int(from, sw, type)));
        }
    } else {
        store_value(p, value, w);
    }
    repeat_run(p, uint32_t(std::max(count, 0)) * w, dup);

    series::notify_after(owned, v, series::change::changed, int32_t(h), int32_t(added));
    // The head moves behind the written run only after the notification, which still saw it where
    // the change began.
    set_series_head(v, uint32_t(std::min<uint64_t>(h + added, new_len)));
    return v;
}

}  // namespace zef::vector
