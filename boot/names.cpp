#include "boot/names.h"

#include "runtime/actions.h"
#include "runtime/eval/natives.h"

namespace zef::boot {

namespace {

// In natives-table order: a native's number is its identity.
const char* const NATIVES[] = {
    "if", "unless", "either", "any", "all", "while", "until", "loop", "repeat", "forever",
    "foreach", "forall", "remove-each", "func", "function", "does", "has", "switch", "case", "do",
    "get", "set", "print", "prin", "equal?", "not-equal?", "strict-equal?", "lesser?", "greater?",
    "lesser-or-equal?", "greater-or-equal?", "same?", "not", "type?", "reduce", "compose",
    "stats", "bind", "in", "parse", "union", "intersect", "unique", "difference", "exclude",
    "complement?", "dehex", "enhex", "negative?", "positive?", "max", "min", "shift", "to-hex",
    "sine", "cosine", "tangent", "arcsine", "arccosine", "arctangent", "arctangent2", "NaN?",
    "log-2", "log-10", "log-e", "exp", "square-root", "construct", "value?", "try", "uppercase",
    "lowercase", "as-pair", "as-point2D", "as-point3D", "as-money", "break", "continue", "exit",
    "return", "throw", "catch", "extend", "debase", "to-local-file", "wait", "checksum", "unset",
    "new-line", "new-line?", "enbase", "context?", "set-env", "get-env", "list-env", "now",
    "sign?", "as", "call", "zero?", "size?", "browse", "compress", "decompress", "recycle",
    "transcode", "apply", "do-codec",
};
static_assert(sizeof NATIVES / sizeof NATIVES[0] == natives::NATIVE_COUNT);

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

uint32_t native_number(std::string_view name) { return number_in(NATIVES, name); }
uint32_t action_number(std::string_view name) { return number_in(ACTIONS, name); }

}  // namespace zef::boot
