// Text that natives hand to the platform: the UTF-8 of a string type from
// its position, or of a word's name.
#pragma once

#include <string>

#include "runtime/cell.h"

namespace zef::natives {

// False when the text holds a NUL character, which the system would take
// for its end (so a name or path would silently name something else).
bool platform_text(cell* value, std::string& out);

}  // namespace zef::natives
