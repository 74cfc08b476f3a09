#include "boot/names.h"

#include "runtime/base/actions.h"
#include "runtime/eval/natives.h"

namespace zef::boot {

namespace {

// The 1-based row of the word in a list of definitions, 0 for none.
template <typename Row, size_t N>
uint32_t number_in(const Row (&rows)[N], std::string_view word) {
    for (uint32_t i = 0; i < N; i++)
        if (word == rows[i].word) return i + 1;
    return 0;
}

}  // namespace

uint32_t native_number(std::string_view name) { return number_in(natives::DEFINITIONS, name); }
uint32_t action_number(std::string_view name) { return number_in(ACTION_DEFINITIONS, name); }

}  // namespace zef::boot
