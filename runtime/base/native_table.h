// The natives table: 120 entry-point slots indexed from 1, of which the
// first are filled at start-up from the rows of natives.def, in their fixed
// order; the rest stay empty.
//
// The table is a core service beside the action table (action_dispatch.h):
// the datatypes read it to refuse a native! of an empty slot, and the
// evaluator, which defines the natives, fills it.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::natives {

constexpr uint32_t TABLE_SLOTS = 120;

using entry_fn = uint32_t (*)(bool check, const int32_t* refs);

struct state {
    entry_fn table[TABLE_SLOTS + 1];  // indexed from 1
    uint32_t count;                   // the next free index
    cell print_buffer;                // a block print and prin reuse
};

extern state nt;

// The entry of a table index; null for an empty slot (after the last row of
// natives.def) or an index outside the table, which makers and decoders of native! values refuse.
inline entry_fn entry(uint32_t index) {
    return index >= 1 && index <= TABLE_SLOTS ? nt.table[index] : nullptr;
}
// The table index of an entry point, 0 when it is none.
uint32_t index_of(entry_fn e);

}  // namespace zef::natives
