// The text helpers of the library whose inner loop runs per character:
// split's cutting. The function keeps its spec and its answer; what runs
// once per character and once per piece is here.
//
// split finds its delimiter as `find` finds it without refinements (a
// char! or a string! with case folded on both sides, a bitset! by its
// bits as they stand) and makes each piece as `copy/part` makes it: the
// series' datatype, unit and buffer flags, and its cell's new-line flag,
// so that a piece is the value the loop in the language made.
//
// Nothing here evaluates code, so no collection runs while it works; the
// pieces live in a pushed cell from the start,
// and the series' address is read again after every allocation.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/routines.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/stack.h"
#include "runtime/unicode/case_map.h"

namespace zef::library {

namespace {

using routine::machine_value;

// What split cuts at. A unit below 100h is tested through `hit`, worked out
// once from the same comparison that is made for wider units.
struct delimiter {
    enum kind_t { CHAR, TEXT, CLASS } kind = CHAR;
    std::vector<uint32_t> folded;  // CHAR: the upper case of the char; TEXT: of each char
    const cell* bitset = nullptr;  // CLASS
    int32_t length = 1;            // units a match spans; a TEXT of none matches nowhere
    bool hit[256] = {};
    int only_byte = -1;  // the one unit below 100h that passes `hit`, when there is just one

    bool first_q(uint32_t c) const {
        if (c < 256) return hit[c];
        if (kind == CLASS) return string::in_bitset_q(c, bitset);
        return case_folding::to_upper(c) == folded[0];
    }

    void prepare(const cell* dlm) {
        switch (type_of(dlm)) {
            case TYPE_CHAR:
                folded.push_back(case_folding::to_upper(char_value(dlm)));
                break;
            case TYPE_BITSET:
                kind = CLASS;
                bitset = dlm;
                break;
            default: {
                kind = TEXT;
                memory::series_buffer* b = series_buffer_of(dlm);
                uint32_t head = uint32_t(std::clamp(series_head(dlm), 0, int32_t(b->length())));
                for (uint32_t i = head; i < b->length(); i++)
                    folded.push_back(case_folding::to_upper(string::char_at(b, i)));
                length = int32_t(folded.size());
                if (length == 0) return;
                break;
            }
        }
        int hits = 0;
        for (uint32_t c = 0; c < 256; c++) {
            hit[c] = kind == CLASS ? string::in_bitset_q(c, bitset)
                                   : case_folding::to_upper(c) == folded[0];
            if (hit[c]) {
                hits++;
                only_byte = int(c);
            }
        }
        if (hits != 1) only_byte = -1;
    }

    // The first match at or after `from` that ends by `total`, else -1.
    template <uint32_t U>
    int32_t find(const uint8_t* base, int32_t from, int32_t total) const {
        int32_t last = total - length;
        for (int32_t i = from; i <= last; i++) {
            if (U == 1 && only_byte >= 0) {
                const void* at = std::memchr(base + i, only_byte, size_t(last - i + 1));
                if (!at) return -1;
                i = int32_t(static_cast<const uint8_t*>(at) - base);
            } else if (!first_q(string::get_char(base + size_t(i) * U, U))) {
                continue;
            }
            if (kind != TEXT || rest_q<U>(base, i)) return i;
        }
        return -1;
    }

    template <uint32_t U>
    bool rest_q(const uint8_t* base, int32_t i) const {
        for (int32_t k = 1; k < length; k++)
            if (case_folding::to_upper(string::get_char(base + size_t(i + k) * U, U)) != folded[size_t(k)])
                return false;
        return true;
    }
};

// The places of the delimiter from `head`, one after the other: a match's
// end is where the next search starts.
template <uint32_t U>
void matches(const cell* series, int32_t head, const delimiter& d, std::vector<int32_t>& found) {
    if (d.length == 0) return;
    int32_t total = series::absolute_length(series);
    const uint8_t* base = series_buffer_of(series)->head_ptr();
    for (int32_t at = head; at < total;) {
        at = d.find<U>(base, at, total);
        if (at < 0) break;
        found.push_back(at);
        at += d.length;
    }
}

// The pieces before each match and the one after the last (an empty
// string! when the series ends there), into a block made to hold them.
template <uint32_t U>
void cut(const cell* series, cell* pieces, const delimiter& d) {
    int32_t total = series::absolute_length(series);
    int32_t head = std::max(series_head(series), 0);
    std::vector<int32_t> found;
    // Room for the pieces of words, up to a bound: a text with few
    // delimiters does not hold memory in proportion to its length.
    found.reserve(size_t(std::min(std::max(total - head, 0) / 4, 1 << 18) + 1));
    matches<U>(series, head, d, found);
    found.push_back(total);
    block::make_at(pieces, int32_t(found.size()));
    uint32_t header = series->header & (TYPE_MASK | FLAG_NEW_LINE);
    uint32_t flags = series_buffer_of(series)->flags & memory::FLAG_UTF16;
    for (int32_t end : found) {
        cell piece;
        if (head >= total) {
            string::make_at(&piece, 0);
        } else {
            uint32_t n = uint32_t(end - head);
            node nd = memory::alloc_series(n ? n : 1, U, 0);
            memory::series_buffer* to = memory::buffer(nd);
            to->flags |= flags;
            std::memcpy(to->head_ptr(), series_buffer_of(series)->head_ptr() + size_t(head) * U, size_t(n) * U);
            to->tail = to->offset + n * U;
            piece = cell{header, 0, nd, 0};
        }
        memory::series_buffer* b = series_buffer_of(pieces);
        *b->cells_tail() = piece;
        b->tail += sizeof(cell);
        head = end + d.length;
    }
}

// cut-series [series dlm]: split's block of pieces.
machine_value cut_series(const machine_value*) {
    cell* series = stack::arg(0);
    delimiter d;
    d.prepare(stack::arg(1));
    cell* pieces = stack::push(&NONE_CELL);
    switch (series_buffer_of(series)->unit()) {
        case 1: cut<1>(series, pieces, d); break;
        case 2: cut<2>(series, pieces, d); break;
        default: cut<4>(series, pieces, d); break;
    }
    *stack::arguments() = *pieces;
    return answer_cell(stack::arguments());
}

const routine_def TEXT_ROUTINES[] = {
    {"cut-series", cut_series},
};

}  // namespace

routine_table text_routines() {
    return {TEXT_ROUTINES, uint32_t(sizeof TEXT_ROUTINES / sizeof TEXT_ROUTINES[0]), false};
}

}  // namespace zef::library
