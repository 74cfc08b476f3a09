// The boot scripts and the library as the executable carries them: Zef
// source texts in start-up order, generated at build time from the .zef
// files that boot/sources.cmake lists.
#pragma once

#include <cstdint>
#include <string_view>

namespace zef::boot {

struct source {
    const char* name;  // the file's path in the source tree
    std::string_view text;
};

extern const source SOURCES[];
extern const uint32_t SOURCE_COUNT;

}  // namespace zef::boot
