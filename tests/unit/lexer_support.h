// Helpers for the lexer tests: scanning UTF-8 text and describing the
// values it gave in a compact form that tables of cases can compare.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/money.h"
#include "runtime/lexer/lexer.h"
#include "runtime/lexer/lexer_values.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

namespace zef::test_support {

inline void ensure_lexer() { ensure_runtime(); }

// Seventeen significant digits tell any two doubles apart, so 0.1 is written 0.10000000000000001
// and expected texts must spell it so. The longest such number takes 24 characters, well within
// the buffer.
inline std::string number_text(double d) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    return buffer;
}

// Declared ahead because describe and describe_cells call each other for nested values.
inline std::string describe(const cell& v);

inline std::string describe_cells(const cell& series) {
    std::string out;
    memory::series_buffer* b = series_buffer_of(&series);
    // Starts at the head of the series and not at the start of its buffer, so a value positioned
    // further in shows only what follows. An empty series gives an empty string.
    for (uint32_t i = uint32_t(series_head(&series)); i < b->length(); i++) {
        if (!out.empty()) out += ' ';
        out += describe(b->cells()[i]);
    }
    return out;
}

inline std::string describe(const cell& v) {
    cell c = v;
    switch (type_of(&c)) {
        case TYPE_BLOCK: return "[" + describe_cells(c) + "]";
        case TYPE_PAREN: return "(" + describe_cells(c) + ")";
        case TYPE_PATH: return "path(" + describe_cells(c) + ")";
        case TYPE_LIT_PATH: return "lit-path(" + describe_cells(c) + ")";
        case TYPE_SET_PATH: return "set-path(" + describe_cells(c) + ")";
        case TYPE_GET_PATH: return "get-path(" + describe_cells(c) + ")";
        case TYPE_MAP: return "map[" + describe_cells(c) + "]";
        case TYPE_WORD: return std::string("word:") + symbol::c_text(word_symbol(&c));
        case TYPE_SET_WORD: return std::string("set-word:") + symbol::c_text(word_symbol(&c));
        case TYPE_GET_WORD: return std::string("get-word:") + symbol::c_text(word_symbol(&c));
        case TYPE_LIT_WORD: return std::string("lit-word:") + symbol::c_text(word_symbol(&c));
        case TYPE_REFINEMENT: return std::string("refinement:") + symbol::c_text(word_symbol(&c));
        case TYPE_ISSUE: return std::string("issue:") + symbol::c_text(word_symbol(&c));
        case TYPE_INTEGER: return "int:" + std::to_string(integer_value(&c));
        case TYPE_FLOAT: return "float:" + number_text(cell_ops::get_double(&c));
        case TYPE_PERCENT: return "percent:" + number_text(cell_ops::get_double(&c));
        case TYPE_TIME: return "time:" + number_text(cell_ops::get_double(&c));
        case TYPE_CHAR: return "char:" + std::to_string(char_value(&c));
        case TYPE_PAIR:
            return "pair:" + std::to_string(pair_x(&c)) + "x" + std::to_string(pair_y(&c));
        case TYPE_POINT2D: case TYPE_POINT3D: {
            // The coordinates are floats widened to double for printing, so 0.1 appears as
            // 0.10000000149011612. The third is shown only for a point3D.
            float f[3] = {point_coord(&c, 0), point_coord(&c, 1), point_coord(&c, 2)};
            std::string out = type_of(&c) == TYPE_POINT2D ? "point2D:" : "point3D:";
            out += number_text(f[0]) + "," + number_text(f[1]);
            if (type_of(&c) == TYPE_POINT3D) out += "," + number_text(f[2]);
            return out;
        }
        case TYPE_TUPLE: {
            const uint8_t* bytes = tuple_bytes(&c);
            uint32_t n = tuple_length(&c);
            std::string out = "tuple:";
            for (uint32_t i = 0; i < n; i++) out += (i ? "." : "") + std::to_string(bytes[i]);
            return out;
        }
        case TYPE_DATE: {
            // The date is one packed integer: the year from bit 17 up, the month in bits 12 to 15
            // and the day in bits 7 to 11. It is signed so that the shift keeps a negative year.
            // For example 265302656, which is 2024 << 17 | 3 << 12 | 5 << 7, gives date:2024-3-5.
            int32_t packed = int32_t(date_bits(&c));
            std::ostringstream o;
            o << "date:" << (packed >> 17) << "-" << ((packed >> 12) & 15) << "-"
              << ((packed >> 7) & 31);
            // Bit 16 tells whether the date has a time. The time is the cell's double, and the low
            // seven bits follow the z as the raw zone number, not as hours.
            if (packed & (1 << 16))
                o << "/" << number_text(cell_ops::get_double(&c)) << "z" << (packed & 0x7F);
            return o.str();
        }
        case TYPE_MONEY: {
            const uint8_t* bytes = money::payload(&c);
            std::string digits;
            // The amount is 22 decimal digits, two to a byte with the high half first, starting at
            // bytes[1]. The point goes in after the seventeenth, which leaves five decimals.
            for (int i = 0; i < 22; i++) {
                digits += char('0' + ((bytes[1 + i / 2] >> (i % 2 ? 0 : 4)) & 15));
                if (i == 16) digits += '.';
            }
            // Drops leading zeros but keeps one before the point. For 0.5 the first character that
            // is not 0 is the point at index 17, so the text starts at 16 and reads 0.50000; 12.5
            // reads 12.50000.
            size_t first = digits.find_first_not_of('0');
            if (first == std::string::npos || digits[first] == '.') first = digits.find('.') - 1;
            std::string out = "money:";
            // The sign is a bit of the header and not part of the digits. A nonzero first byte is
            // shown as a number between # and $.
            if (c.header & money::SIGN_BIT) out += "-";
            if (bytes[0]) out += "#" + std::to_string(bytes[0]) + "$";
            return out + digits.substr(first);
        }
        case TYPE_STRING: return "\"" + utf8_of(c) + "\"";
        case TYPE_FILE: return "file:" + utf8_of(c);
        case TYPE_URL: return "url:" + utf8_of(c);
        case TYPE_EMAIL: return "email:" + utf8_of(c);
        case TYPE_TAG: return "tag:" + utf8_of(c);
        case TYPE_REF: return "ref:" + utf8_of(c);
        case TYPE_BINARY: {
            memory::series_buffer* b = series_buffer_of(&c);
            std::string out = "#{";
            char hex[3];
            // Shows the buffer from its first byte to its used size, whatever the head of the
            // value is.
            for (uint32_t i = 0; i < b->used(); i++) {
                std::snprintf(hex, sizeof hex, "%02X", b->head_ptr()[i]);
                out += hex;
            }
            return out + "}";
        }
        case TYPE_LOGIC: return logic_value(&c) ? "true" : "false";
        case TYPE_NONE: return "none";
        case TYPE_UNSET: return "unset";
        case TYPE_DATATYPE: return "datatype:" + std::to_string(datatype_id(&c));
        default: return "type" + std::to_string(type_of(&c));
    }
}

struct scan_result {
    cell value;
    int32_t type;
    size_t consumed;
};

inline scan_result scan_text(const std::string& text, bool one = false, bool load = true,
                             bool build = true, const cell* callback = nullptr) {
    // The scanner writes value and consumed straight into r through pointers, while type is its
    // return value. The length is passed along with the text, so a zero byte inside it does not
    // end the scan.
    scan_result r{UNSET_CELL, 0, 0};
    r.type = lexer::scan(&r.value, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                         {.one = one, .load = load, .build = build, .consumed = &r.consumed,
                          .callback = callback});
    return r;
}

// The first value of a text.
inline cell first_of(const std::string& text) {
    // By default a scan answers a block even for a single value, so the first cell has to be taken
    // out of it. The length is not checked: the text must hold at least one value.
    cell all = scan_text(text).value;
    return *series_buffer_of(&all)->cells();
}

// The values of a text, without the outer brackets of the block.
inline std::string loaded(const std::string& text) {
    cell v = scan_text(text).value;
    return describe_cells(v);
}

// The arguments are kept as described text, so a table of cases can compare them with plain
// strings.
struct raised {
    err id;
    std::string args[3];
};

// The syntax error a text raises, with its arguments described.
inline raised error_of(const std::string& text) {
    // The id set here is what the caller gets if nothing is raised, along with the recorded
    // failure.
    raised r{err::throw_break, {}};
    try {
        scan_text(text);
    } catch (const unwind& u) {
        EXPECT_EQ(u.code, THROW_ERROR);
        r.id = last_error.id;
        // Described at once, because last_error is a global that the next error overwrites.
        for (int i = 0; i < 3; i++) r.args[i] = describe(last_error.args[i]);
        // The raise skipped the scanner's own clean-up of the value stack, so the top goes back to
        // the arguments base before the next text is scanned.
        stack::st.top = stack::st.arguments;
        return r;
    }
    ADD_FAILURE() << "no error for: " << text;
    return r;
}

}  // namespace zef::test_support
