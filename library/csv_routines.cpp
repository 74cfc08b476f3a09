// The CSV decoder's grammar in C++: one pass over the text that cuts it
// into records of new strings. What a record becomes (a block, a map, a
// column) and the alignment rules stay with load-csv; this is the part
// that runs once per character.
//
// It matches as the grammar written as PARSE rules matches without /case:
// the delimiter and the quote character are compared with case folded
// where the rules compare values, while the runs of plain and quoted text
// stop at their exact characters, as charsets do. A value holding a
// closing quote followed by other than the delimiter or a line end stops
// the reading: its place is answered, for load-csv to report.
//
// Nothing here evaluates code, so no collection runs while it works; the
// records live in `out` (an argument cell) from the moment they are made,
// and the input's address is read again after every allocation.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/csv_routines.h"
#include "library/routines.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/text.h"
#include "runtime/eval/stack.h"
#include "runtime/unicode/case_map.h"

namespace zef::library {

namespace {

using routine::machine_value;

bool same_folded(uint32_t a, uint32_t b) {
    return a == b || case_folding::to_upper(a) == case_folding::to_upper(b);
}

template <uint32_t U>
struct csv_reader {
    cell* input;
    cell* out;
    const uint8_t* base = nullptr;
    uint32_t pos = 0, end = 0;
    std::vector<uint32_t> delimiter;
    uint32_t quote = '"';
    std::vector<cell> record;
    std::vector<uint32_t> pieces;  // start and end of each run of a quoted value

    void reload() { base = series_buffer_of(input)->data() + series_buffer_of(input)->offset; }
    uint32_t at(uint32_t i) const { return string::get_char(base + i * U, U); }

    bool plain_q(uint32_t c) const {
        if (c == '\n' || c == '\r') return false;
        for (uint32_t d : delimiter)
            if (c == d) return false;
        return true;
    }
    // The length of the delimiter when it is at i, else 0 (an empty
    // delimiter matches nowhere: it would never move on).
    uint32_t delimiter_at(uint32_t i) const {
        uint32_t n = uint32_t(delimiter.size());
        if (n == 0 || end - i < n) return 0;
        for (uint32_t k = 0; k < n; k++)
            if (!same_folded(at(i + k), delimiter[k])) return 0;
        return n;
    }
    uint32_t line_end_at(uint32_t i) const {
        if (i >= end) return 0;
        uint32_t c = at(i);
        if (c == '\r') return i + 1 < end && at(i + 1) == '\n' ? 2 : 1;
        return c == '\n' ? 1 : 0;
    }

    // A new string of the runs [pieces[2k], pieces[2k+1]) of the input.
    void store() {
        uint32_t n = 0;
        for (size_t k = 0; k < pieces.size(); k += 2) n += pieces[k + 1] - pieces[k];
        cell s = NONE_CELL;
        string::make_at(&s, n, U);
        reload();
        memory::series_buffer* b = series_buffer_of(&s);
        uint8_t* w = b->head_ptr();
        for (size_t k = 0; k < pieces.size(); k += 2) {
            size_t bytes = size_t(pieces[k + 1] - pieces[k]) * U;
            std::memcpy(w, base + pieces[k] * U, bytes);
            w += bytes;
        }
        b->tail = b->offset + n * U;
        record.push_back(s);
    }

    // A quoted value at pos: 1 when read, 0 when none is complete here (the
    // text is then read as plain), -1 when its closing quote is followed by
    // other text.
    int quoted() {
        if (pos >= end || !same_folded(at(pos), quote)) return 0;
        uint32_t i = pos + 1;
        pieces.clear();
        for (;;) {
            uint32_t start = i;
            while (i < end && at(i) != quote) i++;
            if (i > start) pieces.insert(pieces.end(), {start, i});
            if (i >= end) return 0;
            // A doubled quote stands for one.
            if (i + 1 < end && same_folded(at(i + 1), quote)) {
                pieces.insert(pieces.end(), {i, i + 1});
                i += 2;
                continue;
            }
            break;
        }
        i++;
        if (i < end && !delimiter_at(i) && !line_end_at(i)) {
            pos = i;
            return -1;
        }
        pos = i;
        store();
        return 1;
    }

    // One value at pos; false at a malformed quoted value.
    bool value() {
        int q = quoted();
        if (q < 0) return false;
        if (q > 0) return true;
        uint32_t start = pos;
        while (pos < end && plain_q(at(pos))) pos++;
        pieces.assign({start, pos});
        store();
        return true;
    }

    // One record's values into `record`; false at a malformed quoted value.
    bool read_record() {
        record.clear();
        if (!value()) return false;
        while (uint32_t n = delimiter_at(pos)) {
            pos += n;
            if (!value()) return false;
        }
        return true;
    }

    void emit_record() {
        cell b = NONE_CELL;
        block::make_at(&b, int32_t(record.size()));
        for (const cell& v : record) block::append_copy(&b, &v);
        block::append_copy(out, &b);
        reload();
    }

    // Reads the records into `out` (after a header record, or none when no
    // header could be read or nothing follows it); answers false at a
    // malformed quoted value, with pos at its closing quote's end.
    bool run(bool header) {
        if (header) {
            bool read = read_record();
            uint32_t n = read ? line_end_at(pos) : 0;
            if (n == 0 || pos + n >= end) {
                block::append_copy(out, none_value);
                return true;
            }
            pos += n;
            emit_record();
        }
        while (pos < end) {
            if (!read_record()) return false;
            uint32_t n = line_end_at(pos);
            if (n == 0 && pos < end) break;
            pos += n;
            emit_record();
        }
        return true;
    }
};

// read-records [data delimiter quote header out]: the data's records into
// `out`; answers none, or the data at the end of a malformed quoted value.
machine_value read_records(const machine_value*) {
    cell* data = stack::arg(0);
    cell* delimiter = stack::arg(1);
    cell* quote = stack::arg(2);
    bool header = type_of(stack::arg(3)) == TYPE_LOGIC && logic_value(stack::arg(3));
    cell* out = stack::arg(4);
    memory::series_buffer* b = series_buffer_of(data);
    uint32_t total = b->length();
    uint32_t head = std::min(uint32_t(std::max(series_head(data), 0)), total);
    auto go = [&](auto& r) {
        r.input = data;
        r.out = out;
        r.end = total;
        r.pos = head;
        r.quote = char_value(quote);
        if (type_of(delimiter) == TYPE_CHAR) {
            r.delimiter.push_back(char_value(delimiter));
        } else {
            memory::series_buffer* d = series_buffer_of(delimiter);
            for (uint32_t i = uint32_t(std::max(series_head(delimiter), 0)); i < d->length(); i++)
                r.delimiter.push_back(string::char_at(d, i));
        }
        r.reload();
        bool done = r.run(header);
        if (done) {
            *stack::arguments() = NONE_CELL;
        } else {
            set_series_head(data, r.pos);
        }
    };
    switch (b->unit()) {
        case 1: { csv_reader<1> r; go(r); break; }
        case 2: { csv_reader<2> r; go(r); break; }
        default: { csv_reader<4> r; go(r); break; }
    }
    machine_value r;
    r.c = stack::arguments();
    return r;
}

bool truthy_q(const cell* c) {
    return !(type_of(c) == TYPE_NONE || (type_of(c) == TYPE_LOGIC && !logic_value(c)));
}

// finish-records [records ignore-empty strict]: load-csv's finishing of
// each record, in order: the last value dropped when empty and so asked,
// the first length other than none kept as the longest, a record of
// another length refused when strict, a longer record raising the
// longest. Answers the longest length, or none at the first refused.
machine_value finish_records(const machine_value*) {
    cell* records = stack::arg(0);
    bool ignore_empty = truthy_q(stack::arg(1));
    bool strict = truthy_q(stack::arg(2));
    int32_t longest = 0;
    uint32_t total = series_buffer_of(records)->length();
    for (uint32_t i = uint32_t(std::max(series_head(records), 0)); i < total; i++) {
        cell* record = block::zs_abs_at(records, i);
        int32_t length = std::max(block::zs_length(record), 0);
        if (ignore_empty && length > 0) {
            const cell* last = block::zs_tail(record) - 1;
            if (string::family_q(type_of(last)) && string::zs_length(last) <= 0) {
                block::cut_at(record, series_buffer_of(record)->length() - 1);
                length--;
            }
        }
        if (longest == 0) longest = length;
        if (strict && longest != length) {
            *stack::arguments() = NONE_CELL;
            return answer_cell(stack::arguments());
        }
        longest = std::max(longest, length);
    }
    *stack::arguments() = integer_cell(longest);
    return answer_cell(stack::arguments());
}

const routine_def CSV_ROUTINES[] = {
    {"read-records", read_records},
    {"finish-records", finish_records},
    {"write-line", csv::write_line},
    {"write-blocks", csv::write_blocks},
};

}  // namespace

routine_table csv_routines() {
    return {CSV_ROUTINES, uint32_t(sizeof CSV_ROUTINES / sizeof CSV_ROUTINES[0]), false};
}

}  // namespace zef::library
