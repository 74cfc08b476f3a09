// binary!: the byte-series API, the bytes of other values, comparison and
// PARSE's matches; the registration row ends this file. Conversion and
// the source form are in binary_convert.cpp, the modifying actions in
// binary_modify.cpp.
#include "runtime/datatypes/series/binary.h"

#include <algorithm>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/series/binary_internal.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"

namespace zef::binary {

// ---- reading ----

int32_t zs_length(cell* b) {
    memory::series_buffer* s = series_buffer_of(b);
    int32_t used = int32_t(s->used());
    // Another reference may have shortened the buffer, so a head past the tail is pulled back in
    // the cell itself. With 10 bytes used, head 12 becomes 10 and the answer is 0; head 4 stays
    // and gives 6.
    if (series_head(b) >= used) {
        set_series_head(b, uint32_t(used));
        return 0;
    }
    return used - series_head(b);
}

uint8_t* zs_head(cell* b) {
    // Called for its correction of the head, not for the length; without it the address could lie
    // past the tail.
    zs_length(b);
    return series_buffer_of(b)->head_ptr() + series_head(b);
}

void zs_skip(cell* b, int32_t n) { series::move_head(b, n); }

void zs_clear(cell* b) {
    zs_length(b);
    memory::series_buffer* s = series_buffer_of(b);
    // Cuts at the value's position, so bytes before the head stay. The tail counts from the data
    // start: offset 2 and head 3 give tail 5, which leaves 3 bytes used.
    s->tail = s->offset + uint32_t(series_head(b));
}

// ---- building ----

memory::series_buffer* grow_to(cell* b, uint64_t bytes) {
    // Makes room for a total of bytes, not for that many more. The buffer may be replaced, so
    // callers must go on with the returned one and drop pointers into the old. The count is 64-bit
    // so that a sum of two 32-bit sizes cannot wrap before the limit test.
    memory::series_buffer* s = series_buffer_of(b);
    if (bytes <= capacity(s)) return s;
    if (bytes > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    return memory::expand_copy(s, int64_t(bytes));
}

namespace {

// A source inside the buffer is found again after the buffer moved.
struct source_ref {
    const uint8_t* address;
    int64_t offset;  // from the old buffer's data start, or -1 outside it

    source_ref(memory::series_buffer* s, const uint8_t* p) : address(p), offset(-1) {
        if (p >= s->data() && p < s->end_ptr()) offset = p - s->data();
    }
    const uint8_t* in(memory::series_buffer* s, uint32_t old_offset) const {
        return offset < 0 ? address : s->data() + (offset - old_offset);
    }
};

}  // namespace

uint8_t* append_bytes(cell* b, const uint8_t* source, uint32_t n) {
    memory::series_buffer* s = series_buffer_of(b);
    // The source may be bytes of this very buffer, so its place is noted before grow_to can move
    // them.
    source_ref src(s, source);
    uint32_t old_offset = s->offset;
    s = grow_to(b, uint64_t(s->used()) + n);
    uint8_t* at = s->tail_ptr();
    std::memmove(at, src.in(s, old_offset), n);
    s->tail += n;
    return at;
}

uint8_t* insert_bytes(cell* b, uint32_t offset, const uint8_t* source, uint32_t n) {
    zs_length(b);
    memory::series_buffer* s = series_buffer_of(b);
    source_ref src(s, source);
    uint32_t old_offset = s->offset;
    // Growth more than doubles, so repeated inserts seldom reallocate: capacity 16 with 14 used
    // and 4 to insert asks for 2 * 16 + 4 = 36.
    if (uint64_t(s->used()) + n > capacity(s))
        s = grow_to(b, 2 * uint64_t(capacity(s)) + n);
    // The offset counts from the value's head, not from the start of the buffer. Both pointers are
    // taken after the growth, which may have moved the bytes.
    uint8_t* at = s->head_ptr() + series_head(b) + offset;
    uint8_t* tail = s->tail_ptr();
    // The source may lie in the part that moves up.
    const uint8_t* from = src.in(s, old_offset);
    std::memmove(at + n, at, size_t(tail - at));
    // Bytes from the insertion point on have just moved up by n. Inserting the CD of ABCD at 1
    // first gives ABCBCD; the source goes from 2 to 4, and the result is ACDBCD.
    if (from >= at && from < tail) from += n;
    std::memmove(at, from, n);
    s->tail += n;
    return at;
}

uint8_t* overwrite_bytes(cell* b, uint32_t offset, const uint8_t* source, uint32_t n) {
    zs_length(b);
    memory::series_buffer* s = series_buffer_of(b);
    source_ref src(s, source);
    uint32_t old_offset = s->offset;
    // End of the write, counted from the first used byte: head 2, offset 5 and n 6 give 13.
    uint64_t end = uint64_t(series_head(b)) + offset + n;
    if (end > capacity(s)) s = grow_to(b, 2 * uint64_t(capacity(s)) + (end - capacity(s)));
    uint8_t* at = s->head_ptr() + series_head(b) + offset;
    std::memmove(at, src.in(s, old_offset), n);
    // The tail moves only when the write ran past it: with 10 bytes used, an end of 13 makes 13,
    // while an end of 8 leaves the length as it was.
    if (s->used() < end) s->tail = s->offset + uint32_t(end);
    return at;
}

void append_int32(int32_t value, cell* b) {
    // Most significant byte first, whatever the machine's order: 258 becomes 00 00 01 02.
    uint8_t bytes[4] = {uint8_t(uint32_t(value) >> 24), uint8_t(uint32_t(value) >> 16),
                        uint8_t(uint32_t(value) >> 8), uint8_t(value)};
    append_bytes(b, bytes, 4);
}

void make_at(cell* c, uint32_t capacity) {
    *c = cell{TYPE_UNSET, 0, 0, 0};
    // The cell is a plain unset value while this allocates; it becomes a binary only once its node
    // exists.
    node n = memory::alloc_bytes(capacity);
    *c = cell{TYPE_BINARY, 0, n, 0};
}

// ---- values as bytes ----

uint8_t byte_from_value(const cell* value) {
    uint32_t t = type_of(value);
    if (t != TYPE_INTEGER && t != TYPE_CHAR) fire(err::script_invalid_arg, value);
    // Keeps the low eight bits without a range test, so 256 gives 0 and -1 gives 255; value_bytes,
    // in contrast, raises an error for 256.
    return uint8_t(integer_value(value));
}

namespace {

// A limit below 1 means no limit: 10 with limit 4 gives 4, 10 with limit 0 gives 10, and 3 with
// limit 4 gives 3.
inline int64_t cut(int64_t natural, int32_t limit) {
    return limit >= 1 && limit < natural ? limit : natural;
}

bool text_type_q(uint32_t t) { return string::family_q(t); }

// The UTF-8 of a text's characters from its head, cut to the limit.
int64_t text_bytes(uint8_t* destination, cell* text, int32_t limit) {
    cell s = *text;
    uint8_t* head = string::zs_head(&s);
    memory::series_buffer* b = series_buffer_of(&s);
    int64_t natural = int64_t(unicode::utf8_size(head, b->tail_ptr(), b->unit()));
    int64_t n = cut(natural, limit);
    if (destination && n > 0) unicode::to_utf8_limited(&s, destination, uint32_t(n), -1, false);
    return n;
}

// Depth guard over nested blocks: a block holding itself ends in
// internal/too-deep instead of recursing for ever.
struct nesting {
    explicit nesting(node n) { mold::cycle_push(n); }
    ~nesting() { mold::cycle_pop(); }
};

// The limit has two meanings. With only it caps the bytes of the whole result, otherwise it caps
// the number of elements. For [1 2 "abcd"] and limit 3, only gives 3 bytes (1, 2 and the a), while
// without it all three elements are taken, 6 bytes in all.
int64_t block_bytes(uint8_t* destination, cell* value, int32_t limit, bool only, int mode) {
    nesting guard(series_node(value));
    int32_t first = std::max(series_head(value), 0);
    int32_t count = block::zs_length(value);
    if (count <= 0) return 0;
    if (!only && limit >= 1 && limit < count) count = limit;
    int64_t total = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t budget = -1;
        if (only && limit >= 1) {
            // Must stop here once the limit is reached: a budget of 0 passed down would count as
            // no limit.
            if (total >= limit) break;
            budget = int32_t(limit - total);
        }
        // Fetched anew for each element: forming one may allocate.
        cell element = *block::zs_abs_at(value, uint32_t(first + i));
        // A null destination stays null all the way down, so a measuring call walks nested blocks
        // without writing.
        total += value_bytes(destination ? destination + total : nullptr, &element, budget, only,
                             mode);
    }
    return total;
}

// Any other value in mode 2: the UTF-8 of its formed text.
int64_t formed_bytes(uint8_t* destination, cell* value, int32_t limit) {
    // The text stays on the stack until its bytes have been counted or copied, and is popped only
    // then.
    cell* text = string::push_new(16);
    actions::dispatch_form(value, text, nullptr, NO_PART_LIMIT);
    int64_t n = text_bytes(destination, text, limit);
    stack::pop(1);
    return n;
}

}  // namespace

// Answers the number of bytes value takes, after the limit, and writes them when there is a
// destination and the mode is not BYTES_MEASURE. A caller can thus measure first, make room and
// call again to write.
int64_t value_bytes(uint8_t* destination, cell* value, int32_t limit, bool only, int mode) {
    bool writing = destination && mode != BYTES_MEASURE;
    uint8_t* out = writing ? destination : nullptr;
    uint32_t t = type_of(value);
    switch (t) {
        case TYPE_CHAR: {
            uint8_t bytes[4];
            uint32_t natural = unicode::encode_utf8(char_value(value), bytes);
            int64_t n = cut(natural, limit);
            if (out) std::memcpy(out, bytes, size_t(n));
            return n;
        }
        case TYPE_INTEGER: {
            int32_t v = cell_ops::get_int(value);
            // Both signed and unsigned byte values are accepted: -1 and 255 each write FF.
            if (v < -128 || v > 255) fire(err::script_invalid_arg, value);
            if (out) *out = uint8_t(v);
            return 1;
        }
        case TYPE_BINARY: {
            // The copy takes the head correction made by zs_length, so the caller's cell does not
            // change.
            cell b = *value;
            int64_t n = cut(zs_length(&b), limit);
            if (out && n > 0) std::memmove(out, zs_head(&b), size_t(n));
            return n;
        }
        case TYPE_TUPLE: {
            uint32_t natural = tuple_length(value);
            int64_t n = cut(natural, limit);
            if (out) std::memcpy(out, tuple_bytes(value), size_t(n));
            return n;
        }
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH:
            return block_bytes(out, value, limit, only, mode);
        default:
            if (text_type_q(t)) return text_bytes(out, value, limit);
            if (mode == BYTES_ANY) return formed_bytes(out, value, limit);
            // Made only to name the wanted type in the error.
            cell target;
            datatype::make_at(&target, TYPE_BINARY);
            fire(err::script_bad_to_arg, &target, value);
    }
}

// ---- comparing and matching ----

int compare_bytes(cell* b, cell* other, int op, bool match) {
    // Answers 0 for equal or matched, a negative or positive number for order, or
    // COMPARE_NOT_COMPARABLE. With match, other only has to be a prefix of b: bytes 1 2 3 against
    // 1 2 give 0, but 1 without match.
    uint32_t ot = type_of(other);
    if (ot != TYPE_BINARY && !text_type_q(ot)) return COMPARE_NOT_COMPARABLE;
    bool same_place = series_node(b) == series_node(other) && series_head(b) == series_head(other);
    if (op == COMP_SAME) return same_place && ot == TYPE_BINARY ? 0 : -1;
    bool equality = op == COMP_EQUAL || op == COMP_NOT_EQUAL || op == COMP_STRICT_EQUAL ||
                    op == COMP_FIND_KEY;
    // The same node at the same head needs no byte comparison.
    if (same_place && ot == TYPE_BINARY && equality) return 0;

    cell a = *b;
    int64_t la = zs_length(&a);
    const uint8_t* pa = zs_head(&a);
    cell o = *other;
    const uint8_t* pb;
    int64_t lb;
    if (ot == TYPE_BINARY) {
        lb = zs_length(&o);
        pb = zs_head(&o);
    } else {
        pb = string::zs_head(&o);
        // A text is compared by its bytes as stored, with no conversion to UTF-8 as in text_bytes.
        lb = int64_t(series_buffer_of(&o)->tail_ptr() - pb);
    }

    int64_t n;
    if (match) {
        // An empty pattern matches at once for the equality operations.
        if (lb == 0)
            return op == COMP_EQUAL || op == COMP_STRICT_EQUAL || op == COMP_FIND_KEY ? 0 : 1;
        if (la < lb) return 1;
        n = lb;
    } else {
        // Different lengths cannot be equal, so the bytes are not read; for an ordering only the
        // common part is compared first.
        if (la != lb && equality) return 1;
        n = std::min(la, lb);
    }
    if (n > 0) {
        // memcmp compares unsigned bytes, so 80 sorts after 7F.
        int d = std::memcmp(pa, pb, size_t(n));
        if (d != 0) return d < 0 ? -1 : 1;
    }
    if (match) return 0;
    // The common part is equal, so the shorter one comes first: 01 02 sorts before 01 02 00.
    return la < lb ? -1 : la > lb ? 1 : 0;
}

// ---- actions ----

namespace {

int compare(cell* a, cell* b, int op) {
    // The compare action refuses texts, although compare_bytes itself accepts them.
    if (type_of(b) != TYPE_BINARY) return COMPARE_NOT_COMPARABLE;
    return compare_bytes(a, b, op, false);
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_BINARY, TYPE_STRING, "binary!", {
        .to = to,
        .form = form,
        .mold = mold,
        .compare = compare,
        .and_t = and_t,
        .complement = complement,
        .or_t = or_t,
        .xor_t = xor_t,
        .append = append,
        .change = change,
        .insert = append,
        .trim = trim,
    });
}

}  // namespace zef::binary
