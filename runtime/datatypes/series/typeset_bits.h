// The type bits of an argument's typeset as the cached argument spec keeps
// them: a typeset! cell (runtime/base/value.h gives the bit layout).
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/value.h"

namespace zef::typeset_bits {

// Every datatype but unset!.
void any_value(cell* out);
// The types of an argument's type block: a word stands for its value, a
// datatype adds its bit, a typeset all of its bits, a word value object!;
// nested blocks are skipped and anything else raises invalid-type-spec.
void from_spec(cell* out, const cell* types);

}  // namespace zef::typeset_bits
