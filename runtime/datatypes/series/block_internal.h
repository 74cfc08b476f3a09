// Helpers shared by the files of block!: argument checks and the small
// cell operations its actions repeat.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/integer.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/series/series.h"

namespace zef::block::detail {

// The "after" report of a change, made only when the "before" report found
// an owner; unlike series::notify_after it passes the new value on.
inline void tell_after(bool owned, cell* s, series::change word, int32_t index, int32_t part,
                         const cell* value = nullptr) {
    if (owned) series::hooks.owner_check(s, word, value, index, part);
}

// A /skip argument: an integer! of at least 1 (else invalid-refine-arg, or
// out-of-range for a smaller integer); 1 when absent.
int32_t skip_size(const cell* skip);

inline bool same_series_q(const cell* a, const cell* b) {
    return type_of(a) == type_of(b) && series_node(a) == series_node(b);
}

inline int32_t absolute_length(const cell* b) { return int32_t(series_buffer_of(b)->length()); }

// The head index cut to [0, absolute length].
inline int32_t clamped_head(const cell* b) {
    int32_t h = series_head(b), len = absolute_length(b);
    return h < 0 ? 0 : h > len ? len : h;
}

inline cell* cells_of(const cell* b) { return series_buffer_of(b)->cells(); }

// The frame's result slot set to a value held in a local.
inline cell* set_result(const cell& value) {
    cell* r = stack::arguments();
    *r = value;
    return r;
}

// The frame's result slot set to the series at another index.
inline cell* box_at(const cell* series, int32_t index) {
    cell* r = stack::set_last(series);
    set_series_head(r, uint32_t(index));
    return r;
}

// The table of a hash! value (word 3), 0 for the other block types.
inline node hash_table_of(const cell* s) { return type_of(s) == TYPE_HASH ? hash_table(s) : 0; }

// Enters count cells of a hash! from a position; stops when the table
// rebuilt itself instead (which entered them all).
void enter_cells(node table, cell* series, int32_t from, int32_t count);

}  // namespace zef::block::detail
