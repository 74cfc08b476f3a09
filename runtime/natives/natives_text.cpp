/*
 * Turns a cell into flat bytes in one of two ways: platform_text copies the text into a string the
 * caller owns, while input_bytes hands back a pointer with a separate length.
 */
#include "runtime/natives/natives_text.h"

#include "runtime/core/names/symbol.h"
#include "runtime/core/text_codecs.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/text/string.h"

namespace zef::natives {

bool platform_text(cell* value, std::string& out) {
    if (string::family_q(type_of(value))) {
        int32_t count = -1;
        const char* text = unicode::to_utf8(value, count);
        out.assign(text, size_t(count));
    } else {
        out = symbol::c_text(word_symbol(value));
    }
    // out is filled even when the answer is false; the sized assign keeps a NUL for this search to
    // find.
    return out.find('\0') == std::string::npos;
}

const uint8_t* input_bytes(cell* value, size_t& length) {
    if (type_of(value) == TYPE_BINARY) {
        length = size_t(binary::zs_length(value));
        return binary::zs_head(value);
    }
    int32_t count = -1;
    const char* text = unicode::to_utf8(value, count);
    length = size_t(count);
    return reinterpret_cast<const uint8_t*>(text);
}

}  // namespace zef::natives
