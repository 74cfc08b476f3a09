// native!, action! and op!: the built-in functions and the infix operators.
//
// native! and action! cell: word 1 the 1-based number of the entry in the
// natives table (native!) or the generic action table (action!), which
// holds the entry itself; word 2 the node of the spec block, read from its
// head; word 3 the node of a two-cell block: cell 0 a copy of the context
// cell of the argument context made from the spec, cell 1 the
// interpreter's cached argument spec (none! until its first call).
//
// op! cell: the source value's four words with the header replaced by type
// 23 and the source's type (native!, action!, function! or routine!) in
// bits 16-23; the interpreter calls a copy retyped to the source.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/value.h"

namespace zef {

namespace native {

// Makes a native! or action! value for a spec block and a table number
// (the zefbin decoder and start-up use it); no range check. Pushes it.
cell* push(uint32_t type, const cell* spec, uint32_t number);

// The native! and action! values that start-up made, one per table
// number: a value made later from a number has its entry read the frame
// these lay out, and a native! trusts the types they give it.
void keep_startup_value(const cell* value);
// Makes the cached argument spec of each start-up native!, once the boot
// scripts have defined the type words, so that no later change of an
// argument block or a type word loosens what an entry is handed.
void settle_startup_values();
// The start-up value of a table number of native! or action!, or null.
const cell* startup_value(uint32_t type, uint32_t number);
// Whether a value made from a number of that type (or an operator made
// from one) lays out the frame of the number's start-up value.
bool startup_shape_q(uint32_t type, const cell* value);

// Shared by the three types: the order of table numbers (or of context
// nodes for operators made from functions), the spec molded as a block,
// and a text appended with the part budget reduced by its length.
int compare_entries(cell* value, cell* other, int op);
int32_t mold_spec(const cell* value, cell* buffer, bool all, bool flat, cell* arg, int32_t part,
                  int32_t indent);
int32_t write_text(cell* buffer, const char* text, int32_t part);

void register_type();
void register_action_type();

}  // namespace native

namespace action {
inline void register_type() { native::register_action_type(); }
}  // namespace action

namespace op {

constexpr uint32_t SOURCE_SHIFT = 16;
inline uint32_t source_type(const cell* v) { return (v->header >> SOURCE_SHIFT) & 0xFFu; }

// The operator rule: exactly two arguments, the left one a plain word, and
// no refinement other than /local or /extern (which end the walk, as a
// set-word does).
bool arity_ok_q(node spec);

void register_type();

}  // namespace op

}  // namespace zef
