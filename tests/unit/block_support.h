// Helpers for the block tests: blocks written in a small subset of the
// language's notation (integers, decimals, none, true, false, datatypes
// such as integer!, words and 'lit-words, "strings" without spaces, nested
// [ ] and ( )), frames for action calls, and the molded text of the
// results.
#pragma once

#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "runtime/block.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/float.h"
#include "runtime/eval/stack.h"
#include "runtime/word.h"
#include "tests/unit/mold_helpers.h"

namespace zef::test_support {

namespace detail {

inline cell parse_block(const char*& p, uint32_t type) {
    cell b;
    block::make_at_alloc(&b, 4, false);
    b.header = type;
    for (;;) {
        while (*p == ' ' || *p == '\n') p++;
        if (*p == 0 || *p == ']' || *p == ')') {
            if (*p) p++;
            return b;
        }
        cell v{TYPE_NONE, 0, 0, 0};
        if (*p == '[' || *p == '(') {
            uint32_t t = *p == '[' ? TYPE_BLOCK : TYPE_PAREN;
            p++;
            v = parse_block(p, t);
        } else {
            const char* start = p;
            while (*p && *p != ' ' && *p != '\n' && *p != ']' && *p != ')') p++;
            std::string token(start, p);
            if (token == "none") {
                v = cell{TYPE_NONE, 0, 0, 0};
            } else if (token == "true" || token == "false") {
                v = cell{TYPE_LOGIC, token == "true" ? 1u : 0u, 0, 0};
            } else if (token == "integer!") {
                datatype::make_at(&v, TYPE_INTEGER);
            } else if (token == "float!") {
                datatype::make_at(&v, TYPE_FLOAT);
            } else if (token == "logic!") {
                datatype::make_at(&v, TYPE_LOGIC);
            } else if (token[0] == '"') {
                string::make_at(&v, 8);
                string::append_text(&v, token.substr(1, token.size() - 2).c_str());
            } else if (std::isalpha(uint8_t(token[0])) || token[0] == '\'') {
                bool lit = token[0] == '\'';
                v = *word::load(token.c_str() + (lit ? 1 : 0));
                if (lit) v.header = TYPE_LIT_WORD;
            } else if (token.find('.') != std::string::npos) {
                v.header = TYPE_FLOAT;
                cell_ops::set_double(&v, std::strtod(token.c_str(), nullptr));
            } else {
                v = cell{TYPE_INTEGER, 0, uint32_t(std::atoi(token.c_str())), 0};
            }
        }
        block::append_copy(&b, &v);
    }
}

}  // namespace detail

inline cell blk(const char* text, uint32_t type = TYPE_BLOCK) {
    return detail::parse_block(text, type);
}

inline cell at(cell series, int32_t index) {
    series.data1 = uint32_t(index);
    return series;
}

inline cell integer(int32_t n) { return cell{TYPE_INTEGER, 0, uint32_t(n), 0}; }
inline const cell NONE{TYPE_NONE, 0, 0, 0};

// The series from its head, molded, whatever its index.
inline std::string whole(cell series) {
    series.data1 = 0;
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
