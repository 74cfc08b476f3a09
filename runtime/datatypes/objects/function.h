// function!: user-defined functions, made by func, function, does, has and
// make function!, and the spec grammar they share with routine!.
//
// Cell: header type 24 with FLAG_NO_TRACE / FLAG_TRACE; word 1 the node of
// the function's context (a stack context: its values are the cells of the
// running call frame; cell 1 of the context node holds a copy of the
// function value); word 2 the node of the spec block, read from its first
// cell; word 3 the node of the five-cell more-block below.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"

namespace zef::function {

constexpr uint32_t FLAG_NO_TRACE = 0x200;
constexpr uint32_t FLAG_TRACE = 0x400;

// Cells of the more-block.
enum more_cell : uint32_t {
    MORE_BODY = 0,        // block! bound to the context, or none!
    MORE_ARGS_CACHE = 1,  // unset! until the interpreter's first call fills it
    MORE_CODE = 2,        // integer! index of compiled code, or unset! (interpreted)
    MORE_SPARE = 3,       // unset!
    MORE_OWNER = 4,       // integer! context node of the owner object, or unset!
};
constexpr uint32_t MORE_CELLS = 5;

// Good until the more-block grows, which it never does after building.
inline cell* more_cell(const cell* f, uint32_t i) { return memory::buffer(function_more(f))->cells() + i; }

// The spec check of func: the attribute flags (0, FLAG_NO_TRACE, FLAG_TRACE
// or both); any violation raises script/bad-func-def with the whole spec,
// a duplicate name script/dup-vars, a bad type block script/invalid-type-spec.
uint32_t validate_spec(cell* spec);
// Flags of an attribute block, or -1 when it holds a non-word.
int32_t parse_attributes(cell* attributes);
void check_type_spec(cell* types);
void check_duplicates(cell* spec);

// The local-word collection of `function`, on a shallow copy of the spec
// that it changes in place: set-words of the body (nested blocks and parens
// too) and the words of foreach, remove-each and repeat become locals,
// except names the spec holds and those after /extern. Pushes and returns
// the block of collected words.
cell* collect_locals(cell* spec, cell* body);

// Cells the locals of a spec need from the head index: 1 for /local and one
// per word! after it; 0 without /local, or -1 when required and absent.
int32_t count_locals(node spec, uint32_t head, bool required);
// Pushes logic false (the /local slot) and n - 1 none! values.
void init_locals(int32_t n);

// Builds a function and pushes it; returns its context node. Without a
// context one is made from the spec and the body copy is bound to it; a
// given context is taken as it is (start-up). Code is an index into the
// compiled-code table (0 for none), owner a context node (0 for none).
node build(cell* spec, cell* body, node context, uint32_t code, node owner, uint32_t flags);

// The function is re-made for an object copy: a new context sharing the old
// word table, a fresh body copy bound to the object and then to the new
// context, no compiled code. Rewrites the cell in place.
void remake_for_object(cell* fn, node object_context);

// The compare of function! and routine!: values of the same type are equal
// when they share their more-block, ordered by it; -2 otherwise.
int compare_identity(cell* value, cell* other, int op);

void register_type();

}  // namespace zef::function
