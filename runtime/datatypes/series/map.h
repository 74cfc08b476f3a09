// map!: keys and values alternating in a block indexed by a kind-1 table.
// Cell: word 1 the head index, word 2 the key/value block, word 3 the
// table. A removed entry keeps its key; its value cell's header is 0.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/value.h"
#include "runtime/core/names/hashtable.h"

namespace zef::map {

int32_t count(const cell* m);
bool key_type_q(uint32_t type);
// Normalises a key in place: words become set-words, series are copied;
// other key types stay; anything else raises script/invalid-path.
void normalize_key(cell* key, const cell* path);
// The cell becomes a map! over the block (or a new one with room for size).
cell* make_at(cell* c, const cell* block, int32_t size);
cell* extend(cell* m, cell* block, bool case_);
// The foreach step over key/value pairs; true when something was assigned.
bool foreach_step(cell* words, cell* m, int32_t n);
void register_type();

// ---- integer keys, inline ----
// The lookups select, put, find and paths make most: an integer key, which
// the table answers alone (no normalising, no comparison entry, and no
// refinement changes what it finds); every other key takes the actions.

// Whether the entry found is live: a removed one keeps its key cell.
inline bool live_q(const cell* entry) { return entry[1].header != 0; }
// The entry (its key cell, the value cell after it) of an integer key,
// live or removed, or null.
inline cell* integer_entry(const cell* m, int32_t key) {
    return hashtable::probe_map_integer(hash_table(m), key).found;
}
// A new entry for the key that the probe missed, appended with an unset
// value and entered where the probe stopped; its value cell.
cell* enter_new(cell* m, const cell* key, const hashtable::map_probe& miss);
// The value cell that put writes for an integer key: of its entry, revived
// (unset) when removed, or of a new one, with one probe.
inline cell* integer_slot(cell* m, const cell* key) {
    hashtable::map_probe hit = hashtable::probe_map_integer(hash_table(m), integer_value(key));
    if (!hit.found) [[unlikely]] return enter_new(m, key, hit);
    if (!live_q(hit.found)) {
        hit.found[1].header = TYPE_UNSET;
        hashtable::rec(hash_table(m))->count++;
    }
    return hit.found + 1;
}

}  // namespace zef::map
