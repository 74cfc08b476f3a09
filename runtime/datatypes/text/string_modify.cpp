// string!: append, insert, change, swap, take and trim, which the whole
// string family inherits (binary! and vector! take swap and take too), and
// the case change of uppercase and lowercase.
// Each tells the series' owner before and after the change, and reads the
// buffer again after the first report, since the owner's handler may have
// changed the series.
//
// A value contributes text: a char! one character, a text its characters
// from its head, a tag! its text between "<" and ">", a block its elements
// formed one after the other, anything else its formed text. Whatever is
// not a char! or a text of another buffer is first made into a text of its
// own, so every write is a plain copy from a place that does not move.
#include <algorithm>
#include <cstring>

#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"
#include "runtime/core/datatype.h"
#include "runtime/base/fire.h"
#include "runtime/core/stack.h"
#include "runtime/unicode/case_map.h"

namespace zef::string {

namespace {

constexpr uint64_t MAX_UNITS_BYTES = memory::MAX_BUFFER_BYTES;

// How a /part count limits what a value contributes.
enum class budget {
    append,        // blocks: elements (or characters with /only); other values: characters with /only
    characters,    // every formed value: characters
    none,          // nothing limits formed values
};

bool plain_text_q(uint32_t t) { return family_q(t) && t != TYPE_TAG; }

void form_into(cell* out, cell* value) {
    cell v = *value;
    actions::dispatch_form(&v, out, nullptr, NO_PART_LIMIT);
}

// Forms the block's elements into `out`; at most `elements` of them
// (-1: all), the text cut at `characters` (-1: no cut).
void form_block(cell* out, cell* block, int32_t elements, int32_t characters) {
    int32_t first = std::max(series_head(block), 0);
    int32_t count = block::zs_length(block);
    if (elements >= 0 && elements < count) count = elements;
    for (int32_t i = 0; i < count; i++) {
        cell element = *block::zs_abs_at(block, uint32_t(first + i));
        form_into(out, &element);
        if (characters >= 0 && zs_length(out) >= characters) {
            truncate(series_buffer_of(out), uint32_t(characters));
            return;
        }
    }
}

// The value's contribution as a text: the value itself when it is a text
// of another buffer (`limit` then cuts it), else a new string pushed on
// the argument stack (a root while it is used), already cut.
cell* contribution(cell* target, cell* value, int32_t part, bool only, budget how,
                   int32_t& limit) {
    uint32_t t = type_of(value);
    limit = -1;
    if (plain_text_q(t) && series_node(value) != series_node(target)) {
        if (how != budget::none) limit = part;
        return value;
    }
    cell* out = push_new(16);
    if (plain_text_q(t)) {
        concatenate(out, value, how == budget::none ? -1 : part, 0, true, CONCAT_APPEND);
    } else if (t == TYPE_TAG) {
        // Under a count the "<" takes one unit, then the text, then the ">"
        // only while count is left.
        int32_t n = part >= 0 && how != budget::none ? part : -1;
        if (n != 0) {
            append_char(out, '<');
            int32_t text = zs_length(value);
            int32_t room = n < 0 ? text : std::min(text, n - 1);
            concatenate(out, value, room, 0, true, CONCAT_APPEND);
            if (n < 0 || n - 1 - room > 0) append_char(out, '>');
        }
    } else if (t == TYPE_BLOCK || t == TYPE_PAREN || t == TYPE_HASH) {
        int32_t elements = -1, characters = -1;
        if (how == budget::append) (only ? characters : elements) = part;
        else if (how == budget::characters) characters = part;
        form_block(out, value, elements, characters);
    } else {
        form_into(out, value);
        bool cut = how == budget::characters || (how == budget::append && only);
        if (cut && part >= 0) truncate(series_buffer_of(out), uint32_t(part));
    }
    return out;
}

// Repeats the `run` units from `start` (counted from the first unit) until
// they stand `dup` times, moving the text after them up.
void repeat_run(cell* s, uint32_t start, uint32_t run, int32_t dup) {
    if (dup < 2 || run == 0) return;
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t unit = b->unit();
    uint64_t extra = uint64_t(run) * uint64_t(dup - 1) * unit;
    uint64_t need = uint64_t(b->used()) + extra;
    if (need > MAX_UNITS_BYTES) fire(err::internal_no_memory);
    if (b->offset + need > b->size)
        b = memory::expand_copy(b, int64_t(std::max<uint64_t>(need, 2 * uint64_t(b->size - b->offset))));
    uint8_t* at = b->head_ptr() + uint64_t(start) * unit;
    uint8_t* after = at + uint64_t(run) * unit;
    std::memmove(after + extra, after, size_t(b->tail_ptr() - after));
    memory::fill_pattern(at, run * unit, uint32_t(dup));
    b->tail += uint32_t(extra);
}

// The most common append, a whole text of another buffer with the target's
// unit, as one copy at the tail: what concatenate does for it, without
// its cases. False leaves the append to the general path.
bool append_same_unit(cell* s, const cell* value) {
    if (series_node(value) == series_node(s)) return false;
    memory::series_buffer* sb = series_buffer_of(value);
    memory::series_buffer* tb = series_buffer_of(s);
    uint32_t unit = tb->unit();
    if (sb->unit() != unit) return false;
    int32_t n = zs_length(value);
    if (n <= 0) return true;
    uint64_t add = uint64_t(n) * unit;
    if (uint64_t(tb->tail) + add > tb->size) {
        uint64_t grown = (uint64_t(tb->used()) + add) * 2;
        if (grown > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
        tb = memory::expand_copy(tb, int64_t(grown));
        sb = series_buffer_of(value);
    }
    uint64_t head = uint64_t(std::max(series_head(value), 0));
    std::memcpy(tb->tail_ptr(), sb->head_ptr() + head * unit, size_t(add));
    tb->tail += uint32_t(add);
    set_series_head(s, 0);
    return true;
}

// Writes the contribution at the tail; answers the units written once.
uint32_t append_once(cell* s, cell* value, cell* text, int32_t limit) {
    uint32_t before = series_buffer_of(s)->length();
    if (type_of(value) == TYPE_CHAR) append_char(s, char_value(value));
    else concatenate(s, text, limit, 0, true, CONCAT_APPEND);
    return series_buffer_of(s)->length() - before;
}

// Writes the contribution at the head; answers the units written once.
uint32_t insert_once(cell* s, cell* value, cell* text, int32_t limit) {
    uint32_t before = series_buffer_of(s)->length();
    if (type_of(value) == TYPE_CHAR) {
        // A character needs unit 2 from 80h on, wherever it goes.
        memory::series_buffer* b = widen_for(series_buffer_of(s), char_value(value), true);
        insert_char(b, uint32_t(clamped_head(s)), char_value(value));
    } else {
        concatenate(s, text, limit, 0, true, CONCAT_INSERT);
    }
    return series_buffer_of(s)->length() - before;
}

cell* do_append(cell* s, cell* value, int32_t part, bool only, int32_t dup) {
    uint32_t length = series_buffer_of(s)->length();
    bool owned = series::notify_before(s, series::change::append, int32_t(length), part, value);
    if (!owned && part < 0 && dup < 2 && plain_text_q(type_of(value)) && append_same_unit(s, value))
        return s;
    cell* top = stack::top();
    int32_t limit;
    cell* text = type_of(value) == TYPE_CHAR ? value
                                              : contribution(s, value, part, only, budget::append, limit);
    uint32_t start = series_buffer_of(s)->length();
    uint32_t run = append_once(s, value, text, limit);
    repeat_run(s, start, run, dup);
    stack::st.top = top;
    series::notify_after(owned, s, series::change::appended, int32_t(start), part < 0 ? 1 : part);
    if (run > 0) set_series_head(s, 0);
    return s;
}

cell* do_insert(cell* s, cell* value, int32_t part, bool only, int32_t dup) {
    bool owned = series::notify_before(s, series::change::insert, clamped_head(s), part, value);
    uint32_t head = uint32_t(clamped_head(s));
    cell* top = stack::top();
    int32_t limit = -1;
    // At the tail an insert is an append, /part counting as append counts it.
    budget how = head >= series_buffer_of(s)->length() ? budget::append : budget::characters;
    cell* text = type_of(value) == TYPE_CHAR ? value
                                              : contribution(s, value, part, only, how, limit);
    uint32_t run;
    if (head >= series_buffer_of(s)->length()) {
        run = append_once(s, value, text, limit);
    } else {
        run = insert_once(s, value, text, limit);
    }
    repeat_run(s, head, run, dup);
    stack::st.top = top;
    series::notify_after(owned, s, series::change::inserted, int32_t(head), part);
    set_series_head(s, head + run * uint32_t(std::max(dup, 1)));
    clamped_head(s);
    return s;
}

}  // namespace

// append and insert share the slot signature; the flag tells them apart.
cell* append(cell* s, cell* value, int32_t part, bool only, int32_t dup, bool append) {
    return append ? do_append(s, value, part, only, dup) : do_insert(s, value, part, only, dup);
}

cell* change(cell* s, cell* value, int32_t part, bool, int32_t dup) {
    uint32_t head = uint32_t(clamped_head(s));
    cell* top = stack::top();
    int32_t limit = -1;
    cell* text = type_of(value) == TYPE_CHAR ? value
                                              : contribution(s, value, -1, false, budget::none, limit);
    uint64_t count = type_of(value) == TYPE_CHAR ? 1 : uint64_t(zs_length(text));
    uint64_t inserted = count * uint64_t(std::max(dup, 1));
    if (inserted * series_buffer_of(s)->unit() > MAX_UNITS_BYTES) fire(err::internal_no_memory);
    auto range = [&]() {
        uint32_t left = series_buffer_of(s)->length() - head;
        return part >= 0 ? std::min(uint32_t(part), left) : uint32_t(std::min<uint64_t>(inserted, left));
    };
    bool owned = series::notify_before(s, series::change::change, int32_t(head), int32_t(range()));
    head = uint32_t(clamped_head(s));
    uint32_t removed = range();

    uint32_t run;
    if (head >= series_buffer_of(s)->length()) {
        run = append_once(s, value, text, -1);
    } else if (removed == count && type_of(value) != TYPE_CHAR) {
        concatenate(s, text, -1, 0, true, CONCAT_OVERWRITE);
        run = uint32_t(count);
        removed = 0;
    } else {
        remove_chars(s, head, removed);
        run = insert_once(s, value, text, -1);
    }
    repeat_run(s, head, run, dup);
    stack::st.top = top;
    series::notify_after(owned, s, series::change::changed, int32_t(head), int32_t(inserted));
    set_series_head(s, head + uint32_t(inserted));
    clamped_head(s);
    return s;
}

// ---- swap and take ----

cell* swap(cell* a, cell* b) {
    uint32_t tb = type_of(b);
    if (!family_q(tb) && tb != TYPE_BINARY) fire(err::script_invalid_arg, b);
    if (zs_length(a) <= 0 || zs_length(b) <= 0) return a;
    bool owned_a = series::notify_before(a, series::change::swap, series_head(a), 1);
    bool owned_b = series::notify_before(b, series::change::swap, series_head(b), 1);
    if (zs_length(a) <= 0 || zs_length(b) <= 0) return a;
    uint32_t ia = uint32_t(series_head(a)), ib = uint32_t(series_head(b));
    uint32_t ca = char_at(series_buffer_of(a), ia);
    uint32_t cb = char_at(series_buffer_of(b), ib);
    auto store = [](cell* s, uint32_t index, uint32_t cp) {
        if (type_of(s) == TYPE_BINARY) series_buffer_of(s)->head_ptr()[index] = uint8_t(cp);
        else store_char(series_buffer_of(s), index, cp);
    };
    store(a, ia, cb);
    store(b, ib, ca);
    series::notify_after(owned_a, a, series::change::swaped, int32_t(ia), 1);
    series::notify_after(owned_b, b, series::change::swaped, int32_t(ib), 1);
    return a;
}

// series! take, and without /part a single unit comes out as its value: a
// char! of text, an integer! of a binary, an element of a vector.
cell* take(cell* s, cell* part, bool deep, bool last) {
    uint32_t type = type_of(s);
    auto base = datatype::implementation<action_sig::take>(TYPE_SERIES, ACT_TAKE);
    cell* result = base(s, part, deep, last);
    if (part || type_of(result) != type) return result;
    if (int32_t(series_buffer_of(result)->length()) - series_head(result) != 1) return result;
    cell one;
    const cell* v = series::unit_value(result, series_head(result), &one);
    return stack::set_last(v);
}

// ---- trim ----

namespace {

bool line_space_q(uint32_t c) {
    return c == 0x20 || c == 0x09 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}
bool white_q(uint32_t c) { return (c >= 0x01 && c <= 0x20) || line_space_q(c); }

// Reads and rewrites the text from the head in place: the result is never
// longer, so it always fits the buffer's unit.
struct rewriter {
    memory::series_buffer* b;
    uint32_t unit;
    uint8_t* base;
    uint32_t n;
    uint32_t written = 0;
    explicit rewriter(cell* s)
        : b(series_buffer_of(s)), unit(b->unit()),
          base(b->head_ptr() + uint32_t(clamped_head(s)) * b->unit()),
          n(uint32_t(zs_length(s))) {}
    uint32_t at(uint32_t i) const { return get_char(base + size_t(i) * unit, unit); }
    uint32_t last() const { return get_char(base + size_t(written - 1) * unit, unit); }
    void put(uint32_t cp) { put_char(base + size_t(written++) * unit, unit, cp); }
    void finish() { b->tail = uint32_t(base - b->data()) + written * unit; }
};

struct removal_set {
    const cell* with;
    bool in(uint32_t c) const {
        if (!with) return c == '\t' || c == '\n' || c == '\r' || c == ' ';
        uint32_t t = type_of(with);
        if (t == TYPE_CHAR || t == TYPE_INTEGER) return c == uint32_t(integer_value(with));
        cell w = *with;
        if (t == TYPE_BINARY) {
            memory::series_buffer* wb = series_buffer_of(&w);
            for (uint32_t i = uint32_t(std::max(series_head(&w), 0)); i < wb->length(); i++)
                if (wb->head_ptr()[i] == c) return true;
            return false;
        }
        return index_of_char(&w, c) >= 0;
    }
};

void trim_set(cell* s, const cell* with) {
    if (with) {
        uint32_t t = type_of(with);
        if (t != TYPE_CHAR && t != TYPE_INTEGER && t != TYPE_BINARY && !family_q(t))
            fire(err::script_invalid_arg, with);
    }
    removal_set set{with};
    rewriter r(s);
    for (uint32_t i = 0; i < r.n; i++)
        if (!set.in(r.at(i))) r.put(r.at(i));
    r.finish();
}

void trim_lines(cell* s) {
    rewriter r(s);
    bool space = false;
    for (uint32_t i = 0; i < r.n; i++) {
        uint32_t c = r.at(i);
        if (white_q(c)) {
            space = r.written > 0;
            continue;
        }
        if (space) r.put(' ');
        space = false;
        r.put(c);
    }
    r.finish();
}

void trim_ends(cell* s, bool head, bool tail) {
    rewriter r(s);
    uint32_t first = 0, end = r.n;
    if (head || !tail)
        while (first < end && white_q(r.at(first))) first++;
    bool dropped_lf = false;
    if (tail || !head) {
        while (end > first && white_q(r.at(end - 1))) {
            dropped_lf = dropped_lf || r.at(end - 1) == '\n';
            end--;
        }
    }
    bool clean = !head && !tail;
    bool after_lf = false;
    for (uint32_t i = first; i < end; i++) {
        uint32_t c = r.at(i);
        if (clean && c == '\n') {
            while (r.written > 0 && line_space_q(r.last())) r.written--;
            after_lf = true;
        } else if (clean && after_lf && line_space_q(c)) {
            continue;
        } else {
            after_lf = false;
        }
        r.put(c);
    }
    if (clean && dropped_lf) r.put('\n');
    r.finish();
}

}  // namespace

cell* trim(cell* s, bool head, bool tail, bool auto_, bool lines, bool all, cell* with) {
    if (auto_ && !all && !with) fire(err::internal_not_done);
    bool owned = series::notify_before(s, series::change::trim, clamped_head(s), 0);
    if (all || with) trim_set(s, with);
    else if (lines) trim_lines(s);
    else trim_ends(s, head, tail);
    series::notify_after(owned, s, series::change::trimmed, series_head(s), 0);
    return s;
}

cell* change_case(cell* value, cell* part, int direction) {
    if (type_of(value) == TYPE_CHAR) {
        set_char_value(value, case_folding::map_char(char_value(value), direction));
        return value;
    }
    int32_t head = clamped_head(value);
    int32_t n = zs_length(value);
    if (part) {
        int32_t count = series::part_count(value, part);
        if (count < 0) count = 0;
        if (count < n) n = count;
    }
    memory::series_buffer* b = series_buffer_of(value);
    for (int32_t i = 0; i < n; i++) {
        uint32_t cp = char_at(b, uint32_t(head + i));
        uint32_t mapped = case_folding::map_char(cp, direction);
        if (mapped != cp) b = store_char(b, uint32_t(head + i), mapped);
    }
    // The case natives tell the owner once, after the change.
    series::notify_once(value,
                        direction == case_folding::TO_UPPER ? series::change::uppercase
                                                            : series::change::lowercase,
                        head, n);
    return value;
}

}  // namespace zef::string
