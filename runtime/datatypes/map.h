// map!: keys and values alternating in a block indexed by a kind-1 table.
// Cell: word 1 the head index, word 2 the key/value block, word 3 the
// table. A removed entry keeps its key; its value cell's header is 0.
#pragma once

#include <cstdint>

#include "runtime/cell.h"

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

}  // namespace zef::map
