// Helpers for the text tests: strings made from UTF-8 literals and read
// back as UTF-8 or as code points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/text/string.h"

namespace zef::test_support {

inline cell make_string(const std::string& utf8, uint32_t type = TYPE_STRING) {
    node n = unicode::utf8_to_new_string(reinterpret_cast<const uint8_t*>(utf8.data()),
                                         uint32_t(utf8.size()));
    return cell{type, 0, n, 0};
}

// A binary! of the raw bytes.
inline cell make_binary(const std::string& raw) {
    node n = memory::alloc_bytes(int64_t(raw.size()));
    memory::series_buffer* b = memory::buffer(n);
    std::memcpy(b->head_ptr(), raw.data(), raw.size());
    b->tail = b->offset + uint32_t(raw.size());
    return cell{TYPE_BINARY, 0, n, 0};
}

inline cell make_string_from(const std::vector<uint32_t>& cps) {
    cell s;
    string::make_at(&s, 1);
    for (uint32_t cp : cps) string::append_char(&s, cp);
    return s;
}

// The text from the head, as UTF-8.
inline std::string utf8_of(cell s) {
    int32_t count = -1;
    const char* text = unicode::to_utf8(&s, count);
    return std::string(text, size_t(count));
}

inline std::vector<uint32_t> code_points(cell s) {
    std::vector<uint32_t> out;
    memory::series_buffer* b = series_buffer_of(&s);
    for (uint32_t i = uint32_t(string::clamped_head(&s)); i < b->length(); i++)
        out.push_back(string::char_at(b, i));
    return out;
}

inline uint32_t unit_of(const cell& s) { return series_buffer_of(&s)->unit(); }

}  // namespace zef::test_support
