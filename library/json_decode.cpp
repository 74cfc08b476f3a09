// The JSON decoder's grammar in C++: one pass over the text with the open
// arrays and objects kept in a block, so a document nests as deep as memory
// allows and the C++ stack never grows with it.
//
// It reports what the grammar written as PARSE rules reports: `mark` is the
// place after the last value, member name or line feed matched, `last-lf`
// the place after the last line feed, `line-ct` the line feeds matched as
// blanks plus one. Numbers are read as the lexer reads them (an integer
// that does not fit 32 bits becomes a float!); keys that are whole words
// become words as `to word!` makes them; objects become maps through the
// path of `make map!`, so a later duplicate key wins.
//
// Nothing here evaluates code, so no collection runs while it works; the
// values it makes live in `out` and `stack` (both argument cells) from the
// moment they are made. The input's address is read again after every
// allocation.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "library/json_routines.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/names/word.h"
#include "runtime/core/text.h"
#include "runtime/core/text_codecs.h"
#include "runtime/core/text_scan.h"
#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/datatypes/series/map.h"
#include "runtime/eval/stack.h"
#include "runtime/lexer/lexer.h"

namespace zef::library::json {

namespace {

using routine::machine_value;

// Longer number texts go to the lexer, which refuses them as it refuses
// them in source.
constexpr uint32_t SHORT_NUMBER = 64;
constexpr uint32_t MAX_INTEGER_DIGITS = 10;

bool digit_q(uint32_t c) { return c >= '0' && c <= '9'; }
bool hex_q(uint32_t c) { return digit_q(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// The characters that cannot occur in a word.
bool not_word_char_q(uint32_t c) {
    switch (c) {
        case '/': case '\\': case '^': case ',': case '[': case ']': case '(': case ')': case '{':
        case '}': case '"': case '#': case '%': case '$': case '@': case ':': case ';': case '\n':
        case 0xA0: case ' ': case '\t': case '\r': case '<': case '>':
            return true;
        default:
            return false;
    }
}

// Whether the text has the shape of a word: a first character that is no
// digit nor apostrophe, and no character that cannot be in a word.
bool word_shaped_q(cell* s) {
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t n = b->length();
    uint32_t head = uint32_t(series_head(s));
    if (head >= n) return false;
    uint32_t first = string::char_at(b, head);
    if (digit_q(first) || first == '\'') return false;
    for (uint32_t i = head; i < n; i++)
        if (not_word_char_q(string::char_at(b, i))) return false;
    return true;
}

template <uint32_t U>
struct reader {
    cell* input;
    cell* out;
    cell* open;  // the open containers, innermost last
    cell current;  // the block that values go into
    const uint8_t* base = nullptr;
    uint32_t pos = 0, end = 0;
    uint32_t mark = 0, last_lf = 0, line = 1;
    std::string closers;  // one ']' or '}' per open container
    // A key is looked at once a call: documents repeat a few keys. The
    // value is the word, or none when the key stays a string.
    std::unordered_map<std::string, cell> keys;

    void reload() { base = series_buffer_of(input)->data() + series_buffer_of(input)->offset; }
    uint32_t at(uint32_t i) const { return string::get_char(base + i * U, U); }
    bool next_is(uint32_t c) const { return pos < end && at(pos) == c; }

    void blanks() {
        while (pos < end) {
            uint32_t c = at(pos);
            if (c == ' ' || c == '\t' || c == '\r') {
                pos++;
            } else if (c == '\n') {
                pos++;
                line++;
                last_lf = mark = pos;
            } else {
                break;
            }
        }
    }

    void emit(const cell* v) {
        block::append_copy(&current, v);
        reload();
    }

    bool literal(const char* text) {
        uint32_t n = uint32_t(std::strlen(text));
        if (end - pos < n) return false;
        for (uint32_t i = 0; i < n; i++)
            if (at(pos + i) != uint32_t(uint8_t(text[i]))) return false;
        pos += n;
        return true;
    }

    // A string literal at pos (its opening quote) into the cell; false
    // when it does not match.
    bool string_literal(cell* s) {
        uint32_t start = ++pos;
        bool escaped = false;
        for (;;) {
            if (pos >= end) return false;
            uint32_t c = at(pos);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c != '\\') {
                pos++;
                continue;
            }
            if (pos + 1 >= end) return false;
            uint32_t e = at(pos + 1);
            if (e == 'u') {
                if (end - pos < 6) return false;
                for (uint32_t k = 2; k < 6; k++)
                    if (!hex_q(at(pos + k))) return false;
                pos += 6;
            } else if (e == '"' || e == 't' || e == '\\' || e == '/' || e == 'n' || e == 'r' || e == 'b' ||
                       e == 'f') {
                pos += 2;
            } else {
                return false;
            }
            escaped = true;
        }
        uint32_t n = pos - start;
        pos++;
        string::make_at(s, n, U);
        reload();
        memory::series_buffer* b = series_buffer_of(s);
        std::memcpy(b->head_ptr(), base + start * U, size_t(n) * U);
        b->tail = b->offset + n * U;
        if (escaped) unescape_in_place(s);
        return true;
    }

    // A number at pos, read as `load` reads its text; false when none
    // starts here.
    bool number(cell* v) {
        uint32_t start = pos;
        if (next_is('-')) pos++;
        if (next_is('0')) {
            pos++;
        } else if (pos < end && digit_q(at(pos))) {
            while (pos < end && digit_q(at(pos))) pos++;
        } else {
            pos = start;
            return false;
        }
        bool integral = true;
        if (next_is('.') && pos + 1 < end && digit_q(at(pos + 1))) {
            integral = false;
            pos += 2;
            while (pos < end && digit_q(at(pos))) pos++;
        }
        if (pos < end && (at(pos) | 0x20) == 'e') {
            uint32_t q = pos + 1;
            if (q < end && (at(q) == '+' || at(q) == '-')) q++;
            if (q < end && digit_q(at(q))) {
                integral = false;
                pos = q;
                while (pos < end && digit_q(at(pos))) pos++;
            }
        }
        uint32_t n = pos - start;
        char text[SHORT_NUMBER];
        if (n > SHORT_NUMBER) return long_number(v, start, n);
        for (uint32_t i = 0; i < n; i++) text[i] = char(at(start + i));
        if (integral) {
            bool negative = text[0] == '-';
            uint32_t digits = n - (negative ? 1 : 0);
            if (digits <= MAX_INTEGER_DIGITS) {
                int64_t value = 0;
                for (uint32_t i = negative ? 1 : 0; i < n; i++) value = value * 10 + (text[i] - '0');
                if (negative) value = -value;
                if (value >= INT32_MIN && value <= INT32_MAX) {
                    *v = integer_cell(int32_t(value));
                    return true;
                }
            }
        }
        int32_t left = 0;
        *v = cell{TYPE_FLOAT, 0, 0, 0};
        cell_ops::set_double(v, dtoa::parse_float(text, text + n, 0, &left));
        return true;
    }

    bool long_number(cell* v, uint32_t start, uint32_t n) {
        std::string text(n, '0');
        for (uint32_t i = 0; i < n; i++) text[i] = char(at(start + i));
        lexer::scan_options one;
        one.one = true;
        lexer::scan(v, reinterpret_cast<const uint8_t*>(text.data()), n, one);
        reload();
        return true;
    }

    // The key of a member: a word when its text is a whole word.
    void key_of(cell* s) {
        memory::series_buffer* b = series_buffer_of(s);
        std::string text(reinterpret_cast<const char*>(b->head_ptr()), b->used());
        text.push_back(char(b->unit()));
        auto found = keys.find(text);
        if (found != keys.end()) {
            if (type_of(&found->second) == TYPE_WORD) *s = found->second;
            return;
        }
        cell word = NONE_CELL;
        if (word_shaped_q(s)) {
            cell copy = *s;
            int32_t count = -1;
            const char* utf8 = unicode::to_utf8(&copy, count);
            cell scanned = NONE_CELL;
            if (text_scan::scan_one(reinterpret_cast<const uint8_t*>(utf8), uint32_t(count), &scanned)) {
                uint32_t t = type_of(&scanned);
                if (t == TYPE_WORD || t == TYPE_SET_WORD || t == TYPE_LIT_WORD || t == TYPE_GET_WORD) {
                    word = scanned;
                    word.header = TYPE_WORD;
                }
            }
            reload();
        }
        keys.emplace(std::move(text), word);
        if (type_of(&word) == TYPE_WORD) *s = word;
    }

    // A member's name and its colon, the key emitted.
    bool member_name() {
        blanks();
        if (!next_is('"')) return false;
        cell key = NONE_CELL;
        if (!string_literal(&key)) return false;
        blanks();
        if (!next_is(':')) return false;
        pos++;
        mark = pos;
        key_of(&key);
        emit(&key);
        return true;
    }

    void open_container(uint32_t closer) {
        cell fresh = NONE_CELL;
        block::make_at(&fresh, 8);
        emit(&fresh);
        block::append_copy(open, &fresh);
        reload();
        current = fresh;
        closers.push_back(char(closer));
    }

    // Closes the innermost container; an object's block becomes its map.
    void close_container() {
        bool object = closers.back() == '}';
        closers.pop_back();
        cell closed = current;
        block::cut_at(open, uint32_t(closers.size()));
        current = closers.empty() ? *out : *(block::zs_tail(open) - 1);
        if (object) {
            int32_t n = block::zs_length(&closed);
            map::make_at(&closed, &closed, n == 0 ? 2 : n);
            reload();
            *(block::zs_tail(&current) - 1) = closed;
        }
    }

    // One value after its blanks, the containers it opens included; false
    // when none matches.
    bool value() {
        for (;;) {
            blanks();
            if (pos >= end) return false;
            uint32_t c = at(pos);
            if (c == '[' || c == '{') {
                uint32_t closer = c == '[' ? ']' : '}';
                pos++;
                blanks();
                if (next_is(closer)) {
                    pos++;
                    cell empty = NONE_CELL;
                    block::make_at(&empty, 1);
                    if (closer == '}') map::make_at(&empty, &empty, 2);
                    emit(&empty);
                    break;
                }
                open_container(closer);
                if (closer == '}' && !member_name()) return false;
                continue;
            }
            cell v = NONE_CELL;
            if (c == '"') {
                if (!string_literal(&v)) return false;
            } else if (c == 't' || c == 'f' || c == 'n') {
                if (literal("true")) v = TRUE_CELL;
                else if (literal("false")) v = FALSE_CELL;
                else if (!literal("null")) return false;
            } else if (!number(&v)) {
                return false;
            }
            emit(&v);
            break;
        }
        mark = pos;
        blanks();
        return true;
    }

    bool text() {
        if (!value()) return false;
        while (!closers.empty()) {
            if (next_is(',')) {
                pos++;
                if (closers.back() == '}' && !member_name()) return false;
                if (!value()) return false;
            } else if (next_is(uint32_t(uint8_t(closers.back())))) {
                pos++;
                close_container();
                mark = pos;
                blanks();
            } else {
                return false;
            }
        }
        return pos == end;
    }
};

template <uint32_t U>
bool run(cell* input, cell* out, cell* open) {
    reader<U> r;
    r.input = input;
    r.out = out;
    r.open = open;
    r.current = *out;
    r.end = series_buffer_of(input)->length();
    r.pos = r.mark = r.last_lf = std::min(uint32_t(std::max(series_head(input), 0)), r.end);
    r.reload();
    // Emptied on every way out, a raised error included: the containers
    // of a failed call are not kept alive.
    struct emptied {
        cell* open;
        ~emptied() { block::zs_clear(open); }
    } guard{open};
    block::zs_clear(open);
    if (r.text()) return true;
    block::zs_clear(out);
    cell place = *input;
    set_series_head(&place, r.mark);
    block::append_copy(out, &place);
    set_series_head(&place, r.last_lf);
    block::append_copy(out, &place);
    cell line = integer_cell(int32_t(r.line));
    block::append_copy(out, &line);
    return false;
}

}  // namespace

machine_value decode(const machine_value*) {
    cell* input = stack::arg(0);
    cell* out = stack::arg(1);
    cell* open = stack::arg(2);
    bool found;
    switch (series_buffer_of(input)->unit()) {
        case 1: found = run<1>(input, out, open); break;
        case 2: found = run<2>(input, out, open); break;
        default: found = run<4>(input, out, open); break;
    }
    machine_value r;
    r.i = found ? 1 : 0;
    return r;
}

}  // namespace zef::library::json
