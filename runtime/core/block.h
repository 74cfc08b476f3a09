// The block API: a block is a series of value cells (unit 16). block!,
// paren!, the path types and hash! values, function bodies and specs, the
// values of contexts and most runtime tables are blocks.
//
// Every append may move the block's buffer: a cell address taken before an
// append is fetched again through the node afterwards.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/series.h"

namespace zef {

// The runtime's own cell that holds the root block; block::make_in with no
// parent makes the new block here.
extern cell root_cell;

namespace block {

inline bool block_type_q(uint32_t t) {
    return t == TYPE_BLOCK || t == TYPE_PAREN || (t >= TYPE_PATH && t <= TYPE_GET_PATH) ||
           t == TYPE_HASH;
}

// Cells from the head to the tail; a head past the tail gives a negative count.
inline int32_t zs_length(const cell* b) {
    return int32_t(series_buffer_of(b)->length()) - series_head(b);
}
// The head cell; a head past the tail is first set back to the tail.
inline cell* zs_head(cell* b) {
    memory::series_buffer* s = series_buffer_of(b);
    int32_t len = int32_t(s->length());
    if (series_head(b) > len) set_series_head(b, uint32_t(len));
    return s->cells() + series_head(b);
}
inline cell* zs_tail(const cell* b) { return series_buffer_of(b)->cells_tail(); }
inline bool zs_tail_q(const cell* b) {
    memory::series_buffer* s = series_buffer_of(b);
    return s->cells() + series_head(b) == s->cells_tail();
}
inline cell* zs_abs_at(const cell* b, uint32_t n) { return series_buffer_of(b)->cells() + n; }
inline void zs_clear(cell* b) {
    memory::series_buffer* s = series_buffer_of(b);
    s->tail = s->offset + uint32_t(series_head(b)) * 16;
}
inline void cut_at(cell* b, uint32_t n) {
    memory::series_buffer* s = series_buffer_of(b);
    s->tail = s->offset + n * 16;
}

// The cell becomes an empty block! with room for n cells (n < 0 means 1);
// its flag bits are kept.
void make_at(cell* c, int32_t n);
void make_at_alloc(cell* c, int32_t n, bool fixed);
// A new empty block appended to the parent (a block-like value or map!),
// or made in the root cell when the parent is null; returns the new cell.
cell* make_in(cell* parent, int32_t n);
cell* make_fixed_in(cell* parent, int32_t n);
cell* push_only_star(int32_t n);

cell* append_copy(cell* b, const cell* value);
void append_all(cell* dst, cell* src);
// Inserts a copy of the value at the head (or the first cell with
// at_start); with advance the head moves past it.
void insert_cell(cell* b, const cell* value, bool advance, bool at_start);

// The cell after the first word!, set-word!, lit-word! or get-word! from
// the head with the word's symbol (strict) or the same canonical symbol;
// null when there is none or it is the last cell.
cell* select_word(cell* b, const cell* word, bool strict);
// Removes the first cell equal to the value: 0 when none was found or it
// lay after the head, 1 when its index was at most the head.
int remove_value(cell* b, cell* value, bool from_first);

// A copy of the cells from the head, pushed on the argument stack. With
// deep, nested blocks (and with any_block parens and paths) are copied too;
// a block that contains itself raises internal/no-cycle.
cell* clone(const cell* b, bool deep, bool any_block);

}  // namespace block
}  // namespace zef
