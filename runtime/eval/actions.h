// The actions' stack entries: every action has one, called with its
// arguments already in the current frame (cell 0 the first) and one integer
// per refinement; it calls the action's typed entry (runtime/core/action_dispatch.h)
// or, for the direct actions, the implementation itself, which reads the frame.
//
// Refinement integers: -1 for a refinement not given, else the cell index of
// its first argument in the frame (any non-negative value for a refinement
// without arguments).
#pragma once

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"
#include "runtime/core/action_dispatch.h"

namespace zef::actions {

// Fills the table of stack entries (runtime/core/action_dispatch.h) in action order.
void init_table();

// --- Stack entries (named by the action's row) ------------------------------
#define ZEF_ACTION(id, word, name, signature, spec) void name(const int32_t* refs);
#define ZEF_INTERNAL_ACTION(id, word, name, signature)
#include "runtime/base/actions.def"

// --- Comparison ------------------------------------------------------------
// Compares the frame's cells 0 and 1 and stores the logic! in cell 0.
void compare_to_logic(int op);

// The frame's cell 1 as an index for pick and poke: true 1, false 2, an
// integer or char its value, anything else 0.
int32_t pick_index();

}  // namespace zef::actions
