/*
 * Scans source text into a native frame on the evaluator's stack and uses that to run the
 * console's launch path, stopping an unwind at this boundary.
 */
#include <cstring>

#include "console/console_io.h"
#include "runtime/base/unwind.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/lexer/lexer.h"

namespace zef::console {

cell* open_code_frame(const char* text) {
    cell code;
    lexer::scan(&code, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    stack::mark_native(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    // The answered cell lies on the evaluator's stack, so it outlives the local `code`.
    return stack::push(&code);
}

bool launch() {
    cell* ctx = _context::global_value_cell(symbol::make("cli-console-ctx"));
    if (type_of(ctx) != TYPE_OBJECT) return false;
    cell* kept = open_code_frame("cli-console-ctx/launch");
    try {
        interpreter::eval_block(kept, true);
    } catch (const unwind& u) {
        exits::uncaught(u.code);
    }
    // An evaluation that unwound answers true as well, should `uncaught` return; false is kept for
    // a missing console object.
    return true;
}

}  // namespace zef::console
