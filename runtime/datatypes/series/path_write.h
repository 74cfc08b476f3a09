// A scalar (pair, tuple, point, time, date) changed in place at the end of
// a longer set-path lives inside another value, which must hear of it.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::path_write {

// Whether the last step of a set-path of three or more elements must ask
// the container to report its change: the holder is the container's parent,
// the slot the container's cell and the item the element that selected it.
// An object holder with change handlers needs the field's word, which
// replaces an item that is not a word; a block-like holder always reports.
bool wanted(const cell* holder, const cell* slot, cell* item);

// After the change, when the path asked for it: an object holder through
// its on-change* handler with the field's word and the whole old and new
// scalar; a block holder's owner through set-path with the written value
// and the field's index.
void report(cell* holder, const cell* word, const cell* old_value, const cell* new_value,
            int32_t index, const cell* written);

}  // namespace zef::path_write
