// Text that natives hand to the platform or to a codec: the UTF-8 of a
// string type from its position, or of a word's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/base/cell.h"

namespace zef::natives {

// False when the text holds a NUL character, which the system would take
// for its end (so a name or path would silently name something else).
bool platform_text(cell* value, std::string& out);

// The bytes a codec reads: a binary's from its position, a string type's
// UTF-8 from its position (in the string's side buffer). Like any address
// into a series, good until the next allocation.
const uint8_t* input_bytes(cell* value, size_t& length);

}  // namespace zef::natives
