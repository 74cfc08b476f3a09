// unset!, none! and logic!: the small helpers that store them as results.
// The constant cells and the truth rule are in runtime/base/value.h.
#pragma once

#include "runtime/base/cell.h"
#include "runtime/base/value.h"

namespace zef {

namespace unset {
// Payload-free values are equal to their own kind and cannot be ordered
// (shared by none!).
int compare_empty(cell* value, cell* other, int op);
cell* box();
cell* push();
void register_type();
}  // namespace unset

namespace none {
cell* box();
cell* push();
void register_type();
}  // namespace none

namespace logic {
inline void make_at(cell* c, bool value) { *c = cell{TYPE_LOGIC, value ? 1u : 0u, 0, 0}; }
cell* box(bool value);
// With the unset check, an unset! cell raises script/no-value naming the word.
bool true_cell_q(const cell* c, bool unset_check, const cell* word);
void register_type();
}  // namespace logic

}  // namespace zef
