/*
 * Implements the actions shared by the series datatypes, working on a cell that holds a head index
 * and a node whose buffer holds the units. Most actions change the argument cell in place and
 * return it. Those that change content follow one order: work out the range, call notify_before,
 * take the range again because the owner's handler may have changed the series, edit the buffer,
 * rebuild a hash! table, then call notify_after. Random numbers, ownership and the refinement
 * words used in errors come through the hooks structure.
 */
#include "runtime/datatypes/series/series.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/text/string.h"

namespace zef::series {

// Zero-initialised, so the function hooks are null until installed; the random and ownership code
// tests them before calling.
services hooks{};

namespace {

// The index counts from the start of the buffer, not from the series' head, so callers add the
// head themselves.
inline uint8_t* unit_address(const cell* s, int64_t index) {
    memory::series_buffer* b = series_buffer_of(s);
    return b->head_ptr() + index * b->unit();
}

// The heads may differ, but the type must match too: two cells of different types over one node do
// not count as the same series.
inline bool same_series_q(const cell* a, const cell* b) {
    return type_of(a) == type_of(b) && series_node(a) == series_node(b);
}

// A hash! rebuilds its table after its cells moved; its table node is in
// word 3.
void rehash_if_hash(cell* s) {
    // The table covers the whole buffer, so the absolute length is passed and not the length from
    // the head.
    if (type_of(s) == TYPE_HASH && hash_table(s)) hashtable::resize(hash_table(s), absolute_length(s));
}

}  // namespace

const cell* unit_value(const cell* s, int32_t index, cell* out) {
    uint32_t t = type_of(s);
    // For cell-based series the result points into the buffer itself and out stays untouched; for
    // the others the unit is boxed into out. A caller that keeps the pointer depends on the buffer
    // staying where it is.
    if (block_family_q(t) || t == TYPE_MAP) return series_buffer_of(s)->cells() + index;
    uint32_t kind = t == TYPE_BINARY ? uint32_t(TYPE_BINARY) : t == TYPE_VECTOR ? vector_type(s) : 0u;
    return string::element_value(unit_address(s, index), unit_of(s), kind, out);
}

namespace {

// Stores a value into the unit at an index; refuses a value the series
// cannot hold with script/invalid-arg.
void store_unit(cell* s, int32_t index, const cell* value) {
    uint32_t t = type_of(s);
    if (block_family_q(t)) {
        series_buffer_of(s)->cells()[index] = *value;
        return;
    }
    uint32_t vt = type_of(value);
    if (t == TYPE_BINARY) {
        // The low 8 bits, as every byte taken from a value: 256 pokes 0.
        *unit_address(s, index) = binary::byte_from_value(value);
        return;
    }
    if (t == TYPE_VECTOR) {
        // A vector takes just its own element type: an integer is refused by a float vector and
        // not converted.
        if (vt != vector_type(s)) fire(err::script_invalid_arg, value);
        uint8_t* p = unit_address(s, index);
        uint32_t unit = unit_of(s);
        if (vt == TYPE_FLOAT || vt == TYPE_PERCENT) {
            double d = cell_ops::get_double(value);
            // Four-byte units store the number narrowed to single precision; otherwise the full
            // eight bytes are written.
            if (unit == 4) {
                float f = float(d);
                std::memcpy(p, &f, 4);
            } else {
                std::memcpy(p, &d, 8);
            }
        } else {
            string::put_char(p, unit, uint32_t(integer_value(value)));
        }
        return;
    }
    if (vt != TYPE_CHAR) fire(err::script_invalid_arg, value);
    string::store_char(series_buffer_of(s), uint32_t(index), char_value(value));
}

// A new empty series of the datatype and unit of s, room for n units.
void make_like(const cell* s, cell* out, uint32_t n) {
    // The new cell keeps only the type and new-line flag of the old header, and its word 3 starts
    // at 0. A hash! made here thus has no table until the caller builds one, as take does.
    memory::series_buffer* b = series_buffer_of(s);
    node nd = memory::alloc_series(n ? n : 1, b->unit(), 0);
    memory::buffer(nd)->flags |= b->flags & memory::FLAG_UTF16;
    *out = cell{(s->header & (TYPE_MASK | FLAG_NEW_LINE)), 0, nd, 0};
    if (type_of(s) == TYPE_VECTOR) set_vector_type(out, vector_type(s));
}

}  // namespace

void copy_units(const cell* s, cell* out, int64_t from, uint32_t n) {
    // The source cell is copied first because out may be the same cell as s, and make_like
    // overwrites out. The buffer pointers are fetched only after the allocation.
    cell source = *s;
    make_like(&source, out, n);
    memory::series_buffer* dst = series_buffer_of(out);
    memory::series_buffer* src = series_buffer_of(&source);
    uint32_t unit = src->unit();
    std::memcpy(dst->head_ptr(), src->head_ptr() + from * unit, size_t(n) * unit);
    // The tail is a byte offset that includes the buffer's own offset, so 3 units of 4 bytes put
    // it 12 past the offset.
    dst->tail = dst->offset + n * unit;
}

// ---- operations used by the datatypes ----

bool move_head(cell* s, int32_t n) {
    // The sum is 64-bit, so a large n cannot overflow. A step beyond the tail leaves the head
    // alone yet still returns true: with length 5 and head 2, n = 3 moves to 5 and returns true,
    // while n = 4 stays at 2 and returns true.
    int64_t next = int64_t(series_head(s)) + n;
    if (next <= absolute_length(s)) set_series_head(s, uint32_t(int32_t(next)));
    return next >= absolute_length(s);
}

int32_t length(cell* s, bool absolute) {
    int32_t total = absolute_length(s);
    if (absolute) return total;
    int32_t head = series_head(s);
    int32_t n = total - std::max(head, 0);
    // A head left beyond the tail, after the buffer was shortened through another cell, is pulled
    // back to the tail here. The call therefore can change the cell, and other functions rely on
    // that repair.
    if (n < 0) {
        set_series_head(s, uint32_t(total));
        return 0;
    }
    return n;
}

int32_t offset_arg(int mode) {
    cell* s = stack::arg(0);
    cell* offset = stack::arg(1);
    if (type_of(offset) != TYPE_INTEGER) fire(err::script_invalid_arg, offset);
    int64_t head = series_head(s);
    int64_t n = cell_ops::get_int(offset);
    // Mode 1 counts from one, so with head 3 the offsets 1 and 2 give 3 and 4, while 0 and -1 give
    // 3 and 2. Mode 0 simply adds: offset 1 gives 4. The result is clamped between the start and
    // the tail.
    int64_t target = (mode == 1 && n >= 1) ? head + n - 1 : head + n;
    return int32_t(std::clamp<int64_t>(target, 0, absolute_length(s)));
}

void fire_bad_part(const cell* part) {
    fire(err::script_invalid_refine_arg, hooks.part_refinement, part);
}

void fire_bad_skip(const cell* skip) {
    fire(err::script_invalid_refine_arg, hooks.skip_refinement, skip);
}

int32_t part_count(const cell* s, const cell* part) {
    if (type_of(part) == TYPE_INTEGER) return cell_ops::get_int(part);
    // The distance between two heads: 2 and 5 give 3. It is negative when part lies before s,
    // which remove and reverse treat as nothing to do.
    if (same_series_q(s, part)) return series_head(part) - series_head(s);
    fire_bad_part(part);
}

namespace {

// ---- navigation ----

cell* head_q() { return logic::box(series_head(stack::arg(0)) == 0); }
cell* tail_q() { return logic::box(at_tail_q(stack::arg(0))); }
// The argument cell is overwritten with the 1-based index, so a series at its start gives 1.
cell* index_q() {
    cell* s = stack::arg(0);
    *s = integer_cell(series_head(s) + 1);
    return s;
}
int32_t length_q(cell* s) { return length(s); }

cell* head() {
    set_series_head(stack::arg(0), 0);
    return stack::arg(0);
}
cell* tail() {
    cell* s = stack::arg(0);
    set_series_head(s, uint32_t(absolute_length(s)));
    return s;
}
cell* next() {
    move_head(stack::arg(0), 1);
    return stack::arg(0);
}
cell* back() {
    // At the start of the buffer the head stays put, so it does not go negative.
    cell* s = stack::arg(0);
    if (series_head(s) > 0) move_series_head(s, -1);
    return s;
}
cell* at() {
    set_series_head(stack::arg(0), uint32_t(offset_arg(1)));
    return stack::arg(0);
}
cell* skip() {
    set_series_head(stack::arg(0), uint32_t(offset_arg(0)));
    return stack::arg(0);
}

// ---- reading and writing one unit ----

// Position of a 1-based index (negative: counted back from the head, -1
// the unit before it); -1 when the index is 0 or the position is outside.
int32_t pick_position(const cell* s, int32_t index) {
    if (index == 0) return -1;
    // With head 3 and length 5, index 1 gives 3 and 2 gives 4, while 3 is outside; -1 gives 2 and
    // -4 falls before the start.
    int64_t p = int64_t(series_head(s)) + index - (index > 0 ? 1 : 0);
    if (p < 0 || p >= absolute_length(s)) return -1;
    return int32_t(p);
}

cell* pick(cell* s, int32_t index, cell* boxed) {
    int32_t p = pick_position(s, index);
    if (p < 0) {
        *boxed = cell{TYPE_NONE, 0, 0, 0};
        return boxed;
    }
    const cell* v = unit_value(s, p, boxed);
    // For cell-based series this is the live cell in the buffer, so writing through the result
    // changes the series.
    return const_cast<cell*>(v);
}

cell* poke(cell* s, int32_t index, cell* data, cell*) {
    // The index arrives as a plain integer and is boxed so that the error can show it.
    cell index_value = integer_cell(index);
    int32_t p = pick_position(s, index);
    if (p < 0) fire(err::script_out_of_range, &index_value);
    bool owned = notify_before(s, change::poke, p, 1, data);
    // The handler may have shortened the series or moved its head, so the position is computed and
    // checked again before the write.
    p = pick_position(s, index);
    if (p < 0) fire(err::script_out_of_range, &index_value);
    store_unit(s, p, data);
    rehash_if_hash(s);
    notify_after(owned, s, change::poked, p, 1);
    return data;
}

// ---- removing ----

cell* clear(cell* s) {
    int32_t n = length(s);
    // With nothing after the head, no owner is notified.
    if (n < 1) return s;
    bool owned = notify_before(s, change::clear, series_head(s), n);
    // Called for its side effect: if the handler shortened the series, the head is brought back to
    // the tail before the new tail is derived from it.
    length(s);
    memory::series_buffer* b = series_buffer_of(s);
    // Units before the head survive: clearing at head 2 of 5 units leaves a length of 2. The
    // capacity is not reduced.
    b->tail = b->offset + uint32_t(std::max(series_head(s), 0)) * b->unit();
    rehash_if_hash(s);
    notify_after(owned, s, change::cleared, series_head(s), 0);
    return s;
}

// Removes n units at an index (clamped to the tail), moving the rest down.
void remove_units(cell* s, int32_t index, int32_t n) {
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t unit = b->unit();
    int32_t total = int32_t(b->length());
    if (index >= total || n <= 0) return;
    // Clamped so that the byte counts below cannot go negative: index 3 and n 10 in a length of 5
    // remove 2 units and move none.
    n = std::min(n, total - index);
    uint8_t* at = b->head_ptr() + uint32_t(index) * unit;
    std::memmove(at, at + uint32_t(n) * unit, size_t(total - index - n) * unit);
    b->tail -= uint32_t(n) * unit;
}

cell* remove(cell* s, cell* part, cell* key) {
    int32_t count = 1;
    if (part) {
        count = part_count(s, part);
        if (count < 1) return s;
    }
    if (key) {
        auto find = datatype::implementation<action_sig::find>(type_of(s), ACT_FIND);
        if (!find) runtime::fire_expect_arg(s, 0);
        // The find action works on a copy of the cell, so that s keeps its head until a match is
        // known.
        cell probe = *s;
        cell* found = find(&probe, key, {.case_sensitive = true});
        if (type_of(found) == TYPE_NONE) {
            *s = cell{TYPE_NONE, 0, 0, 0};
            return s;
        }
        // The head moves to the key found, and the extra one in count is the key itself: a part of
        // 3 removes the key and three units after it. Without a part, the key and its value go.
        set_series_head(s, uint32_t(series_head(found)));
        count++;
    }
    if (at_tail_q(s)) return s;
    count = std::min(count, length(s));
    bool owned = notify_before(s, change::remove, series_head(s), count);
    // remove_units clamps to the present tail, which covers a series that the handler shortened.
    if (!at_tail_q(s)) remove_units(s, series_head(s), count);
    rehash_if_hash(s);
    notify_after(owned, s, change::removed, series_head(s), 0);
    return s;
}

// ---- reordering ----

void swap_records(uint8_t* a, uint8_t* b, uint32_t bytes, uint8_t* temp) {
    std::memcpy(temp, a, bytes);
    std::memcpy(a, b, bytes);
    std::memcpy(b, temp, bytes);
}

cell* reverse(cell* s, cell* part, cell* skip) {
    if (at_tail_q(s)) return s;
    int32_t count = length(s);
    if (part) {
        count = part_count(s, part);
        if (count < 1) return s;
    }
    // The range is reversed record by record, with each record keeping its inner order: 1 2 3 4
    // with a skip of 2 becomes 3 4 1 2.
    int32_t record = 1;
    if (skip) {
        if (type_of(skip) != TYPE_INTEGER) fire_bad_skip(skip);
        record = cell_ops::get_int(skip);
        // One record spanning the whole range has nothing to swap, so it returns before the owner
        // hears of a change.
        if (record == count) return s;
        if (record < 1) fire(err::script_out_of_range, skip);
        if (count < record || count % record != 0) fire_bad_skip(skip);
    }
    count = std::min(count, length(s));
    bool owned = notify_before(s, change::reverse, series_head(s), count);
    // Clamped a second time because the handler may have shortened the series.
    count = std::min(count, length(s));
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t bytes = b->unit() * uint32_t(record);
    uint8_t small[16];
    // Records of up to 16 bytes use the stack; a longer one needs a heap block, freed after the
    // loop.
    uint8_t* temp = bytes <= sizeof small ? small : static_cast<uint8_t*>(std::malloc(bytes));
    if (!temp) fire(err::internal_no_memory);
    uint8_t* first = unit_address(s, series_head(s));
    int32_t records = count / record;
    // The two indexes meet in the middle: of five records, 0 and 4 then 1 and 3 are swapped, and 2
    // stays.
    for (int32_t i = 0, j = records - 1; i < j; i++, j--)
        swap_records(first + size_t(i) * bytes, first + size_t(j) * bytes, bytes, temp);
    if (temp != small) std::free(temp);
    rehash_if_hash(s);
    notify_after(owned, s, change::reversed, series_head(s), count);
    return s;
}

// ---- taking and copying ----

cell* take(cell* s, cell* part, bool, bool last) {
    int32_t len = length(s);
    if (len == 0) {
        *s = cell{TYPE_NONE, 0, 0, 0};
        return s;
    }
    int32_t head = series_head(s);
    // d is signed: from 1 up it takes units after the head (or at the tail end with last), and a
    // negative one takes units before the head.
    int32_t d = 1;
    if (part) {
        if (type_of(part) == TYPE_INTEGER) {
            d = cell_ops::get_int(part);
        } else if (same_series_q(s, part)) {
            int32_t other = series_head(part);
            // With last, the count runs from the other position to the tail: head 1, length 4 and
            // other 2 give 3, against 1 without last.
            d = other < head ? 0 : last ? head + len - other : other - head;
        } else {
            fire_bad_part(part);
        }
    }
    int32_t available = len;
    int32_t count = d;
    if (d < 1) {
        available = head;
        count = last ? 1 : -d;
    }
    count = std::max(1, std::min(count, available));
    int32_t from;
    if (d >= 1) {
        // With head 1, length 4 and count 2, last starts at 3 and a plain take at 1.
        from = last ? head + len - count : head;
    } else if (last || head < count) {
        from = head;
        count = 0;
    } else {
        // With head 4 and d = -2, units 2 and 3 are taken and the head later drops to 2.
        from = head - count;
    }
    bool owned = notify_before(s, change::take, from, count);
    // The range was fixed before the handler ran, so the count is cut to what the buffer still
    // holds after from.
    count = std::clamp(count, 0, std::max(0, absolute_length(s) - from));

    cell* result = stack::push_star();
    // The pushed cell gets a valid header at once, so that it is well formed while copy_units
    // allocates.
    result->header = TYPE_UNSET;
    copy_units(s, result, from, uint32_t(count));
    if (last && d >= 1) {
        // Taking from the end only needs the tail moved back to from; no units have to shift.
        memory::series_buffer* b = series_buffer_of(s);
        b->tail = b->offset + uint32_t(from) * b->unit();
    } else {
        remove_units(s, from, count);
        // The units removed lay before the head, so it moves down by as many to stay on the same
        // unit.
        if (d < 1 && count > 0) set_series_head(s, uint32_t(series_head(s) - count));
    }
    rehash_if_hash(s);
    // The copied hash! cell has no table yet, so one is built over its own cells.
    if (type_of(result) == TYPE_HASH)
        set_hash_table(result, hashtable::make_table(std::max(count, 1), result, hashtable::KIND_HASH, 0));
    notify_after(owned, s, change::taken, from, 0);
    return result;
}

cell* copy(cell* s, cell* result, cell* part, bool, cell*) {
    int64_t head = std::max(series_head(s), 0);
    int64_t total = absolute_length(s);
    int64_t n = std::max<int64_t>(total - head, 0);
    if (part) {
        switch (type_of(part)) {
            case TYPE_INTEGER:
                n = cell_ops::get_int(part);
                break;
            case TYPE_PAIR: {
                // A pair is a 1-based range relative to the head, with the unit at y left out:
                // from head 0, 2x4 starts at position 1 and copies 2 units.
                int64_t x = pair_x(part);
                int64_t y = pair_y(part);
                int64_t from = x < 0 ? head + x : head + x - 1;
                head = std::max<int64_t>(from, 0);
                n = y < x ? 0 : y - x;
                break;
            }
            default:
                if (!same_series_q(s, part)) fire_bad_part(part);
                n = int64_t(series_head(part)) - series_head(s);
                break;
        }
    }
    // A negative count copies the units before the head, in their usual order: head 5 and -2 copy
    // from 3. When fewer lie there, they are copied from the start: head 1 and -3 copy a single
    // unit.
    if (n < 0) {
        int64_t from = head + n;
        if (from < 0) {
            n = head;
            head = 0;
        } else {
            n = -n;
            head = from;
        }
    }
    // Clamping the start first keeps the remaining count from going negative; a start beyond the
    // tail gives an empty copy.
    head = std::min(head, total);
    n = std::min(n, total - head);
    cell source = *s;
    copy_units(&source, result, head, uint32_t(n));
    return result;
}

// ---- moving ----

bool movable_type_q(uint32_t t) {
    return block_family_q(t) || string::family_q(t) || t == TYPE_BINARY || t == TYPE_VECTOR ||
           t == TYPE_IMAGE;
}

[[noreturn]] void fire_move_bad(uint32_t origin_type, uint32_t target_type) {
    // The error takes values as arguments, so a cell of each type is made just to name the two
    // types.
    cell a, b;
    datatype::make_at(&a, origin_type);
    datatype::make_at(&b, target_type);
    fire(err::script_move_bad, &a, &b);
}

// Inserts the units of [from, from + n) of the origin at the target's
// head, then removes them from the origin; the buffers differ and their
// units agree.
void move_between(cell* origin, cell* target, int32_t from, int32_t n) {
    memory::series_buffer* tb = series_buffer_of(target);
    uint32_t unit = tb->unit();
    uint64_t add = uint64_t(n) * unit;
    // The sizes are 64-bit so the sum cannot wrap. Growth doubles the bytes needed, and tb must be
    // replaced by the result of expand_copy, since the units may now be in another buffer.
    if (uint64_t(tb->tail) + add > tb->size) {
        uint64_t grown = (uint64_t(tb->used()) + add) * 2;
        if (grown > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
        tb = memory::expand_copy(tb, int64_t(grown));
    }
    uint32_t at = uint32_t(std::clamp(series_head(target), 0, int32_t(tb->length())));
    uint8_t* base = tb->head_ptr();
    // The units from the insertion point on move up first to open a gap of n units, and memmove is
    // needed because the two areas can overlap.
    std::memmove(base + (at + uint32_t(n)) * unit, base + at * unit, size_t(tb->length() - at) * unit);
    std::memcpy(base + at * unit, unit_address(origin, from), add);
    tb->tail += uint32_t(add);
    remove_units(origin, from, n);
}

// Moves [s, s + n) inside one buffer: after the unit at t when t is
// after the range (to the tail when t is the tail), else to t.
void move_within(cell* origin, int32_t s, int32_t n, int32_t t) {
    memory::series_buffer* b = series_buffer_of(origin);
    uint32_t unit = b->unit();
    size_t bytes = size_t(n) * unit;
    uint8_t* base = b->head_ptr();
    // The range is saved aside because shifting the units between would overwrite it.
    uint8_t* saved = static_cast<uint8_t*>(std::malloc(bytes));
    if (!saved) fire(err::internal_no_memory);
    std::memcpy(saved, base + size_t(s) * unit, bytes);
    // In a b c d e, moving 2 units from 0 to position 3 gives end 4: c d move down and a b land at
    // 2, making c d a b e. Moving 1 unit from 3 to position 1 takes the other branch and gives a d
    // b c e.
    if (t > s) {
        // The units between move down; the range lands after the unit at t.
        int32_t end = std::min(t + 1, int32_t(b->length()));
        std::memmove(base + size_t(s) * unit, base + size_t(s + n) * unit, size_t(end - s - n) * unit);
        std::memcpy(base + size_t(end - n) * unit, saved, bytes);
    } else {
        std::memmove(base + size_t(t + n) * unit, base + size_t(t) * unit, size_t(s - t) * unit);
        std::memcpy(base + size_t(t) * unit, saved, bytes);
    }
    std::free(saved);
}

cell* move(cell* origin, cell* target, cell* part) {
    uint32_t tt = type_of(target);
    if (!movable_type_q(tt)) runtime::fire_expect_arg(target, 1);
    if (at_tail_q(origin)) return target;
    int32_t count = 1;
    if (part) {
        if (type_of(part) != TYPE_INTEGER) fire_bad_part(part);
        count = cell_ops::get_int(part);
        if (count < 1) return target;
    }
    count = std::min(count, length(origin));
    uint32_t ot = type_of(origin);
    if (series_node(origin) != series_node(target)) {
        // Cell-based series hold whole values and the others raw units, so a move between the two
        // kinds is refused before an owner is notified.
        if ((block_family_q(ot) && !block_family_q(tt)) || (!block_family_q(ot) && block_family_q(tt))) {
            fire_move_bad(ot, tt);
        }
        bool owned = notify_before(origin, change::move, series_head(origin), count);
        count = std::min(count, length(origin));
        int32_t from = series_head(origin);
        // Equal unit sizes allow a plain byte move; two strings of different widths go through
        // move_chars instead.
        if (unit_of(origin) == unit_of(target)) {
            move_between(origin, target, from, count);
        } else if (string::family_q(ot) && string::family_q(tt)) {
            string::move_chars(origin, target, uint32_t(std::max(series_head(target), 0)), uint32_t(count));
        } else {
            fire_move_bad(ot, tt);
        }
        // Both series changed content, so either one may need its table rebuilt.
        rehash_if_hash(origin);
        rehash_if_hash(target);
        notify_once(target, change::moved, series_head(target), count);
        notify_after(owned, origin, change::moved, from, 0);
        return target;
    }
    int32_t total = absolute_length(origin);
    int32_t t = std::clamp(series_head(target), 0, total);
    int32_t s = series_head(origin);
    // A target inside the moved range means no change, and no notification is sent.
    if (t >= s && t < s + count) return target;
    // A target after the range needs at least count units from there to the tail, unless it is the
    // tail itself: with total 5 and count 2 from 0, position 4 moves nothing.
    if (t > s && t != total && total - t < count) return origin;
    bool owned = notify_before(origin, change::move, s, count);
    // The owner's handler may have cut or refilled the series: the range
    // and the target are taken again, and a move that no longer fits is
    // not made.
    total = absolute_length(origin);
    s = series_head(origin);
    t = std::clamp(series_head(target), 0, total);
    count = std::min(count, total - s);
    bool fits = count >= 1 && !(t >= s && t < s + count) && !(t > s && t != total && total - t < count);
    if (fits) {
        move_within(origin, s, count, t);
        rehash_if_hash(origin);
    }
    notify_after(owned, origin, change::moved, s, 0);
    return target;
}

// ---- random ----

cell* random(cell* s, bool seed, bool secure, bool only) {
    if (seed) {
        // The seed is a hash of the raw bytes from the head to the tail, so equal content in equal
        // units seeds alike. The argument then becomes unset.
        if (!hooks.random_seed) fire(err::internal_not_done);
        memory::series_buffer* b = series_buffer_of(s);
        const uint8_t* start = unit_address(s, std::max(series_head(s), 0));
        uint32_t bytes = uint32_t(b->tail_ptr() > start ? b->tail_ptr() - start : 0);
        hooks.random_seed(int32_t(hashtable::murmur3_bytes(start, int32_t(bytes))));
        *s = cell{TYPE_UNSET, 0, 0, 0};
        return s;
    }
    if (!hooks.random_between) fire(err::internal_not_done);
    int32_t len = length(s);
    if (only) {
        if (len < 1) {
            *s = cell{TYPE_NONE, 0, 0, 0};
            return s;
        }
        // The number drawn is used as 1-based, hence the minus one when the unit is read.
        int32_t k = hooks.random_between(secure, len);
        cell value;
        *s = *unit_value(s, series_head(s) + k - 1, &value);
        return s;
    }
    bool owned = notify_before(s, change::random, series_head(s), len);
    len = length(s);
    int32_t head = series_head(s);
    uint32_t unit = unit_of(s);
    uint8_t temp[16];
    // A shuffle in place: position i swaps with one chosen among the units from i to the end, so a
    // unit once placed is not moved again. A draw of 1 means the unit itself and is skipped. The
    // 16-byte temp must hold one unit.
    for (int32_t i = 0; i < len; i++) {
        int32_t k = hooks.random_between(secure, len - i);
        if (k > 1) swap_records(unit_address(s, head + i), unit_address(s, head + i + k - 1), unit, temp);
    }
    rehash_if_hash(s);
    notify_after(owned, s, change::randomized, head, len);
    return s;
}

// ---- ownership ----

cell* reflect(cell* s, int field) {
    // Only the owned field is answered, and a zero symbol means that the ownership hooks are not
    // installed.
    if (hooks.owned_symbol == 0 || uint32_t(field) != hooks.owned_symbol) fire(err::internal_not_done);
    const cell* owner = hooks.owner_of ? hooks.owner_of(s) : nullptr;
    *s = owner ? *owner : cell{TYPE_NONE, 0, 0, 0};
    return s;
}

cell* modify(cell* s, cell* field, cell* value, bool) {
    // Other fields are ignored without an error, and the value comes back as if it had been set.
    if (hooks.owned_symbol == 0 || !word::any_word_type_q(type_of(field)) ||
        word_symbol(field) != hooks.owned_symbol)
        return value;
    // none releases the series from its owner. A block must hold at least two values from its
    // head, an object and then a word; a shorter block changes nothing.
    if (type_of(value) == TYPE_NONE && hooks.owner_unbind) {
        hooks.owner_unbind(s);
    } else if (type_of(value) == TYPE_BLOCK && hooks.owner_set && length(value) >= 2) {
        cell* first = series_buffer_of(value)->cells() + series_head(value);
        // Every later change reads the owner's handlers through this cell.
        if (type_of(first) != TYPE_OBJECT || !word::any_word_type_q(type_of(first + 1)))
            fire(err::script_invalid_arg, value);
        hooks.owner_set(s, first, first + 1);
    }
    return value;
}

}  // namespace

void register_type() {
    // These actions are registered under series! with no parent type.
    datatype::register_type(TYPE_SERIES, 0, "series!", {
        .random = random,
        .reflect = reflect,
        .at = at,
        .back = back,
        .clear = clear,
        .copy = copy,
        .head = head,
        .head_q = head_q,
        .index_q = index_q,
        .length_q = length_q,
        .move = move,
        .next = next,
        .pick = pick,
        .poke = poke,
        .remove = remove,
        .reverse = reverse,
        .skip = skip,
        .tail = tail,
        .tail_q = tail_q,
        .take = take,
        .modify = modify,
    });
}

}  // namespace zef::series
