// block!: the series of value cells as the language sees it. Navigation and
// most removals come from series!; this datatype makes, converts, prints,
// compares, searches, inserts, changes and sorts blocks, and paren!, the
// path types and hash! take its entries over.
#pragma once

#include <cstdint>

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"
#include "runtime/core/block.h"

namespace zef::block {

// ---- hooks other components fill ----

// Runs a user comparison function on two arguments, `first` passed first,
// and stores its result. The interpreter installs it (it opens the call
// frame named <compare-callback>); the operands are copies that stay valid
// until the callee has pushed them.
using compare_call_fn = void (*)(const cell* function, const cell* first, const cell* second,
                                 cell* result);

struct services {
    compare_call_fn compare_callback;
    // The refinement! value /compare named in sort's errors; the start-up
    // installs it (until then the error names none).
    const cell* compare_refinement;
};
extern services hooks;

// ---- the cells as values (block_cells.cpp) ----

// Each cell of [first, end), stepping by `step`, whose datatype is in the
// kind (a typeset! or a datatype!) and that is a series, bitset!, object!,
// error! or map! is replaced by its copy through its copy action (deep, and
// with the kind passed on, when deep is set). The copies go to new buffers,
// so the range's own buffer does not move meanwhile.
void copy_typed(cell* first, cell* end, int32_t step, bool deep, cell* kind);

// Appends the cells from the head in source form; the brackets are the
// caller's. Returns the part left.
int32_t mold_cells(cell* b, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
                   int32_t indent);
// -1, 0 or 1 (or what a compare entry answered) for the operation code.
int compare_cells(cell* b1, cell* b2, int op);

// ---- actions that other datatypes call directly ----

cell* make(cell* proto, cell* spec, int type);
cell* to(cell* proto, cell* spec, int type);
int32_t form(cell* value, cell* buffer, cell* arg, int32_t part);
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent);
int compare(cell* value1, cell* value2, int op);

// The sort action's comparators. `a` is the comparison operation (7 or 8)
// or the address of the user function's cell; `b` the sort flags word.
constexpr uint32_t SORT_REVERSE = 1u << 0;
constexpr uint32_t SORT_ALL = 1u << 1;
constexpr uint32_t SORT_SHIFT = 2;  // record size (all) or compared offset
int sort_compare(const uint8_t* x, const uint8_t* y, uintptr_t op, uintptr_t flags);
int sort_call(const uint8_t* x, const uint8_t* y, uintptr_t function, uintptr_t flags);

// The common core of unique, union, intersect, exclude and difference on
// block-like series: the frame's first (and second) argument; the result
// replaces the first argument.
void set_operation(bool case_, cell* skip, int op);

// ---- searching, shared by find, select, put and the set operations ----

// Where a search matched: the absolute position (-1 for no match) and the
// number of cells a run matched (0 for a single value).
struct found {
    int32_t at = -1;
    int32_t run = 0;
};

// The first match in the series from its index (or the last, or searching
// back from the index). /any and /with are not heeded, and /tail is the
// caller's.
found find_position(cell* series, cell* value, const search_options& how);

void register_type();

}  // namespace zef::block
