// binary!: insertion, change and trimming, which turn other values into
// bytes, and the bitwise actions. Every failure happens while measuring,
// before the series is touched, so a refused change leaves it as it was.
#include <algorithm>
#include <cstring>

#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/series/binary_internal.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"

namespace zef::binary {

namespace {

constexpr uint64_t MAX_LENGTH = 0x7FFFFFFFu;

// Values written by plain copies need no snapshot; a binary on the
// series' own buffer, a block (which may hold the series) and anything
// that must be formed first are turned into bytes in a new binary before
// the series changes, so the write is a plain copy from a place that
// does not move.
bool direct_source_q(const cell* series, const cell* value) {
    uint32_t t = type_of(value);
    if (t == TYPE_BINARY) return series_node(value) != series_node(series);
    return t == TYPE_CHAR || t == TYPE_INTEGER || t == TYPE_TUPLE || string::family_q(t);
}

// The snapshot stays on the argument stack (a root) while it is used.
// With `any`, values of other datatypes are formed (change); without it
// they are refused (insert and append).
cell* snapshot(cell* value, int32_t limit, bool only, bool any) {
    int64_t n = value_bytes(nullptr, value, limit, only, any ? BYTES_ANY : BYTES_MEASURE);
    cell* copy = stack::push(&UNSET_CELL);
    make_at(copy, uint32_t(std::min<int64_t>(n, MAX_LENGTH)));
    memory::series_buffer* b = series_buffer_of(copy);
    value_bytes(b->head_ptr(), value, limit, only, any ? BYTES_ANY : BYTES_WRITE);
    b->tail = b->offset + uint32_t(n);
    return copy;
}

}  // namespace

// insert and append in one routine, told apart by the append flag.
cell* append(cell* series, cell* value, int32_t part, bool only, int32_t dup, bool append) {
    zs_length(series);
    bool owned = series::notify_before(series, series::change::append,
                                       int32_t(series_buffer_of(series)->used()), part, value);
    zs_length(series);

    cell* top = stack::top();
    cell* source = value;
    int32_t limit = part;
    if (!direct_source_q(series, value)) {
        source = snapshot(value, part, only, false);
        limit = -1;
    }
    int64_t n = value_bytes(nullptr, source, limit, only, BYTES_MEASURE);
    if (n == 0) {
        stack::st.top = top;
        return series;
    }
    uint64_t total = uint64_t(n) * uint64_t(dup < 1 ? 1 : dup);
    memory::series_buffer* b = series_buffer_of(series);
    uint32_t old_length = b->used();
    uint64_t new_length = uint64_t(old_length) + total;
    if (total > MAX_LENGTH || new_length > MAX_LENGTH) fire(err::internal_no_memory);
    if (new_length > capacity(b)) b = grow_to(series, std::max(2 * uint64_t(capacity(b)), new_length));

    uint32_t head = uint32_t(series_head(series));
    uint32_t at = append || head >= old_length ? old_length : head;
    uint8_t* p = b->head_ptr() + at;
    std::memmove(p + total, p, old_length - at);
    value_bytes(p, source, limit, only, BYTES_WRITE);
    if (total > uint64_t(n)) memory::fill_pattern(p, uint32_t(n), uint32_t(total / uint64_t(n)));
    b->tail += uint32_t(total);
    stack::st.top = top;

    series::notify_after(owned, series, series::change::appended, int32_t(old_length),
                         part < 0 ? 1 : part);
    if (!append) set_series_head(series, at + uint32_t(total));
    return series;
}

cell* change(cell* series, cell* value, int32_t part, bool, int32_t dup) {
    cell* top = stack::top();
    cell* source = direct_source_q(series, value) ? value : snapshot(value, -1, false, true);
    int64_t n = value_bytes(nullptr, source, -1, false, BYTES_ANY);
    uint64_t inserted = uint64_t(n) * uint64_t(dup < 1 ? 1 : dup);
    if (inserted > MAX_LENGTH) fire(err::internal_no_memory);

    // The removed run, cut to what lies after the head.
    auto removed_run = [&](int32_t remaining) -> uint32_t {
        if (part >= 0) return uint32_t(std::min(part, remaining));
        return uint32_t(std::min<uint64_t>(inserted, uint64_t(remaining)));
    };
    int32_t remaining = zs_length(series);
    uint32_t removed = removed_run(remaining);
    bool owned = series::notify_before(series, series::change::change, series_head(series),
                                       int32_t(removed));
    remaining = zs_length(series);
    removed = removed_run(remaining);

    memory::series_buffer* b = series_buffer_of(series);
    uint32_t length = b->used();
    uint64_t new_length = uint64_t(length) + inserted - removed;
    if (new_length > MAX_LENGTH) fire(err::internal_no_memory);
    b = grow_to(series, new_length);

    uint32_t head = uint32_t(series_head(series));
    uint8_t* p = b->head_ptr() + head;
    if (inserted != removed) std::memmove(p + inserted, p + removed, length - head - removed);
    if (n > 0) {
        value_bytes(p, source, -1, false, BYTES_WRITE);
        if (inserted > uint64_t(n)) memory::fill_pattern(p, uint32_t(n), uint32_t(inserted / uint64_t(n)));
    }
    b->tail = b->offset + uint32_t(new_length);
    stack::st.top = top;

    series::notify_after(owned, series, series::change::changed, int32_t(head), int32_t(inserted));
    set_series_head(series, head + uint32_t(inserted));
    zs_length(series);
    return series;
}

// ---- trim ----

namespace {

// The bytes that trim/with removes: those of a text's characters below
// 100h, of a binary, or the one byte of a char! or integer!.
void listed_bytes(cell* with, bool removed[256]) {
    uint32_t t = type_of(with);
    if (t == TYPE_CHAR || t == TYPE_INTEGER) {
        uint32_t byte = uint32_t(integer_value(with));
        if (byte <= 0xFF) removed[byte] = true;
        return;
    }
    if (t == TYPE_BINARY) {
        cell b = *with;
        int32_t n = zs_length(&b);
        const uint8_t* p = zs_head(&b);
        for (int32_t i = 0; i < n; i++) removed[p[i]] = true;
        return;
    }
    if (string::family_q(t)) {
        cell s = *with;
        int32_t n = string::zs_length(&s);
        memory::series_buffer* sb = series_buffer_of(&s);
        for (int32_t i = 0; i < n; i++) {
            uint32_t cp = string::char_at(sb, uint32_t(series_head(&s) + i));
            if (cp <= 0xFF) removed[cp] = true;
        }
        return;
    }
    fire(err::script_invalid_arg, with);
}

}  // namespace

cell* trim(cell* series, bool head, bool tail, bool auto_, bool lines, bool all, cell* with) {
    if ((auto_ || lines) && !all && !with) fire(err::internal_not_done);
    int32_t n = zs_length(series);
    memory::series_buffer* b = series_buffer_of(series);
    uint8_t* p = b->head_ptr() + series_head(series);
    uint32_t kept = 0;
    if (all || with) {
        bool removed[256] = {};
        if (with) listed_bytes(with, removed);
        else removed[0] = true;
        for (int32_t i = 0; i < n; i++)
            if (!removed[p[i]]) p[kept++] = p[i];
    } else {
        int32_t first = 0, last = n;
        if (head || !tail)
            while (first < last && p[first] == 0) first++;
        if (tail || !head)
            while (last > first && p[last - 1] == 0) last--;
        kept = uint32_t(last - first);
        std::memmove(p, p + first, kept);
    }
    b->tail = b->offset + uint32_t(series_head(series)) + kept;
    series::notify_once(series, series::change::trim, series_head(series), 0);
    return series;
}

// ---- bitwise actions ----

namespace {

cell* bitwise(int op) {
    cell* a = stack::arg(0);
    cell* other = stack::arg(1);
    if (type_of(other) != TYPE_BINARY) fire(err::script_invalid_arg, other);
    int32_t la = zs_length(a);
    int32_t lb = zs_length(other);
    int32_t longest = std::max(la, lb);
    cell result;
    make_at(&result, uint32_t(longest));
    memory::series_buffer* rb = series_buffer_of(&result);
    const uint8_t* pa = zs_head(a);
    const uint8_t* pb = zs_head(other);
    uint8_t* out = rb->head_ptr();
    int32_t shortest = std::min(la, lb);
    for (int32_t i = 0; i < shortest; i++) {
        switch (op) {
            case OP_AND: out[i] = pa[i] & pb[i]; break;
            case OP_OR: out[i] = pa[i] | pb[i]; break;
            default: out[i] = pa[i] ^ pb[i]; break;
        }
    }
    const uint8_t* rest = la > lb ? pa : pb;
    if (op == OP_AND) std::memset(out + shortest, 0, size_t(longest - shortest));
    else std::memcpy(out + shortest, rest + shortest, size_t(longest - shortest));
    rb->tail = rb->offset + uint32_t(longest);
    return stack::set_last(&result);
}

}  // namespace

cell* and_t() { return bitwise(OP_AND); }
cell* or_t() { return bitwise(OP_OR); }
cell* xor_t() { return bitwise(OP_XOR); }

cell* complement(cell* b) {
    int32_t n = zs_length(b);
    uint8_t* p = zs_head(b);
    for (int32_t i = 0; i < n; i++) p[i] = uint8_t(~p[i]);
    return b;
}

}  // namespace zef::binary
