// The CSV encoder's lines in C++: the values of a record formed, quoted
// where they need it and joined by the delimiter, one line each. Which
// records make the lines (columns, maps, runs of a flat block) stays with
// to-csv; this is the part that runs once per character.
//
// A value is formed as `form` forms it (a string! is its own text from its
// head); its quote characters are doubled, and it is quoted when it holds
// one of them or a character of the quotable set, as escape-value does.
// The delimiter goes between the values from the record's head, also when
// the head is not its series' first cell: one before the first value would
// read back as one more field. An empty line is two quote characters, so
// that it reads back as a record.
//
// The text grows in a buffer of its own and becomes a string! once, of
// the unit that appending its characters one by one would have given.
// Nothing here evaluates code, so no collection runs while it works; the
// one scratch string that values are formed into lives on the argument
// stack, and each record's cells are fetched again after every forming.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/csv_routines.h"
#include "library/routines.h"
#include "runtime/base/value.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/stack.h"

namespace zef::library::csv {

namespace {

using routine::machine_value;

// Characters in units of 1, 2 or 4 bytes, widened as a string! widens
// when characters are appended to it: unit 1 holds 0-7Fh only.
struct text_buffer {
    std::vector<uint8_t> bytes;
    uint32_t unit = 1;

    static uint32_t unit_for(uint32_t c) { return c < 0x80 ? 1 : c <= 0xFFFF ? 2 : 4; }

    void widen(uint32_t to) {
        std::vector<uint8_t> wider(bytes.size() / unit * to);
        for (size_t i = 0, n = bytes.size() / unit; i < n; i++)
            string::put_char(wider.data() + i * to, to, string::get_char(bytes.data() + i * unit, unit));
        bytes.swap(wider);
        unit = to;
    }

    void put(uint32_t c) {
        if (unit == 1 && c < 0x80) {
            bytes.push_back(uint8_t(c));
            return;
        }
        if (unit_for(c) > unit) widen(unit_for(c));
        size_t at = bytes.size();
        bytes.resize(at + unit);
        string::put_char(bytes.data() + at, unit, c);
    }

    size_t length() const { return bytes.size() / unit; }

    // A new string! of the characters in the cell.
    void make_string(cell* target) const {
        uint32_t n = uint32_t(length());
        string::make_at(target, n, unit);
        memory::series_buffer* b = series_buffer_of(target);
        std::memcpy(b->head_ptr(), bytes.data(), bytes.size());
        b->tail = b->offset + uint32_t(bytes.size());
    }
};

struct line_writer {
    text_buffer out;
    uint32_t quote;
    const cell* quotable;
    std::vector<uint32_t> delimiter;
    cell* scratch;          // an argument-stack cell, for values that are not strings
    bool special[256] = {};  // the quote character and the quotable set, below 100h

    void prepare(const cell* delimiter_value, const cell* quote_value, const cell* set) {
        quote = char_value(quote_value);
        quotable = set;
        if (type_of(delimiter_value) == TYPE_CHAR) {
            delimiter.push_back(char_value(delimiter_value));
        } else {
            memory::series_buffer* d = series_buffer_of(delimiter_value);
            for (uint32_t i = uint32_t(std::max(series_head(delimiter_value), 0)); i < d->length(); i++)
                delimiter.push_back(string::char_at(d, i));
        }
        for (uint32_t c = 0; c < 256; c++) special[c] = c == quote || string::in_bitset_q(c, quotable);
    }

    bool special_q(uint32_t c) const {
        return c < 256 ? special[c] : c == quote || string::in_bitset_q(c, quotable);
    }

    // The characters [from, to) of the buffer as one field.
    template <uint32_t U>
    void field(const uint8_t* base, uint32_t from, uint32_t to) {
        bool quoted = false;
        for (uint32_t i = from; i < to && !quoted; i++) quoted = special_q(string::get_char(base + i * U, U));
        if (!quoted && U == 1 && out.unit == 1) {
            // ASCII only: a unit-1 text that holds 80h or above widens.
            uint32_t i = from;
            while (i < to && base[i] < 0x80) i++;
            if (i == to) {
                out.bytes.insert(out.bytes.end(), base + from, base + to);
                return;
            }
        }
        if (quoted) out.put(quote);
        for (uint32_t i = from; i < to; i++) {
            uint32_t c = string::get_char(base + i * U, U);
            out.put(c);
            if (quoted && c == quote) out.put(quote);
        }
        if (quoted) out.put(quote);
    }

    // The text of a string-family value from its head as one field.
    void text_field(const cell* s) {
        memory::series_buffer* b = series_buffer_of(s);
        uint32_t total = b->length();
        uint32_t from = std::min(uint32_t(std::max(series_head(s), 0)), total);
        switch (b->unit()) {
            case 1: field<1>(b->head_ptr(), from, total); break;
            case 2: field<2>(b->head_ptr(), from, total); break;
            default: field<4>(b->head_ptr(), from, total); break;
        }
    }

    void value(const cell* v) {
        if (type_of(v) == TYPE_STRING) {
            text_field(v);
            return;
        }
        cell formed = *v;
        string::reset(scratch);
        actions::dispatch_form(&formed, scratch, nullptr, NO_PART_LIMIT);
        text_field(scratch);
    }

    // One line of the record's values from its head to its tail.
    void line(const cell* record) {
        size_t start = out.length();
        node n = series_node(record);
        uint32_t total = memory::buffer(n)->length();
        uint32_t head = uint32_t(std::max(series_head(record), 0));
        for (uint32_t i = head; i < total; i++) {
            if (i > head)
                for (uint32_t c : delimiter) out.put(c);
            cell v = memory::buffer(n)->cells()[i];  // forming may move buffers
            value(&v);
        }
        if (out.length() == start) {
            out.put(quote);
            out.put(quote);
        }
        out.put('\n');
    }
};

// Cells from the head to the tail, none for a head past the tail.
uint32_t cells_from_head(const cell* b) { return uint32_t(std::max(block::zs_length(b), 0)); }

}  // namespace

// write-line [data delimiter quote quotable]: a new string of one line.
machine_value write_line(const machine_value*) {
    line_writer w;
    w.prepare(stack::arg(1), stack::arg(2), stack::arg(3));
    w.scratch = string::push_new(16);
    w.line(stack::arg(0));
    w.out.make_string(stack::arguments());
    return answer_cell(stack::arguments());
}

// write-blocks [data delimiter quote quotable]: a new string of a line for
// each block of the data, all as long as the first; false when one is
// not, none when a value of the data is not a block! (the language's own
// loop then says what is wrong).
machine_value write_blocks(const machine_value*) {
    cell* data = stack::arg(0);
    uint32_t total = series_buffer_of(data)->length();
    uint32_t head = uint32_t(std::max(series_head(data), 0));
    // Without a first record the language's loop says what is wrong.
    if (head >= total) {
        *stack::arguments() = NONE_CELL;
        return answer_cell(stack::arguments());
    }
    bool aligned = true;
    for (uint32_t i = head; i < total; i++) {
        const cell* record = block::zs_abs_at(data, i);
        if (type_of(record) != TYPE_BLOCK) {
            *stack::arguments() = NONE_CELL;
            return answer_cell(stack::arguments());
        }
        if (cells_from_head(record) != cells_from_head(block::zs_abs_at(data, head))) aligned = false;
    }
    if (!aligned) {
        *stack::arguments() = FALSE_CELL;
        return answer_cell(stack::arguments());
    }
    line_writer w;
    w.prepare(stack::arg(1), stack::arg(2), stack::arg(3));
    w.scratch = string::push_new(16);
    for (uint32_t i = head; i < total; i++) {
        cell record = *block::zs_abs_at(data, i);
        w.line(&record);
    }
    w.out.make_string(stack::arguments());
    return answer_cell(stack::arguments());
}

}  // namespace zef::library::csv
