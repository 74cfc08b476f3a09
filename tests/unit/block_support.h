// Helpers for the block tests: blocks written in the language's notation
// and loaded by the lexer, frames for action calls, and the molded text of
// the results.
#pragma once

#include <initializer_list>
#include <string>

#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/lexer/lexer.h"
#include "tests/unit/mold_helpers.h"

namespace zef::test_support {

// The values of the text, as the lexer loads them, in a new block (or
// paren! or other block type).
inline cell blk(const char* text, uint32_t type = TYPE_BLOCK) {
    cell source;
    string::make_at(&source, 16);
    string::append_text(&source, text);
    cell b;
    lexer::load_cstring(&b, &source, -1);
    b.header = type;
    return b;
}

inline cell at(cell series, int32_t index) {
    set_series_head(&series, uint32_t(index));
    return series;
}

inline cell integer(int32_t n) { return cell{TYPE_INTEGER, 0, uint32_t(n), 0}; }
inline const cell NONE{TYPE_NONE, 0, 0, 0};

// The series from its head, molded, whatever its index.
inline std::string whole(cell series) {
    set_series_head(&series, 0);
    return molded(series);
}

// A frame on the argument stack for one action call, taken down however
// the call ends; its cells are the call's arguments.
struct frame {
    cell* saved_arguments = stack::st.arguments;
    cell* saved_top = stack::st.top;
    explicit frame(std::initializer_list<cell> args) {
        stack::st.arguments = stack::st.top;
        for (const cell& c : args) stack::push(&c);
    }
    ~frame() {
        stack::st.arguments = saved_arguments;
        stack::st.top = saved_top;
    }
    cell* operator[](int i) const { return stack::arg(i); }
};

}  // namespace zef::test_support
