// A small reader for tests that need blocks of code before the lexer is
// at hand: blocks, parens, strings without escapes, integers and the word
// kinds ('a :a /a a:), words bound to the global context as the lexer
// binds them. It reads only what the tests write; anything else aborts.
#pragma once

#include <cctype>
#include <cstdlib>
#include <string>

#include "runtime/block.h"
#include "runtime/context.h"
#include "runtime/datatypes/string.h"
#include "runtime/symbol.h"

namespace zef::test_support {

class block_reader {
public:
    explicit block_reader(const std::string& text) : text_(text) {}

    // The values of the whole text as a block (head 0).
    cell read_all() {
        cell b = new_block(text_.size() / 4 + 1);
        read_into(&b, '\0');
        return b;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;

    static cell new_block(size_t n) {
        cell b{TYPE_UNSET, 0, 0, 0};
        block::make_at(&b, int32_t(n));
        return b;
    }

    static cell word(uint32_t type, const std::string& name) {
        cell w{type, 0, symbol::make(name.c_str()), 0xFFFFFFFFu};
        w.data3 = uint32_t(_context::find_or_add(_context::ctx.global, &w));
        w.data1 = _context::ctx.global;
        return w;
    }

    static bool delimiter(char c) {
        return c == '\0' || std::isspace(static_cast<unsigned char>(c)) || c == '[' || c == ']' ||
               c == '(' || c == ')' || c == '"';
    }

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void read_into(cell* b, char close) {
        for (;;) {
            while (std::isspace(static_cast<unsigned char>(peek()))) pos_++;
            char c = peek();
            if (c == close) {
                if (c) pos_++;
                return;
            }
            if (c == '\0') std::abort();
            cell v = read_value();
            block::append_copy(b, &v);
        }
    }

    cell read_value() {
        char c = peek();
        if (c == '[' || c == '(') {
            pos_++;
            cell b = new_block(4);
            read_into(&b, c == '[' ? ']' : ')');
            if (c == '(') b.header = TYPE_PAREN;
            return b;
        }
        if (c == '"') {
            size_t end = text_.find('"', pos_ + 1);
            std::string s = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            cell v;
            string::make_at(&v, uint32_t(s.size()));
            string::append_text(&v, s.c_str());
            return v;
        }
        size_t start = pos_;
        while (!delimiter(peek())) pos_++;
        std::string token = text_.substr(start, pos_ - start);
        if (std::isdigit(static_cast<unsigned char>(token[0])) ||
            (token.size() > 1 && token[0] == '-' &&
             std::isdigit(static_cast<unsigned char>(token[1]))))
            return cell{TYPE_INTEGER, 0, uint32_t(std::atoi(token.c_str())), 0};
        if (token[0] == '\'') return word(TYPE_LIT_WORD, token.substr(1));
        if (token[0] == ':') return word(TYPE_GET_WORD, token.substr(1));
        if (token[0] == '/' && token.size() > 1) return word(TYPE_REFINEMENT, token.substr(1));
        if (token.back() == ':') return word(TYPE_SET_WORD, token.substr(0, token.size() - 1));
        return word(TYPE_WORD, token);
    }
};

inline cell read_block(const std::string& text) { return block_reader(text).read_all(); }

}  // namespace zef::test_support
