// The sort action of block!: single values or fixed-size records, the
// datatypes' own order or a user function, stable or not, either way
// round. The work is the generic sorting's; this file prepares the record
// size, the comparator and its flags word.
#include <cstdlib>
#include <memory>
#include <utility>

#include "runtime/base/fire.h"
#include "runtime/base/sorting.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/series/block_internal.h"
#include "runtime/datatypes/text/string.h"

namespace zef::block {

using namespace detail;

namespace {

constexpr uint32_t BIG_RECORD_BYTES = 2u << 20;

struct state {
    // The two blocks through which a user function receives whole records:
    // cells of the root block, made on first use, kept by their position.
    int32_t scratch = -1;
    // The sort whose user function is running, so that a function that
    // shrinks the series under the sort is stopped before the sort reads
    // past the series' end. Sorts nest through comparators.
    struct running {
        const cell* series;
        int64_t needed;  // cells the sorted range reaches, counted from the first
        running* outer;
    }* active = nullptr;
};
state sorts;

// Two integer! values, the most common keys, are ordered here directly, as
// integer!'s compare action would order them.
int order(const cell* a, const cell* b, uintptr_t op) {
    if (type_of(a) == TYPE_INTEGER && type_of(b) == TYPE_INTEGER) {
        int32_t x = cell_ops::get_int(a), y = cell_ops::get_int(b);
        return (x > y) - (x < y);
    }
    cell x = *a, y = *b;
    int r = actions::compare_order(&x, &y, int(op));
    if (r == COMPARE_NOT_COMPARABLE) return int(type_of(a)) - int(type_of(b));
    return r;
}

cell* scratch(int i) { return cells_of(&root_cell) + sorts.scratch + i; }

void make_scratch(uint32_t cells) {
    if (sorts.scratch < 0) {
        sorts.scratch = absolute_length(&root_cell);
        make_in(&root_cell, int32_t(cells));
        make_in(&root_cell, int32_t(cells));
    }
    for (int i = 0; i < 2; i++) {
        memory::series_buffer* b = series_buffer_of(scratch(i));
        if (b->size < cells * 16) memory::expand(b, int64_t(cells) * 16);
    }
}

void shrink_scratch() {
    if (sorts.scratch < 0) return;
    for (int i = 0; i < 2; i++) make_at_alloc(scratch(i), 1, false);
}

// The record at x becomes the whole content of a scratch block.
const cell* load_scratch(cell* scratch, const uint8_t* x, uint32_t cells) {
    memory::series_buffer* b = series_buffer_of(scratch);
    std::memcpy(b->data(), x, size_t(cells) * 16);
    b->offset = 0;
    b->tail = cells * 16;
    set_series_head(scratch, 0);
    return scratch;
}

int result_order(const cell* r) {
    switch (type_of(r)) {
        case TYPE_LOGIC: return logic_value(r) == 1 ? 1 : -1;
        case TYPE_INTEGER: return cell_ops::get_int(r);
        case TYPE_FLOAT: {
            double d = cell_ops::get_double(r);
            return d > 0.0 ? 1 : d < 0.0 ? -1 : 0;
        }
        case TYPE_NONE: return -1;
        default: return 1;
    }
}

// ---- texts sorted by keys ----
//
// A sort by the datatypes' own order whose compared values are all texts
// of one datatype sorts an array of keys instead of the cells: each key
// holds what the order can learn of its text once (string::sort_prefix)
// and the number of its record, so that most comparisons read 16 bytes
// side by side and never go through the node table to the text. The keys
// answer every comparison as sort_compare would, and where they cannot
// tell they ask sort_compare itself about the records, so the generic
// sort makes the very same moves on the keys as it would on the cells
// (the same order, equal records included, stable or not); the records
// are then put in the order the keys took. No user code runs, so the
// cells stay where they are until then.

struct text_key {
    uint64_t bytes;
    uint32_t length;
    uint32_t record;  // the record's number, KEY_WHOLE set when the text is whole
};
static_assert(sizeof(text_key) == 16);
constexpr uint32_t KEY_WHOLE = 1u << 31;

struct key_order {
    const cell* records;  // the first cell of the range sorted
    uint32_t size;        // cells a record
    uintptr_t op;
    uintptr_t flags;
};

int key_compare(const uint8_t* x, const uint8_t* y, uintptr_t order, uintptr_t) {
    const key_order& o = *reinterpret_cast<const key_order*>(order);
    text_key p, q;
    std::memcpy(&p, x, sizeof p);
    std::memcpy(&q, y, sizeof q);
    int r;
    if (p.bytes != q.bytes) {
        r = p.bytes < q.bytes ? -1 : 1;
    } else if ((p.record & q.record & KEY_WHOLE) &&
               (p.length != q.length || !(o.flags & SORT_ALL))) {
        r = p.length < q.length ? -1 : p.length > q.length ? 1 : 0;
    } else {
        const cell* a = o.records + uint64_t(p.record & ~KEY_WHOLE) * o.size;
        const cell* b = o.records + uint64_t(q.record & ~KEY_WHOLE) * o.size;
        return sort_compare(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b),
                            o.op, o.flags);
    }
    return (o.flags & SORT_REVERSE) ? -r : r;
}

// How far ahead the loops that visit the records or texts in key order
// ask for the memory they will read: that order jumps about the heap, and
// one cache miss after another would take most of the sort's time.
constexpr uint32_t AHEAD = 16;

// Puts at place i of the range the record that the key now at i came
// from. Runs when the sort ends, and also when a comparison raises an
// error: the keys are then in the order that the cells would have reached
// by that point, and so are the records after this. The records are
// gathered in key order into `gathered` (for records of one cell, the key
// array itself: each key is read before its place is overwritten) and
// copied back.
struct key_permutation {
    cell* records;
    uint32_t size;
    text_key* keys;
    uint32_t n;
    cell* gathered;

    ~key_permutation() {
        size_t bytes = size_t(size) * sizeof(cell);
        for (uint32_t i = 0; i < n; i++) {
            if (i + AHEAD < n)
                __builtin_prefetch(records + uint64_t(keys[i + AHEAD].record & ~KEY_WHOLE) * size);
            const cell* from = records + uint64_t(keys[i].record & ~KEY_WHOLE) * size;
            if (size == 1) std::memcpy(gathered + i, from, sizeof(cell));
            else std::memcpy(gathered + uint64_t(i) * size, from, bytes);
        }
        std::memcpy(records, gathered, size_t(n) * bytes);
    }
};

struct malloc_area {
    void operator()(void* p) const { std::free(p); }
};

// False, having done nothing, when the compared values are not all texts
// of one datatype ordered by string!'s compare (or there is no room for
// the keys): the cells are then sorted as they are.
bool sort_by_text_keys(cell* records, uint32_t n, uint32_t size, uintptr_t op, uintptr_t flags,
                       bool stable) {
    if (n < 2 || n > KEY_WHOLE) return false;
    uint32_t column = (flags & SORT_ALL) ? 0 : uint32_t(flags >> SORT_SHIFT);
    uint32_t type = type_of(records + column);
    if (!string::family_q(type)) return false;
    auto compare = datatype::implementation<action_sig::compare>(type, ACT_COMPARE);
    if (compare != datatype::implementation<action_sig::compare>(TYPE_STRING, ACT_COMPARE))
        return false;
    for (uint32_t i = 0; i < n; i++)
        if (type_of(records + uint64_t(i) * size + column) != type) return false;

    size_t key_bytes = size_t(n) * sizeof(text_key);
    size_t gather_bytes = size == 1 ? 0 : size_t(n) * size * sizeof(cell);
    std::unique_ptr<void, malloc_area> room(std::malloc(key_bytes + gather_bytes));
    if (!room) return false;
    text_key* keys = static_cast<text_key*>(room.get());
    bool fold = op == COMP_SORT;
    // Two steps ahead: the node's entry in the node table, then the buffer
    // it names.
    auto text = [&](uint32_t i) { return records + uint64_t(i) * size + column; };
    for (uint32_t i = 0; i < n; i++) {
        if (i + 2 * AHEAD < n) __builtin_prefetch(&memory::node_table[series_node(text(i + 2 * AHEAD))]);
        if (i + AHEAD < n) {
            const uint8_t* b = reinterpret_cast<const uint8_t*>(series_buffer_of(text(i + AHEAD)));
            __builtin_prefetch(b);
            __builtin_prefetch(b + 63);
        }
        string::sort_prefix p = string::sort_prefix_of(text(i), fold);
        keys[i] = text_key{p.bytes, uint32_t(p.length), i | (p.whole ? KEY_WHOLE : 0)};
    }

    key_order order{records, size, op, flags};
    cell* gathered = size == 1 ? reinterpret_cast<cell*>(keys)
                               : reinterpret_cast<cell*>(static_cast<uint8_t*>(room.get()) + key_bytes);
    key_permutation put{records, size, keys, n, gathered};
    sorting::area base = sorting::area::fixed(keys);
    uintptr_t context = reinterpret_cast<uintptr_t>(&order);
    if (stable) sorting::merge_sort(base, n, sizeof(text_key), context, 0, key_compare);
    else sorting::quick_sort(base, n, sizeof(text_key), context, 0, key_compare);
    return true;
}

}  // namespace

int sort_compare(const uint8_t* x, const uint8_t* y, uintptr_t op, uintptr_t flags) {
    const cell* a = reinterpret_cast<const cell*>(x);
    const cell* b = reinterpret_cast<const cell*>(y);
    if (flags & SORT_REVERSE) std::swap(a, b);
    uint32_t n = uint32_t(flags >> SORT_SHIFT);
    if (!(flags & SORT_ALL)) return order(a + n, b + n, op);
    for (uint32_t i = 0; i < n; i++) {
        int r = order(a + i, b + i, op);
        if (r != 0) return r;
    }
    return 0;
}

// The operands are copied before the call: x and y point into buffers that
// the function may move.
int sort_call(const uint8_t* x, const uint8_t* y, uintptr_t function, uintptr_t flags) {
    if (!hooks.compare_callback) fire(err::internal_not_done);
    cell first, second;
    if (flags & SORT_ALL) {
        uint32_t n = uint32_t(flags >> SORT_SHIFT);
        first = *load_scratch(scratch(0), x, n);
        second = *load_scratch(scratch(1), y, n);
    } else {
        first = *reinterpret_cast<const cell*>(x);
        second = *reinterpret_cast<const cell*>(y);
    }
    cell result{TYPE_UNSET, 0, 0, 0};
    const cell* fn = reinterpret_cast<const cell*>(function);
    // Pushed as (second, first): a function answering "is its first
    // argument less than its second" sorts ascending.
    if (flags & SORT_REVERSE) hooks.compare_callback(fn, &first, &second, &result);
    else hooks.compare_callback(fn, &second, &first, &result);
    if (sorts.active && absolute_length(sorts.active->series) < sorts.active->needed)
        fire(err::script_past_end);
    return result_order(&result);
}

cell* sort(cell* series, bool case_, cell* skip, cell* comparator, cell* part, bool all,
           bool reverse, bool stable) {
    int32_t head = clamped_head(series);
    int64_t n = absolute_length(series) - head;
    if (n <= 0) return stack::set_last(series);

    int64_t start = head;
    bool has_part = stack::given(part);
    if (has_part) {
        int64_t count = 0;
        if (type_of(part) == TYPE_INTEGER) count = cell_ops::get_int(part);
        else if (same_series_q(part, series)) count = int64_t(series_head(part)) - head;
        else series::fire_bad_part(part);
        if (count < 0) {
            start = head + count;
            n = start < 0 ? 0 : -count;
            if (start < 0) start = head;
        } else if (count < n) {
            n = count;
        }
    }

    int64_t size = 1;
    bool has_skip = stack::given(skip);
    if (has_skip) {
        if (type_of(skip) != TYPE_INTEGER) series::fire_bad_skip(skip);
        size = cell_ops::get_int(skip);
        if (size < 1 || size > n || n % size != 0) series::fire_bad_skip(skip);
    } else if (all) {
        fire(err::script_bad_refines);
    }

    sorting::compare_fn cmp = sort_compare;
    uintptr_t a = case_ ? COMP_CASE_SORT : COMP_SORT;
    uintptr_t flags = 0;
    bool user = false;
    if (stack::given(comparator)) {
        if (type_of(comparator) == TYPE_FUNCTION) {
            cmp = sort_call;
            a = reinterpret_cast<uintptr_t>(comparator);
            user = true;
            if (all) {
                flags = SORT_ALL | (uintptr_t(size) << SORT_SHIFT);
                make_scratch(uint32_t(size));
            }
        } else if (type_of(comparator) == TYPE_INTEGER) {
            if (!has_skip || all) fire(err::script_bad_refines);
            int32_t i = cell_ops::get_int(comparator);
            if (i < 1 || i > size) fire(err::script_out_of_range, comparator);
            flags = uintptr_t(i - 1) << SORT_SHIFT;
        } else {
            fire(err::script_invalid_refine_arg, hooks.compare_refinement, comparator);
        }
    } else if (all) {
        flags = SORT_ALL | (uintptr_t(size) << SORT_SHIFT);
    }
    if (reverse) flags |= SORT_REVERSE;

    bool owned = series::notify_before(series, series::change::sort, int32_t(start), 0);
    int64_t available = (absolute_length(series) - start) / size;
    if (available < 0) available = 0;
    int64_t records = n / size;
    if (!has_part || available < records) records = available;

    uint32_t width = uint32_t(size) * 16;
    if (user) {
        // A user function may move the buffer: the sort reaches it through
        // the series cell, a root on the argument stack.
        sorting::area base = sorting::area::in_series(series, uint32_t(start) * 16);
        state::running active{series, start + records * size, sorts.active};
        sorts.active = &active;
        struct restore {
            state::running* outer;
            ~restore() { sorts.active = outer; }
        } restore_active{active.outer};
        if (stable && records > 1) {
            cell* merge = push_only_star(int32_t(records / 2 * size));
            memory::series_buffer* mb = series_buffer_of(merge);
            uint32_t cells = uint32_t(records / 2 * size);
            for (uint32_t i = 0; i < cells; i++) mb->cells()[i] = cell{TYPE_UNSET, 0, 0, 0};
            mb->tail = mb->offset + cells * 16;  // the collector marks what the merge parks there
            sorting::area temporary = sorting::area::in_series(merge, 0);
            sorting::merge_sort(base, uint32_t(records), width, a, flags, cmp, &temporary);
            stack::pop(1);
        } else if (stable) {
            sorting::merge_sort(base, uint32_t(records), width, a, flags, cmp);
        } else {
            sorting::quick_sort(base, uint32_t(records), width, a, flags, cmp);
        }
    } else if (!sort_by_text_keys(cells_of(series) + start, uint32_t(records), uint32_t(size), a,
                                  flags, stable)) {
        sorting::area base = sorting::area::fixed(cells_of(series) + start);
        if (stable) sorting::merge_sort(base, uint32_t(records), width, a, flags, cmp);
        else sorting::quick_sort(base, uint32_t(records), width, a, flags, cmp);
    }

    if (width >= BIG_RECORD_BYTES) shrink_scratch();
    tell_after(owned, series, series::change::sorted, int32_t(start), 0);
    return stack::set_last(series);
}

}  // namespace zef::block
