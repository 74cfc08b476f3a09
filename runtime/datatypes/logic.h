// unset!, none! and logic!: the constant cells, the truth rule and the small
// helpers that store them as results.
#pragma once

#include "runtime/cell.h"

namespace zef {

// Read-only by convention: copy before changing.
inline constexpr cell UNSET_CELL{TYPE_UNSET, 0, 0, 0};
inline constexpr cell NONE_CELL{TYPE_NONE, 0, 0, 0};
inline constexpr cell TRUE_CELL{TYPE_LOGIC, 1, 0, 0};
inline constexpr cell FALSE_CELL{TYPE_LOGIC, 0, 0, 0};
inline const cell* const unset_value = &UNSET_CELL;
inline const cell* const none_value = &NONE_CELL;
inline const cell* const true_value = &TRUE_CELL;
inline const cell* const false_value = &FALSE_CELL;

// A value is false when it is none!, or logic! whose value word is not 1.
inline bool truthy(const cell* c) {
    uint32_t t = type_of(c);
    return !(t == TYPE_NONE || (t == TYPE_LOGIC && c->data1 != 1));
}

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
inline uint32_t value_of(const cell* c) { return c->data1; }
inline void make_at(cell* c, bool value) { *c = cell{TYPE_LOGIC, value ? 1u : 0u, 0, 0}; }
cell* box(bool value);
// With the unset check, an unset! cell raises script/no-value naming the word.
bool true_cell_q(const cell* c, bool unset_check, const cell* word);
void register_type();
}  // namespace logic

}  // namespace zef
