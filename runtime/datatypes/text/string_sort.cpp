// string!: sort, which binary! and vector! take over. The characters
// (bytes, vector elements) are sorted in place, singly or as records of a
// fixed size, by one column or whole records, through the datatype's own
// order or a user function; the generic sorting does the work.
#include <algorithm>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/base/sorting.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/unicode/case_map.h"

namespace zef::string {

namespace {

// The options word of the built-in orders: bit 0 reverse, bit 1 whole
// records; above them the record size (whole records) or the 0-based
// column compared. The other word is the fold flag: 1 folds case, 0
// compares exactly.
constexpr uintptr_t ORDER_REVERSE = 1u << 0;
constexpr uintptr_t ORDER_WHOLE = 1u << 1;
constexpr uint32_t ORDER_SHIFT = 2;

// How one kind of element compares: its width and the sign of x - y.
struct latin1_key {
    // 1-byte text folds A-Z to a-z only, so other Latin-1 letters and the
    // characters between Z and a keep their code order.
    static constexpr uint32_t width = 1;
    static int order(const uint8_t* x, const uint8_t* y, bool fold) {
        uint32_t a = *x, b = *y;
        if (fold) {
            if (a - 'A' < 26) a += 32;
            if (b - 'A' < 26) b += 32;
        }
        return (a > b) - (a < b);
    }
};

template <uint32_t Unit>
struct wide_key {
    static constexpr uint32_t width = Unit;
    static int order(const uint8_t* x, const uint8_t* y, bool fold) {
        uint32_t a = get_char(x, Unit), b = get_char(y, Unit);
        if (fold && a != b) {
            a = case_folding::to_upper(a);
            b = case_folding::to_upper(b);
        }
        return (a > b) - (a < b);
    }
};

// Vector elements: integers by signed value, floats by value with NaN
// equal to everything.
template <typename T>
struct number_key {
    static constexpr uint32_t width = sizeof(T);
    static int order(const uint8_t* x, const uint8_t* y, bool) {
        T a, b;
        std::memcpy(&a, x, sizeof a);
        std::memcpy(&b, y, sizeof b);
        return (a > b) - (a < b);
    }
};

template <typename Key>
int compare_records(const uint8_t* x, const uint8_t* y, uintptr_t fold, uintptr_t options) {
    uint32_t n = uint32_t(options >> ORDER_SHIFT);
    bool whole = options & ORDER_WHOLE;
    uint32_t from = whole ? 0 : n;
    uint32_t to = whole ? n : n + 1;
    for (uint32_t i = from; i < to; i++) {
        int r = Key::order(x + i * Key::width, y + i * Key::width, fold != 0);
        if (r) return (options & ORDER_REVERSE) ? -r : r;
    }
    return 0;
}

sorting::compare_fn text_order(uint32_t unit) {
    switch (unit) {
        case 1: return compare_records<latin1_key>;
        case 2: return compare_records<wide_key<2>>;
        case 4: return compare_records<wide_key<4>>;
        default: unreachable_switch();
    }
}

// The order of a series' elements as its datatype defines it.
sorting::compare_fn builtin_order(const cell* series, uint32_t unit) {
    if (type_of(series) != TYPE_VECTOR || vector_type(series) == TYPE_CHAR) return text_order(unit);
    if (vector_type(series) == TYPE_INTEGER) {
        switch (unit) {
            case 1: return compare_records<number_key<int8_t>>;
            case 2: return compare_records<number_key<int16_t>>;
            case 4: return compare_records<number_key<int32_t>>;
            default: unreachable_switch();
        }
    }
    switch (unit) {
        case 4: return compare_records<number_key<float>>;
        case 8: return compare_records<number_key<double>>;
        default: unreachable_switch();
    }
}

// What a user comparator sorts by: the function, and the shape of the
// elements it receives. The sort's series is watched so that a function
// that shrinks or widens it under the sort stops the sort before it reads
// past the range or at the wrong width.
struct user_order {
    const cell* function;
    const cell* series;
    uint32_t unit;
    uint32_t kind;  // 0 for text, TYPE_BINARY, or a vector's element datatype
    uint32_t size;  // units per record
    bool whole;     // records are passed as series
    bool reverse;
    uint64_t needed;  // bytes from the buffer's first unit that the range reaches
};

// The record at p as a new series of the element kind.
void record_value(const user_order& u, const uint8_t* p, cell* out) {
    node n = memory::alloc_series(u.size, u.unit, 0);
    memory::series_buffer* b = memory::buffer(n);
    std::memcpy(b->head_ptr(), p, size_t(u.size) * u.unit);
    b->tail = b->offset + u.size * u.unit;
    uint32_t type = u.kind == 0 ? TYPE_STRING : u.kind == TYPE_BINARY ? TYPE_BINARY : TYPE_VECTOR;
    *out = cell{type, 0, n, type == TYPE_VECTOR ? u.kind : 0};
}

// What a user function answers, turned into the sort's order of x and y
// (which it received as its second and first argument).
int answer_order(const cell* r) {
    switch (type_of(r)) {
        case TYPE_LOGIC: return logic_value(r) == 1 ? 1 : -1;
        case TYPE_INTEGER: {
            int32_t v = cell_ops::get_int(r);
            return (v < 0) - (v > 0);
        }
        case TYPE_FLOAT: {
            double d = cell_ops::get_double(r);
            return d > 0.0 ? -1 : d < 0.0 ? 1 : 0;
        }
        case TYPE_NONE: return -1;
        default: return 1;
    }
}

}  // namespace

const cell* element_value(const uint8_t* p, uint32_t unit, uint32_t kind, cell* out) {
    switch (kind) {
        case 0: case TYPE_CHAR: *out = cell{TYPE_CHAR, 0, get_char(p, unit), 0}; break;
        case TYPE_BINARY: *out = cell{TYPE_INTEGER, 0, *p, 0}; break;
        case TYPE_INTEGER: {
            int32_t v = unit == 1 ? int8_t(*p) : unit == 2 ? int16_t(get_char(p, 2))
                                                           : int32_t(get_char(p, 4));
            *out = cell{TYPE_INTEGER, 0, uint32_t(v), 0};
            break;
        }
        case TYPE_FLOAT: case TYPE_PERCENT:
            *out = cell{kind, 0, 0, 0};
            cell_ops::set_double(out, get_real(p, unit));
            break;
        default: unreachable_switch();
    }
    return out;
}

// Both operands become values on the argument stack before the function
// runs: x and y point into a buffer that the function may move.
int sort_callback(const uint8_t* x, const uint8_t* y, uintptr_t context, uintptr_t) {
    const user_order& u = *reinterpret_cast<const user_order*>(context);
    if (!block::hooks.compare_callback) fire(err::internal_not_done);
    cell* vx = stack::push(&UNSET_CELL);
    cell* vy = stack::push(&UNSET_CELL);
    if (u.whole) {
        record_value(u, x, vx);
        record_value(u, y, vy);
    } else {
        element_value(x, u.unit, u.kind, vx);
        element_value(y, u.unit, u.kind, vy);
    }
    cell result = UNSET_CELL;
    if (u.reverse) block::hooks.compare_callback(u.function, vx, vy, &result);
    else block::hooks.compare_callback(u.function, vy, vx, &result);
    stack::pop(2);
    memory::series_buffer* b = series_buffer_of(u.series);
    if (b->unit() != u.unit || b->used() < u.needed) fire(err::script_past_end);
    return answer_order(&result);
}

cell* sort(cell* series, bool case_, cell* skip, cell* comparator, cell* part, bool all,
           bool reverse, bool stable) {
    int64_t head = clamped_head(series);
    int64_t n = absolute_length(series) - head;
    if (part) {
        int64_t count = series::part_count(series, part);
        if (count < 0) {
            // The characters before the head, and the head moves back to
            // them; there are none when it would pass the first.
            int64_t start = head + count;
            set_series_head(series, uint32_t(std::max<int64_t>(start, 0)));
            n = start < 0 ? 0 : -count;
        } else if (count < n) {
            n = count;
        }
    }
    if (n <= 0) return series;

    int64_t size = 1;
    if (skip) {
        if (type_of(skip) != TYPE_INTEGER) series::fire_bad_skip(skip);
        size = cell_ops::get_int(skip);
        if (size < 1 || size > n || n % size != 0) series::fire_bad_skip(skip);
    } else if (all) {
        fire(err::script_bad_refines);
    }

    uintptr_t options = reverse ? ORDER_REVERSE : 0;
    bool user = false;
    if (comparator) {
        if (type_of(comparator) == TYPE_FUNCTION) {
            user = true;
        } else if (type_of(comparator) == TYPE_INTEGER) {
            if (!skip || all) fire(err::script_bad_refines);
            int32_t column = cell_ops::get_int(comparator);
            if (column < 1 || column > size) fire(err::script_out_of_range, comparator);
            options |= uintptr_t(column - 1) << ORDER_SHIFT;
        } else {
            fire(err::script_invalid_refine_arg, block::hooks.compare_refinement, comparator);
        }
    } else if (all) {
        options |= ORDER_WHOLE | (uintptr_t(size) << ORDER_SHIFT);
    }

    int64_t start = series_head(series);
    bool owned = series::notify_before(series, series::change::sort, int32_t(start), 0);
    // The owner's handler may have changed the series: its unit and
    // length are read only now.
    memory::series_buffer* b = series_buffer_of(series);
    uint32_t unit = b->unit();
    int64_t available = std::max<int64_t>((int64_t(b->length()) - start) / size, 0);
    int64_t records = n / size;
    if (!part || available < records) records = available;
    uint32_t width = unit * uint32_t(size);
    uint32_t type = type_of(series);
    bool vector = type == TYPE_VECTOR;

    if (user) {
        user_order u{comparator, series, unit,
                     vector ? vector_type(series) : type == TYPE_BINARY ? uint32_t(TYPE_BINARY) : 0u,
                     uint32_t(size), all && skip, reverse,
                     uint64_t(start + records * size) * unit};
        sorting::area base = sorting::area::in_series(series, uint32_t(start) * unit);
        uintptr_t context = reinterpret_cast<uintptr_t>(&u);
        if (stable) sorting::merge_sort(base, uint32_t(records), width, context, 0, sort_callback);
        else sorting::quick_sort(base, uint32_t(records), width, context, 0, sort_callback);
    } else {
        uintptr_t fold = !case_ && family_q(type);
        sorting::compare_fn order = builtin_order(series, unit);
        sorting::area base = sorting::area::fixed(b->head_ptr() + uint32_t(start) * unit);
        // Exact order over whole elements makes equal elements identical,
        // so stability costs nothing to give up.
        bool identical = case_ && (size == 1 || all) && !comparator && !vector;
        if (stable && !identical) sorting::merge_sort(base, uint32_t(records), width, fold, options, order);
        else sorting::quick_sort(base, uint32_t(records), width, fold, options, order);
    }
    series::notify_after(owned, series, series::change::sorted, int32_t(start), 0);
    return series;
}

}  // namespace zef::string
