// What the collector's own files share: the phases of a cycle.
#pragma once

#include "runtime/base/cell.h"

namespace zef::collector {

// Forgets what the last cycle's marking kept between buffers.
void begin_marking();
// Empties the work stack that the marking primitives fill.
void drain_marking();
void clear_fixed_marks();

// Node-frame compaction leaves in each moved handle's old slot its new
// handle, tagged so that it differs from a buffer address and from a free
// link, until the evacuated frame is released at the end of the cycle.
constexpr uintptr_t FORWARD_TAG = 2;
node forwarded(node n);
void compact_node_frames();

void compact_series_frames();
void free_unmarked_big();

}  // namespace zef::collector
