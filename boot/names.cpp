#include "boot/names.h"

#include "runtime/actions.h"
#include "runtime/eval/natives.h"

namespace zef::boot {

namespace {

// In action-table order.
const char* const ACTIONS[] = {
    "make", "random", "reflect", "to", "form", "mold", "eval-path", "set-path", "compare",
    "absolute", "add", "divide", "multiply", "negate", "power", "remainder", "round", "subtract",
    "even?", "odd?", "and~", "complement", "or~", "xor~", "append", "at", "back", "change",
    "clear", "copy", "find", "head", "head?", "index?", "insert", "length?", "move", "next",
    "pick", "poke", "put", "remove", "reverse", "select", "sort", "skip", "swap", "tail", "tail?",
    "take", "trim", "create", "close", "delete", "modify", "open", "open?", "query", "read",
    "rename", "update", "write",
};
static_assert(sizeof ACTIONS / sizeof ACTIONS[0] == ACTION_COUNT);

template <uint32_t N>
uint32_t number_in(const char* const (&names)[N], std::string_view name) {
    for (uint32_t i = 0; i < N; i++)
        if (name == names[i]) return i + 1;
    return 0;
}

}  // namespace

uint32_t native_number(std::string_view name) {
    for (uint32_t i = 0; i < natives::NATIVE_COUNT; i++)
        if (name == natives::DEFINITIONS[i].word) return i + 1;
    return 0;
}
uint32_t action_number(std::string_view name) { return number_in(ACTIONS, name); }

}  // namespace zef::boot
