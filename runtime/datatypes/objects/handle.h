// handle!: an opaque 32-bit reference to a platform or GUI resource (a file
// descriptor, a window, a font ...). The language holds, compares and prints
// handles; only the platform and GUI code that made one reads its value.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/value.h"

namespace zef::handle {

// The kinds a handle may have; a kind names the resource only for mold/all.
enum kind : uint32_t { NULL_KIND = 0, FD = 1, MONITOR = 2, WINDOW = 3, FONT = 4, RICH_TEXT = 5 };

// Word 1 the kind, word 2 the value, word 3 always -1.

cell* make_at(cell* c, int32_t value, uint32_t kind);
cell* push(int32_t value, uint32_t kind);
cell* push_null();

void register_type();

}  // namespace zef::handle
