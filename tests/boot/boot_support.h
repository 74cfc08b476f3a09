// Source evaluated against the state that start-up leaves, for the C++
// cases of the boot tests: the whole boot sequence runs once in their
// process (boot_test.cpp registers it).
#pragma once

#include <cstring>
#include <string>

#include "runtime/base/unwind.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/lexer/lexer.h"
#include "tests/unit/mold_helpers.h"

namespace zef::test_support {

// The molded value of the source's last expression, or "error class/id"
// when it raises one.
inline std::string run(const char* source) {
    cell code;
    lexer::scan(&code, reinterpret_cast<const uint8_t*>(source), std::strlen(source));
    stack::mark_native(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    cell* kept = stack::push(&code);
    stack::mark_try(interpreter::in.body_word);
    stack::frame* region = stack::top_frame();
    stack::push(&UNSET_CELL);
    std::string out;
    try {
        interpreter::eval_block(kept, true);
        out = molded(*stack::arguments());
    } catch (const unwind& u) {
        if (u.code != THROW_ERROR) throw;
        cell* e = exits::catch_error(region);
        out = "error " + formed(*error::field_of(e, error::FIELD_TYPE)) + "/" +
              formed(*error::field_of(e, error::FIELD_ID));
    }
    stack::st.top = stack::st.arguments = stack::st.bottom;
    stack::st.frame_top = stack::st.frame_bottom;
    exits::clear();
    return out;
}

// The value of a global word.
inline cell* global_value(const char* name) {
    return _context::global_value_cell(symbol::make(name));
}

}  // namespace zef::test_support
