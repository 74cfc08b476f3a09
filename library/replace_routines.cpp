// replace/all in one pass. The function's loop changes each match with
// change/part, which moves everything after the match: a series of n
// units with m matches cost n * m. Here the matches are found first, each
// search starting where the previous match ends, as the loop's find
// starts after what it inserted; then every kept run moves once, to where
// it ends up, and the value's units are written at each match.
//
// The routine takes only what gives the loop's result and the loop's
// reports: a text, a binary!, a block! or a paren! that no owner watches
// (an owner hears a change per match, which one pass cannot send); a
// pattern and a value on buffers other than the series'; a value whose
// contribution is the same at every match, so not a block, an object or
// another value whose formed text or cells may hold the series. Anything
// else answers false, and the loop does the work.
//
// It takes its argument cells. Nothing here evaluates code, so no
// collection runs while it works; a formed value lives in a pushed cell,
// and the series' address is read again after every allocation.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "library/routines.h"
#include "runtime/base/fire.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/stack.h"
#include "runtime/os/huge_pages.h"

namespace zef::library {

namespace {

using routine::machine_value;

// The units of a text pattern as find compares them: folded to upper case
// on both sides when a text is searched without /case, as they stand in a
// binary! or with /case. A unit below 100h is tested through `hit`.
struct text_pattern {
    std::vector<uint32_t> keys;
    bool fold = false;
    bool hit[256] = {};

    uint32_t key(uint32_t c) const { return fold ? string::fold_char(c) : c; }

    void prepare(const cell* pattern, bool folded) {
        fold = folded;
        memory::series_buffer* b = series_buffer_of(pattern);
        uint32_t head = uint32_t(std::clamp(series_head(pattern), 0, int32_t(b->length())));
        for (uint32_t i = head; i < b->length(); i++) keys.push_back(key(string::char_at(b, i)));
        if (keys.empty()) return;
        for (uint32_t c = 0; c < 256; c++) hit[c] = key(c) == keys[0];
    }

    template <uint32_t U>
    bool at_q(const uint8_t* base, int32_t i) const {
        uint32_t c = string::get_char(base + size_t(i) * U, U);
        if (c < 256 ? !hit[c] : key(c) != keys[0]) return false;
        for (size_t k = 1; k < keys.size(); k++)
            if (key(string::get_char(base + (size_t(i) + k) * U, U)) != keys[k]) return false;
        return true;
    }

    // The matches from `head`, each search starting at the end of the last.
    template <uint32_t U>
    void matches(const cell* series, int32_t head, std::vector<int32_t>& found) const {
        int32_t length = int32_t(keys.size());
        if (length == 0) return;
        const uint8_t* base = series_buffer_of(series)->head_ptr();
        int32_t last = series::absolute_length(series) - length;
        int32_t i = head;
        if constexpr (U == 1) i = candidates(base, i, last, found);
        for (; i <= last; i++) {
            if (at_q<U>(base, i)) {
                found.push_back(i);
                i += length - 1;
            }
        }
    }

    // The matches of a byte text whose first unit is one or two bytes (a
    // letter and its other case), sixteen bytes tested at a time; answers
    // where the scan of the rest must go on.
    int32_t candidates(const uint8_t* base, int32_t i, int32_t last,
                       std::vector<int32_t>& found) const {
#if defined(__SSE2__)
        int firsts[2], count = 0;
        for (int c = 0; c < 256; c++)
            if (hit[c]) {
                if (count == 2) return i;
                firsts[count++] = c;
            }
        if (count == 0) return last + 1;
        __m128i one = _mm_set1_epi8(char(firsts[0]));
        __m128i other = _mm_set1_epi8(char(firsts[count - 1]));
        int32_t length = int32_t(keys.size());
        while (last - i >= 15) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
            uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, one), _mm_cmpeq_epi8(v, other))));
            int32_t next = i + 16;
            while (mask) {
                int32_t at = i + __builtin_ctz(mask);
                mask &= mask - 1;
                if (length > 1 && !at_q<1>(base, at)) continue;
                found.push_back(at);
                int32_t end = at + length;
                if (end >= next) {
                    next = end;
                    break;
                }
                mask &= ~0u << (end - i);
            }
            i = next;
        }
#else
        (void)base, (void)last, (void)found;
#endif
        return i;
    }
};

bool same_buffer_q(const cell* series, const cell* value) {
    return type_in_q(value, SERIES_TYPES) && series_node(value) == series_node(series);
}

// Whether the value gives a text the same units at every change: a
// value that can hold other values (a block, an object, a map, an error, a
// port) may hold the series, whose text changes between two matches, and a
// series on the series' own buffer changes with it.
bool steady_q(const cell* series, const cell* value) {
    switch (type_of(value)) {
        case TYPE_OBJECT:
        case TYPE_MAP:
        case TYPE_ERROR:
        case TYPE_PORT:
        case TYPE_EVENT:
        case TYPE_UNSET:
            return false;
        default:
            return !block::block_type_q(type_of(value)) && !same_buffer_q(series, value);
    }
}

// memmove for the runs between two matches, most of which are a word or
// two: a call costs more than the bytes it moves. Every byte is read
// before any is written, so the runs may overlap.
inline void move_bytes(uint8_t* to, const uint8_t* from, size_t n) {
    auto load = [](const uint8_t* p, auto word) {
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    auto store = [](uint8_t* p, auto word) { std::memcpy(p, &word, sizeof word); };
    if (n > 16) {
        std::memmove(to, from, n);
    } else if (n >= 8) {
        uint64_t a = load(from, uint64_t{}), b = load(from + n - 8, uint64_t{});
        store(to, a);
        store(to + n - 8, b);
    } else if (n >= 4) {
        uint32_t a = load(from, uint32_t{}), b = load(from + n - 4, uint32_t{});
        store(to, a);
        store(to + n - 4, b);
    } else if (n > 0) {
        uint8_t a = from[0], b = from[n / 2], c = from[n - 1];
        to[0] = a;
        to[n / 2] = b;
        to[n - 1] = c;
    }
}

// Writes the buffer's units again from the first match on, in place, for
// a value no longer than the span: each match of `span` units becomes the
// `with` units and the runs between the matches move towards the head,
// each once; a value as long as the span moves nothing. `total` is the
// length before.
template <uint32_t unit>
void splice_in_place(memory::series_buffer* b, const std::vector<int32_t>& at, int32_t span,
                     const std::vector<uint8_t>& with, int32_t total) {
    uint8_t* base = b->head_ptr();
    int64_t n = int64_t(with.size() / unit);
    auto put = [&](int64_t to) { move_bytes(base + to * unit, with.data(), with.size()); };
    if (n == span) {
        for (int32_t a : at) put(a);
        return;
    }
    int64_t w = at[0];
    for (size_t k = 0; k < at.size(); k++) {
        put(w);
        w += n;
        int64_t from = at[k] + span;
        int64_t end = k + 1 < at.size() ? at[k + 1] : total;
        move_bytes(base + w * unit, base + from * unit, size_t(end - from) * unit);
        w += end - from;
    }
    b->tail = b->offset + uint32_t(w * unit);
}

// Room a new buffer keeps past the result for the last step's overrun.
constexpr uint32_t STEP = 16;

// Writes the result of a value longer than the span into a new buffer,
// front to back: the units before the first match, then at each match
// the value and the run after it. Runs and the value go in 16-byte steps,
// which may write up to 15 bytes past their end (the next write, or the
// room kept past the result, takes them) and read past it where the old
// buffer or the value's copy has that room.
template <uint32_t unit>
void splice_into(uint8_t* to, const uint8_t* from, const uint8_t* from_end,
                 const std::vector<int32_t>& at, int32_t span, const std::vector<uint8_t>& with,
                 size_t with_bytes, int32_t total) {
    auto steps = [](uint8_t* t, const uint8_t* f, size_t bytes) {
        for (size_t i = 0; i < bytes; i += STEP) {
            uint8_t chunk[STEP];
            std::memcpy(chunk, f + i, STEP);
            std::memcpy(t + i, chunk, STEP);
        }
    };
    std::memcpy(to, from, size_t(at[0]) * unit);
    uint8_t* w = to + size_t(at[0]) * unit;
    for (size_t k = 0; k < at.size(); k++) {
        steps(w, with.data(), with_bytes);
        w += with_bytes;
        const uint8_t* run = from + (size_t(at[k]) + size_t(span)) * unit;
        size_t bytes = (size_t(k + 1 < at.size() ? at[k + 1] : total) - size_t(at[k]) - size_t(span)) * unit;
        if (run + bytes + STEP > from_end) std::memcpy(w, run, bytes);
        else steps(w, run, bytes);
        w += bytes;
    }
}

// The series' units from the first match on, each match of `span` units
// changed into the `with` units (of the series' width, which it already
// has). A longer result goes to a new buffer of its size, which the
// series' node takes, read from the old one as it stands.
template <uint32_t unit>
void rewrite(cell* series, const std::vector<int32_t>& at, int32_t span,
             std::vector<uint8_t>& with, int32_t total) {
    memory::series_buffer* b = series_buffer_of(series);
    int64_t n = int64_t(with.size() / unit);
    if (n <= span) {
        splice_in_place<unit>(b, at, span, with, total);
        return;
    }
    uint64_t bytes = uint64_t(total + int64_t(at.size()) * (n - span)) * unit;
    if (bytes + STEP > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    size_t with_bytes = with.size();
    with.resize((with_bytes + STEP - 1) / STEP * STEP + STEP);
    const uint8_t* from = b->head_ptr();
    const uint8_t* from_end = b->end_ptr();
    memory::series_buffer* nb = memory::expand(b, int64_t(bytes + STEP));
    // Written from end to end at once, as a decoder's destination is.
    if (bytes >= platform::HUGE_PAGE_WORTH) platform::advise_huge_pages(nb->head_ptr(), size_t(bytes));
    splice_into<unit>(nb->head_ptr(), from, from_end, at, span, with, with_bytes, total);
    nb->tail = nb->offset + uint32_t(bytes);
}

// The units a value adds to a text at each change, as change writes them
// (a char! its character, a text its characters from its head, a tag! its
// text between "<" and ">", anything else its formed text), and the width
// that asks of the text: change widens the text to the width of the text
// it copies, and to 2 for a character from 80h on.
void text_contribution(cell* value, std::vector<uint32_t>& units, uint32_t& unit) {
    uint32_t t = type_of(value);
    if (t == TYPE_CHAR) {
        uint32_t cp = char_value(value);
        units.push_back(cp);
        unit = cp <= 0x7F ? 1 : cp <= 0xFFFF ? 2 : 4;
        return;
    }
    cell* text = value;
    if (!string::family_q(t) || t == TYPE_TAG) {
        text = string::push_new(16);
        if (t == TYPE_TAG) {
            string::append_char(text, '<');
            string::concatenate(text, value, -1, 0, true, string::CONCAT_APPEND);
            string::append_char(text, '>');
        } else {
            cell v = *value;
            actions::dispatch_form(&v, text, nullptr, NO_PART_LIMIT);
        }
    }
    memory::series_buffer* b = series_buffer_of(text);
    unit = b->unit();
    for (uint32_t i = uint32_t(string::clamped_head(text)); i < b->length(); i++)
        units.push_back(string::char_at(b, i));
}

// The pattern's length; the matches go to `found`.
template <uint32_t U>
int32_t find_text(const cell* series, const cell* pattern, bool fold, std::vector<int32_t>& found) {
    text_pattern p;
    p.prepare(pattern, fold);
    // Room for the matches of words, up to a bound: a text with few
    // matches does not hold memory in proportion to its length.
    int32_t units = series::absolute_length(series) - std::max(series_head(series), 0);
    found.reserve(size_t(std::min(std::max(units, 0) / 4, 1 << 18) + 1));
    p.matches<U>(series, std::max(series_head(series), 0), found);
    return int32_t(p.keys.size());
}

// A text or a binary! with a text pattern (a binary! one in a binary!).
bool change_all_units(cell* series, cell* pattern, cell* value, bool case_sensitive) {
    uint32_t pt = type_of(pattern);
    bool binary = type_of(series) == TYPE_BINARY;
    bool text_pattern_q = string::family_q(pt) && pt != TYPE_TAG;
    if (!(text_pattern_q || (binary && pt == TYPE_BINARY)) || same_buffer_q(series, pattern))
        return false;
    std::vector<int32_t> found;
    bool fold = !binary && !case_sensitive;
    int32_t span;
    switch (series::unit_of(series)) {
        case 1: span = find_text<1>(series, pattern, fold, found); break;
        case 2: span = find_text<2>(series, pattern, fold, found); break;
        default: span = find_text<4>(series, pattern, fold, found); break;
    }
    if (found.empty()) return true;

    cell* top = stack::top();
    std::vector<uint8_t> with;
    uint32_t unit = 1;
    if (binary) {
        int64_t n = binary::value_bytes(nullptr, value, -1, false, binary::BYTES_ANY);
        with.resize(size_t(n));
        binary::value_bytes(with.data(), value, -1, false, binary::BYTES_ANY);
    } else {
        std::vector<uint32_t> units;
        uint32_t needs = 1;
        text_contribution(value, units, needs);
        unit = std::max(series::unit_of(series), needs);
        with.resize(units.size() * unit);
        for (size_t i = 0; i < units.size(); i++) string::put_char(with.data() + i * unit, unit, units[i]);
    }
    stack::st.top = top;

    int32_t total = series::absolute_length(series);
    series::notify_before(series, series::change::change, found[0], span);
    if (unit > series::unit_of(series)) string::widen_to(series_buffer_of(series), series::unit_of(series), unit);
    switch (unit) {
        case 1: rewrite<1>(series, found, span, with, total); break;
        case 2: rewrite<2>(series, found, span, with, total); break;
        default: rewrite<4>(series, found, span, with, total); break;
    }
    return true;
}

// A block! or a paren!: the matches of find/only for a pattern of one
// value, of find for a run, and the value's cells spliced as change
// splices them.
bool change_all_cells(cell* series, cell* pattern, cell* value, int32_t span, bool case_sensitive) {
    if (same_buffer_q(series, pattern) || same_buffer_q(series, value)) return false;
    std::vector<int32_t> found;
    search_options how;
    how.only = span == 1;
    how.case_sensitive = case_sensitive;
    cell* from = stack::push(series);
    int32_t total = series::absolute_length(series);
    for (int32_t at = std::max(series_head(series), 0); at < total;) {
        set_series_head(from, uint32_t(at));
        block::found f = block::find_position(from, pattern, how);
        if (f.at < 0) break;
        found.push_back(f.at);
        at = f.at + span;
    }
    stack::pop(1);
    if (found.empty()) return true;

    std::vector<uint8_t> with;
    const cell* cells = value;
    size_t n = 1;
    if (block::block_type_q(type_of(value))) {
        int32_t head = std::clamp(series_head(value), 0, series::absolute_length(value));
        cells = block::zs_abs_at(value, uint32_t(head));
        n = size_t(series::absolute_length(value) - head);
    }
    with.resize(n * sizeof(cell));
    if (n) std::memcpy(with.data(), cells, with.size());

    series::notify_before(series, series::change::change, found[0], span);
    rewrite<sizeof(cell)>(series, found, span, with, total);
    return true;
}

// change-all [series pattern value size case?]: true when every match of
// the pattern from the series' position has been changed into the value
// (size: the units a match spans), false when the series is left to the
// function's loop.
machine_value change_all(const machine_value* args) {
    cell* series = args[0].c;
    cell* pattern = args[1].c;
    cell* value = args[2].c;
    cell* size = args[3].c;
    bool case_sensitive = truthy(args[4].c);
    bool done = false;
    uint32_t t = type_of(series);
    bool watched = type_in_q(series, SERIES_TYPES) &&
                   (series_buffer_of(series)->flags & memory::FLAG_OWNED);
    if (!watched && type_of(size) == TYPE_INTEGER) {
        if ((string::family_q(t) || t == TYPE_BINARY) && steady_q(series, value))
            done = change_all_units(series, pattern, value, case_sensitive);
        else if (t == TYPE_BLOCK || t == TYPE_PAREN)
            done = change_all_cells(series, pattern, value, integer_value(size), case_sensitive);
    }
    return answer_cell(stack::push(done ? &TRUE_CELL : &FALSE_CELL));
}

const routine_def REPLACE_ROUTINES[] = {
    {"change-all", change_all},
};

}  // namespace

routine_table replace_routines() {
    return {REPLACE_ROUTINES, uint32_t(sizeof REPLACE_ROUTINES / sizeof REPLACE_ROUTINES[0])};
}

}  // namespace zef::library
