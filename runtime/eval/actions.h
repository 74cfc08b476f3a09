// The generic action layer: finds a datatype's implementation of an action
// in the flat table and calls it.
#pragma once

#include "runtime/actions.h"
#include "runtime/cell.h"
#include "runtime/datatype.h"

namespace zef::actions {

// The implementation of an action for the value's datatype; a datatype
// without it raises script/expect-arg.
template <typename Sig>
Sig lookup_on_value(const cell* value, uint32_t action);

// Appends the value's text to the output string; returns the part left.
int32_t dispatch_form(cell* value, cell* buffer, cell* arg, int32_t part);
int32_t dispatch_mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg,
                      int32_t part, int32_t indent);

// The generic comparison: true or false for the operation code. Values that
// cannot be compared are unequal, and raise script/invalid-compare for an
// ordering test.
bool compare(cell* value1, cell* value2, int op);
// The raw order (-1, 0, 1, or -2) as sorting and put use it.
int compare_order(cell* value1, cell* value2, int op);

}  // namespace zef::actions
