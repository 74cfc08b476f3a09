// What the datatypes ask of the evaluator, which sits above them: to run a
// block (make object! evaluates its spec), to call a function as a
// callback (a change handler), the cached argument spec of a native, and
// where the interpreter is (an error's near). The start-up installs the
// interpreter's own functions before any code runs; the datatypes call
// through these slots and never name the interpreter.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::evaluator {

struct services {
    // 0 or a pending exit code, as interpreter::eval_block answers.
    uint32_t (*eval_block)(const cell* block, bool copy_result);
    void (*call_callback)(const cell* fn, const cell* name, uint32_t category);
    node (*cached_spec)(const cell* fn);
    // The block and index of the expression being interpreted.
    const cell* position;
};

extern services hooks;

}  // namespace zef::evaluator

namespace zef::trace {

// Callback categories of user functions run by the runtime: while tracing,
// such a call is traced only when its bit is set in
// system/state/callbacks/bits.
enum category : uint32_t {
    CAT_NONE = 0, CAT_LEXER = 1, CAT_PARSE = 2, CAT_SORT = 4, CAT_CHANGE = 8, CAT_DEEP = 16,
    CAT_PORT = 32,
};

}  // namespace zef::trace
