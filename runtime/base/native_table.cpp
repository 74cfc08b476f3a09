/*
 * Holds the natives table and finds an entry point's index by linear search.
 */
#include "runtime/base/native_table.h"

namespace zef::natives {

state nt;

uint32_t index_of(entry_fn e) {
    if (!e) return 0;
    for (uint32_t i = 1; i < nt.count; i++)
        if (nt.table[i] == e) return i;
    return 0;
}

}  // namespace zef::natives
