// routine!: functions implemented in C++ (the global routines of the
// library, the type predicates, codec entry points, the platform calls of
// the GUI backend), registered with their spec. Laid out like function!:
// word 1 the node of the argument context, word 2 the node of the spec,
// word 3 the node of the five-cell more-block (body as given or none!, the
// argument-spec cache, integer! entry number, unset!, integer! return type).
//
// Header: type 29; bit 15 when the entry takes the argument cells and
// answers a result cell; bits 25-29 the arity.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::routine {

constexpr uint32_t FLAG_CELL_ARGUMENTS = 0x8000;
constexpr uint32_t ARITY_SHIFT = 25;
constexpr uint32_t ARITY_MASK = 0x1Fu << ARITY_SHIFT;

// Return types: the datatype of the machine result.
constexpr int32_t RETURNS_NONE = -1;  // the routine sets its own result, if any
constexpr int32_t RETURNS_LOGIC = 4;
constexpr int32_t RETURNS_INTEGER = 11;
constexpr int32_t RETURNS_FLOAT = 12;

// One argument or result at the machine level: a 32-bit integer (also a
// logic, non-zero true), a double, or a cell (the argument cell of any other
// type; with FLAG_CELL_ARGUMENTS every argument and the result).
union machine_value {
    int32_t i;
    double f;
    cell* c;
};

// Every routine is called the same way: its arguments first to last, its
// answer read by the return type. No variadic machine call is ever made.
using entry_fn = machine_value (*)(const machine_value* args);

// Enters a C++ routine in the routine table and answers its number (from 1),
// which is what a routine! value keeps.
uint32_t add_entry(entry_fn fn);
entry_fn entry(uint32_t number);

// Makes the routine from its spec and pushes it. Body may be null.
cell* make_at(cell* spec, cell* body, uint32_t entry_number, int32_t return_type,
              bool cell_arguments);

inline uint32_t arity(const cell* r) { return (r->header & ARITY_MASK) >> ARITY_SHIFT; }
// Counts the spec's word! values (its argument names) into the header.
void set_arity(cell* r);

void register_type();

}  // namespace zef::routine
