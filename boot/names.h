// The names of the natives and the actions by their table numbers, from
// which the boot code's native! and action! values are made.
#pragma once

#include <cstdint>
#include <string_view>

namespace zef::boot {

// The 1-based number of the native or action of that name; 0 for none.
uint32_t native_number(std::string_view name);
uint32_t action_number(std::string_view name);

}  // namespace zef::boot
