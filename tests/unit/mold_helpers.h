// Text of a value as form and mold give it, for tests that check printed
// forms without the interpreter.
#pragma once

#include <string>

#include "runtime/base/actions.h"
#include "runtime/base/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/actions.h"

namespace zef::test_support {

inline std::string text_of(const cell* s) {
    memory::series_buffer* b = series_buffer_of(s);
    std::string out;
    for (uint32_t i = uint32_t(series_head(s)); i < b->length(); i++) {
        uint32_t cp = string::char_at(b, i);
        if (cp < 0x80) {
            out += char(cp);
        } else {
            out += '?';
        }
    }
    return out;
}

inline std::string formed(cell value) {
    cell buffer;
    string::make_at(&buffer, 16);
    actions::dispatch_form(&value, &buffer, nullptr, NO_PART_LIMIT);
    return text_of(&buffer);
}

inline std::string molded(cell value, bool all = false, bool only = false) {
    cell buffer;
    string::make_at(&buffer, 16);
    actions::dispatch_mold(&value, &buffer, only, all, false, nullptr, NO_PART_LIMIT, 0);
    return text_of(&buffer);
}

}  // namespace zef::test_support
