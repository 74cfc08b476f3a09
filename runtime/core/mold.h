// The mold cycle stack: the series (or object contexts) being molded,
// formed, copied, bound or compared at this moment, innermost last, so that
// walks over self-containing values end instead of recursing for ever.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::mold {

constexpr uint32_t CYCLE_CAPACITY = 1000;

// Pushing the 1,000th entry empties the stack and raises internal/too-deep.
void cycle_push(node n);
void cycle_pop();
void cycle_drop(uint32_t n);
// Called before raising an error that may happen in the middle of a walk.
void cycle_reset();
bool cycle_find(node n);
// The node a walk pushes for a value: its context for an object, else its series.
node cycle_node_of(const cell* value);
// When the value is already being walked, appends its marker ("[...]",
// "..." when forming) and takes its length off the remaining part.
bool cycle_mark(const cell* value, cell* out, int32_t& part, bool molding);
// Renumbers the stack's nodes after node-frame compaction.
void cycle_forward(node (*forward)(node));

// Appends four spaces per level; returns the part left.
int32_t indent(cell* out, int32_t level, int32_t part);

}  // namespace zef::mold
