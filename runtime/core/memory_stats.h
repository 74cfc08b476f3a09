// Memory figures for `stats` and `recycle`, walked from the frame lists.
// The per-frame overheads are this build's own layout: 8-byte node slots
// and the header sizes of memory.h.
#pragma once

#include "runtime/base/cell.h"

namespace zef::memory {

enum stats_mode { STATS_BYTES_IN_USE = 1, STATS_FILL_BLOCK = 2 };

// Mode 1 answers the bytes in use; mode 2 appends the frame-by-frame
// description to the block and answers 0. No collection runs meanwhile.
double stats(cell* block, stats_mode mode);

// An integer! when the figure fits, else a float!.
void make_figure(cell* c, double value);

}  // namespace zef::memory
