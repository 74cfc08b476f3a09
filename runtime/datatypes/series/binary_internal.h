// The binary! action entries defined in binary_convert.cpp and
// binary_modify.cpp, which binary.cpp registers, and the growth helper
// they share.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"

namespace zef::binary {

// Makes room for `bytes` bytes from the buffer's first byte, growing to
// exactly that when the buffer is smaller; over the buffer limit raises
// internal/no-memory. Answers the buffer, which may have moved.
memory::series_buffer* grow_to(cell* b, uint64_t bytes);

cell* to(cell* proto, cell* spec, int type);
int32_t form(cell* b, cell* buffer, cell* arg, int32_t part);
int32_t mold(cell* b, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent);

cell* and_t();
cell* or_t();
cell* xor_t();
cell* complement(cell* b);
cell* append(cell* series, cell* value, int32_t part, bool only, int32_t dup, bool append);
cell* change(cell* series, cell* value, int32_t part, bool only, int32_t dup);
cell* trim(cell* series, bool head, bool tail, bool auto_, bool lines, bool all, cell* with);

}  // namespace zef::binary
