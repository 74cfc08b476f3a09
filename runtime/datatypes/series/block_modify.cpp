// The modifying actions block! implements itself (append and insert,
// change, take, swap, trim) and its copy. Each tells an owner before and
// after the change and reads the series again in between, since the
// owner's handler may have changed it.
#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/datatype.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/series/block_internal.h"

namespace zef::block {

using namespace detail;

namespace {

// Room for `extra` more cells; a size past the buffer limit raises
// internal/no-memory.
memory::series_buffer* reserve(cell* series, uint64_t extra, bool doubled) {
    memory::series_buffer* b = series_buffer_of(series);
    uint64_t needed = uint64_t(b->tail) + extra * 16;
    if (needed > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    if (needed <= b->size) return b;
    uint64_t used = uint64_t(b->used()) + extra * 16;
    uint64_t size = doubled ? used * 2 : used;
    if (size > memory::MAX_BUFFER_BYTES) size = used;
    return memory::expand_copy(b, int64_t(size));
}

// A value inserted as a run of cells, or as one cell.
struct source {
    cell value;
    bool run;
    int32_t start;   // run: absolute index of its first cell
    int32_t length;  // cells (1 for a single value)
};

source source_of(const cell* value, bool only) {
    source s{*value, !only && block_type_q(type_of(value)), 0, 1};
    if (s.run) {
        s.start = clamped_head(value);
        s.length = absolute_length(value) - s.start;
    }
    return s;
}

uint64_t total_cells(int32_t length, int32_t dup) {
    uint64_t c = uint64_t(length) * uint64_t(dup);
    if (c > 0x7FFFFFFFu) fire(err::internal_no_memory);
    return c;
}

}  // namespace

// append and insert: one routine, append always writing at the tail.
cell* insert(cell* series, cell* value, int32_t part, bool only, int32_t dup, bool append) {
    // The most common append, one value at the tail of a series nobody
    // watches and no table indexes, as one store.
    if (append && part < 0 && dup == 1 && (only || !block_type_q(type_of(value))) &&
        !(series_buffer_of(series)->flags & memory::FLAG_OWNED) && !hash_table_of(series)) {
        cell v = *value;
        int32_t length = absolute_length(series);
        series::notify_before(series, series::change::append, length, 1, value);
        memory::series_buffer* b = reserve(series, 1, true);
        b->cells()[length] = v;
        b->tail += 16;
        return box_at(series, 0);
    }
    auto inserted = [&] {
        source s = source_of(value, only);
        if (part >= 0 && part < s.length) s.length = part;
        return s;
    };
    source src = inserted();
    if (dup < 1 || src.length <= 0) return append ? box_at(series, 0) : stack::set_last(series);
    if (!append) set_series_head(series, uint32_t(clamped_head(series)));
    uint64_t count = total_cells(src.length, dup);
    bool owned = series::notify_before(
        series, append ? series::change::append : series::change::insert,
        append ? absolute_length(series) : series_head(series), int32_t(count), value);

    src = inserted();
    if (src.length <= 0) return append ? box_at(series, 0) : stack::set_last(series);
    count = total_cells(src.length, dup);
    int32_t length = absolute_length(series);
    int32_t at = append ? length : clamped_head(series);
    memory::series_buffer* b = reserve(series, count, dup < 5);
    cell* cells = b->cells();
    std::memmove(cells + at + count, cells + at, size_t(length - at) * 16);
    b->tail += uint32_t(count * 16);

    if (!src.run) {
        cells[at] = src.value;
    } else if (series_node(&src.value) != series_node(series)) {
        std::memcpy(cells + at, cells_of(&src.value) + src.start, size_t(src.length) * 16);
    } else {
        // A run taken from the series itself: its cells from the insertion
        // point on have just moved up by the count, and none lies in the gap.
        int32_t before = src.start < at ? std::min(src.length, at - src.start) : 0;
        std::memcpy(cells + at, cells + src.start, size_t(before) * 16);
        std::memcpy(cells + at + before, cells + src.start + before + count,
                    size_t(src.length - before) * 16);
    }
    if (dup > 1)
        memory::fill_pattern(reinterpret_cast<uint8_t*>(cells + at), uint32_t(src.length) * 16,
                             uint32_t(dup));
    if (node table = hash_table_of(series)) {
        // The cells that moved up keep their buckets, their positions
        // shifted; past 30,000 of them the table is rebuilt instead.
        bool rebuild = at < length &&
                       hashtable::bulk_update(table, int32_t(count), at, length - at, true) != 0;
        if (rebuild) hashtable::resize(table, absolute_length(series));
        else enter_cells(table, series, at, int32_t(count));
    }

    tell_after(owned, series, append ? series::change::appended : series::change::inserted,
               append ? length : at, int32_t(count), value);
    if (append) return box_at(series, 0);
    int64_t next = int64_t(at) + int64_t(count);
    int32_t limit = absolute_length(series);
    return box_at(series, next > limit ? limit : int32_t(next));
}

cell* change(cell* series, cell* value, int32_t part, bool only, int32_t dup) {
    source src = source_of(value, only);
    if (!src.run) src.length = 1;
    if (dup < 1) dup = 1;
    int32_t at = clamped_head(series);
    int32_t remaining = absolute_length(series) - at;
    uint64_t written = total_cells(src.length, dup);
    int64_t replaced = part >= 0 ? (part < remaining ? part : remaining)
                                 : (int64_t(written) < remaining ? int64_t(written) : remaining);
    bool owned = series::notify_before(series, series::change::change, at, int32_t(replaced));

    src = source_of(value, only);
    if (!src.run) src.length = 1;
    written = total_cells(src.length, dup);
    int32_t length = absolute_length(series);
    if (at > length) at = length;
    remaining = length - at;
    if (part < 0) replaced = int64_t(written) < remaining ? int64_t(written) : remaining;
    if (replaced > remaining) replaced = remaining;

    // A run from the series itself is read before anything moves: the
    // change may overwrite or shift any of its cells.
    std::unique_ptr<cell[]> own_run;
    const cell* from = &src.value;
    if (src.run) {
        if (series_node(&src.value) == series_node(series)) {
            own_run.reset(new cell[size_t(src.length > 0 ? src.length : 1)]);
            std::memcpy(own_run.get(), cells_of(series) + src.start, size_t(src.length) * 16);
            from = own_run.get();
        } else {
            from = cells_of(&src.value) + src.start;
        }
    }

    int64_t grow = int64_t(written) - replaced;
    memory::series_buffer* b = grow > 0 ? reserve(series, uint64_t(grow), true)
                                        : series_buffer_of(series);
    cell* cells = b->cells();
    std::memmove(cells + at + written, cells + at + replaced, size_t(length - at - replaced) * 16);
    b->tail = uint32_t(int64_t(b->tail) + grow * 16);
    if (written > 0) {
        // The source's buffer may have moved with the growth.
        if (src.run && !own_run) from = cells_of(&src.value) + src.start;
        std::memmove(cells + at, from, size_t(src.length) * 16);
        if (dup > 1)
            memory::fill_pattern(reinterpret_cast<uint8_t*>(cells + at),
                                 uint32_t(src.length) * 16, uint32_t(dup));
    }

    if (node table = hash_table_of(series)) hashtable::resize(table, absolute_length(series));
    tell_after(owned, series, series::change::changed, at, int32_t(written));
    int64_t next = int64_t(at) + int64_t(written);
    int32_t limit = absolute_length(series);
    return box_at(series, next > limit ? limit : int32_t(next));
}

cell* swap(cell* series1, cell* series2) {
    if (!block_type_q(type_of(series2))) fire(err::script_invalid_arg, series2);
    auto at_tail = [](const cell* s) {
        return series_head(s) < 0 || series_head(s) >= absolute_length(s);
    };
    if (at_tail(series1) || at_tail(series2)) return stack::set_last(series1);
    bool owned1 = series::notify_before(series1, series::change::swap, series_head(series1), 1);
    bool owned2 = series::notify_before(series2, series::change::swap, series_head(series2), 1);
    if (!at_tail(series1) && !at_tail(series2)) {
        cell* a = cells_of(series1) + series_head(series1);
        cell* b = cells_of(series2) + series_head(series2);
        node table1 = hash_table_of(series1), table2 = hash_table_of(series2);
        if (table1) hashtable::remove_key(table1, a);
        if (table2) hashtable::remove_key(table2, b);
        cell t = *a;
        *a = *b;
        *b = t;
        if (table1) hashtable::put(table1, a);
        if (table2) hashtable::put(table2, b);
    }
    tell_after(owned1, series1, series::change::swaped, series_head(series1), 1);
    tell_after(owned2, series2, series::change::swaped, series_head(series2), 1);
    return stack::set_last(series1);
}

// Removes every none! from the index on, keeping the order of the rest.
cell* trim(cell* series, bool, bool, bool, bool, bool, cell*) {
    bool owned = series::notify_before(series, series::change::trim, series_head(series), 0);
    memory::series_buffer* b = series_buffer_of(series);
    cell* cells = b->cells();
    int32_t length = int32_t(b->length());
    int32_t kept = clamped_head(series);
    for (int32_t i = kept; i < length; i++)
        if (type_of(cells + i) != TYPE_NONE) cells[kept++] = cells[i];
    b->tail = b->offset + uint32_t(kept) * 16;
    if (node table = hash_table_of(series)) hashtable::resize(table, kept);
    tell_after(owned, series, series::change::trimmed, series_head(series), 0);
    return stack::set_last(series);
}

namespace {

bool series_value_q(uint32_t t) {
    switch (t) {
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH:
        case TYPE_GET_PATH: case TYPE_HASH: case TYPE_STRING: case TYPE_FILE: case TYPE_URL:
        case TYPE_TAG: case TYPE_EMAIL: case TYPE_REF: case TYPE_VECTOR: case TYPE_BINARY:
        case TYPE_IMAGE:
            return true;
        default:
            return false;
    }
}

// Every series value in the block becomes its deep copy, made by its own
// copy action. The block is re-read through its cell after each copy.
void deep_copy_cells(cell* block) {
    int32_t n = absolute_length(block);
    for (int32_t i = 0; i < n; i++) {
        cell item = cells_of(block)[i];
        if (!series_value_q(type_of(&item))) continue;
        cell copied{TYPE_NONE, 0, 0, 0};
        actions::lookup_on_value<action_sig::copy>(&item, ACT_COPY)(&item, &copied, nullptr, true,
                                                                    nullptr);
        cells_of(block)[i] = copied;
    }
}

action_sig::copy series_copy() {
    return datatype::implementation<action_sig::copy>(TYPE_SERIES, ACT_COPY);
}

action_sig::take series_take() {
    return datatype::implementation<action_sig::take>(TYPE_SERIES, ACT_TAKE);
}

}  // namespace

cell* copy(cell* value, cell* result, cell* part, bool deep, cell* types) {
    action_sig::copy flat = series_copy();
    if (!flat) fire(err::internal_not_done);
    cell* r = flat(value, result, part, false, nullptr);
    if (!deep && !stack::given(types)) return r;
    if (type_of(r) == TYPE_HASH) cell_ops::set_type(r, TYPE_BLOCK);
    if (deep) {
        if (mold::cycle_find(series_node(value))) {
            mold::cycle_reset();
            fire(err::internal_no_cycle);
        }
        mold::cycle_push(series_node(value));
    }
    if (stack::given(types)) {
        memory::series_buffer* b = series_buffer_of(r);
        copy_typed(b->cells(), b->cells_tail(), 1, deep, types);
    } else {
        deep_copy_cells(r);
    }
    if (deep) mold::cycle_pop();
    return r;
}

cell* take(cell* series, cell* part, bool deep, bool last) {
    action_sig::take taken = series_take();
    if (!taken) fire(err::internal_not_done);
    cell* r = taken(series, part, false, last);
    if (type_of(r) == TYPE_NONE) return r;
    if (deep) deep_copy_cells(r);
    if (!stack::given(part) && absolute_length(r) == 1) {
        cell single = cells_of(r)[0];
        *r = single;
    }
    return r;
}

}  // namespace zef::block
