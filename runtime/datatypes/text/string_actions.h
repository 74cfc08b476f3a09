// The string! action entries that the other text types, binary! and
// vector! reuse directly, and the plain searches that paths and
// remove-by-key make.
#pragma once

#include <cstdint>

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"
#include "runtime/base/memory.h"

namespace zef::string {

int32_t form(cell* s, cell* buffer, cell* arg, int32_t part);
cell* find(cell* s, cell* value, const search_options& how);
cell* select(cell* s, cell* value, const search_options& how);
// find and select without refinements; the series cell becomes the result.
inline cell* find_in(cell* s, cell* value) { return find(s, value, {}); }
inline cell* select_in(cell* s, cell* value) { return select(s, value, {}); }

// Appends one character as source text writes it (braces excepted: the
// braced form of mold handles them); with `all`, every code point above
// 7Fh in the ^(hex) form.
memory::series_buffer* escape_char(memory::series_buffer* b, uint32_t cp, bool all);

// The modifying actions (string_modify.cpp); append and insert share one
// entry, told apart by the append flag.
cell* append(cell* s, cell* value, int32_t part, bool only, int32_t dup, bool append);
cell* change(cell* s, cell* value, int32_t part, bool only, int32_t dup);
cell* swap(cell* a, cell* b);
cell* take(cell* s, cell* part, bool deep, bool last);
cell* trim(cell* s, bool head, bool tail, bool auto_, bool lines, bool all, cell* with);

// sort (string_sort.cpp) and the compare function of its user comparators.
cell* sort(cell* series, bool case_, cell* skip, cell* comparator, cell* part, bool all,
           bool reverse, bool stable);
int sort_callback(const uint8_t* x, const uint8_t* y, uintptr_t context, uintptr_t options);

// The common core of unique, union, intersect, exclude and difference on
// strings (string_sets.cpp): the frame's first (and second) argument; the
// new string replaces the first argument, keeping its datatype, and is
// answered.
cell* set_operation(bool case_, cell* skip, int op);

void register_type();

}  // namespace zef::string
