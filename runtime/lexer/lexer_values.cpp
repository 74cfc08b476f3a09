/*
 * Builds text, binary and map cells in place, carrying over the header flags the output cell
 * already had.
 */
#include "runtime/lexer/lexer_values.h"

#include "runtime/base/memory.h"
#include "runtime/datatypes/series/map.h"
#include "runtime/datatypes/text/string.h"

namespace zef::lexer {

void make_text(cell* c, uint32_t type, uint32_t capacity, uint32_t unit) {
    uint32_t keep = c->header & ~TYPE_MASK;
    string::make_at(c, capacity, unit);
    // Restores the flags saved before string::make_at and sets the requested type.
    c->header = keep | type;
}

void make_binary(cell* c, uint32_t capacity) {
    node n = memory::alloc_series(capacity == 0 ? 16 : capacity, 1, 0);
    set_cell(c, TYPE_BINARY, 0, n, 0);
}

void make_map(cell* c) {
    uint32_t keep = c->header & ~TYPE_MASK;
    // A separate block cell holds the pairs while c is overwritten.
    cell pairs{TYPE_BLOCK, 0, series_node(c), 0};
    *c = pairs;
    map::make_at(c, &pairs, int32_t(series_buffer_of(&pairs)->length()));
    c->header |= keep;
}

bool map_key_type_q(uint32_t type) { return map::key_type_q(type); }

}  // namespace zef::lexer
