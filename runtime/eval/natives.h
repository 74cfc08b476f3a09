// The natives: the index constants and rows of natives.def and the entry
// points (the table they fill is runtime/base/native_table.h).
//
// Calling convention: the current frame holds the native's arguments, the
// mandatory ones from cell 0 in spec order, then the arguments of the
// refinements given. `check` asks the native to test its arguments' types
// first (compiled-style callers that do not know them); the interpreter has
// already checked and passes false. `refs` holds one integer per refinement
// of the spec, in spec order: -1 when not given, else the cell index of the
// refinement's first argument (any non-negative value for a refinement
// without arguments). The native stores its result in cell 0.
//
// The returned value is 0, or the code of a pending exit (break, continue,
// return, exit; see eval/exits.h) that the native hands outward: a native
// that evaluates code returns what the evaluation reported unless the exit
// is its own to take.
#pragma once

#include <cstdint>
#include <iterator>

#include "runtime/base/cell.h"
#include "runtime/base/native_table.h"

namespace zef::natives {

constexpr uint32_t PRINT_BUFFER_CELLS = 32;

// A native's index is its row in natives.def: INDEX_IF is 1.
namespace row {
enum : uint32_t {
    NONE,
#define ZEF_NATIVE(id, word, entry, spec) id,
#include "runtime/eval/natives.def"
    END
};
}  // namespace row
#define ZEF_NATIVE(id, word, entry, spec) constexpr uint32_t INDEX_##id = row::id;
#include "runtime/eval/natives.def"
constexpr uint32_t NATIVE_COUNT = row::END - 1;
static_assert(NATIVE_COUNT <= TABLE_SLOTS);
// The comparison natives follow each other in this order, and so do the
// conditionals: the operator fast path and the call path find them by
// their distance from the first.
static_assert(INDEX_NOT_EQUAL_Q == INDEX_EQUAL_Q + 1 && INDEX_STRICT_EQUAL_Q == INDEX_EQUAL_Q + 2 &&
              INDEX_LESSER_Q == INDEX_EQUAL_Q + 3 && INDEX_GREATER_Q == INDEX_EQUAL_Q + 4 &&
              INDEX_LESSER_OR_EQUAL_Q == INDEX_EQUAL_Q + 5 &&
              INDEX_GREATER_OR_EQUAL_Q == INDEX_EQUAL_Q + 6);
static_assert(INDEX_UNLESS == INDEX_IF + 1 && INDEX_EITHER == INDEX_IF + 2);

// Fills the table from the rows, in their order.
void init_table();

// The entry points.
#define ZEF_NATIVE(id, word, entry, spec) uint32_t entry(bool check, const int32_t* refs);
#include "runtime/eval/natives.def"

// A native's row: the word the boot code defines, its entry and its
// argument block as source text; DEFINITIONS[index - 1] for each index.
struct definition {
    const char* word;
    entry_fn entry;
    const char* spec;
};
inline constexpr definition DEFINITIONS[] = {
#define ZEF_NATIVE(id, word, entry, spec) {word, entry, spec},
#include "runtime/eval/natives.def"
};
static_assert(std::size(DEFINITIONS) == NATIVE_COUNT);

}  // namespace zef::natives
