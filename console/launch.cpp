#include <cstring>

#include "console/console_io.h"
#include "runtime/context.h"
#include "runtime/datatypes/logic.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/lexer.h"
#include "runtime/eval/stack.h"
#include "runtime/symbol.h"
#include "runtime/unwind.h"

namespace zef::console {

bool launch() {
    cell* ctx = _context::global_value_cell(symbol::make("cli-console-ctx"));
    if (type_of(ctx) != TYPE_OBJECT) return false;
    static const char code_text[] = "cli-console-ctx/launch";
    cell code;
    lexer::scan(&code, reinterpret_cast<const uint8_t*>(code_text), std::strlen(code_text));
    stack::mark_native(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    cell* kept = stack::push(&code);
    try {
        interpreter::eval_block(kept, true);
    } catch (const unwind& u) {
        exits::uncaught(u.code);
    }
    return true;
}

}  // namespace zef::console
