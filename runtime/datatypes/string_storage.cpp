/*
 * Creates string buffers, measures them and appends to them, widening the unit when a code point
 * needs it. Appended text goes through append_bytes, which copies plain ASCII in one go and
 * otherwise hands each byte to append_char. That one calls widen_to before it reserves room at the
 * tail. Since widening can move the text to another buffer, the buffer returned replaces the one
 * passed in.
 */
#include <cstring>

#include "runtime/datatypes/string.h"
#include "runtime/eval/stack.h"
#include "runtime/series.h"

namespace zef::string {

void make_at(cell* c, uint32_t capacity, uint32_t unit) {
    node n = memory::alloc_series(capacity == 0 ? 1 : capacity, unit, 0);
    *c = cell{TYPE_STRING, 0, n, 0};
}

cell* push_new(uint32_t capacity) {
    cell* c = stack::push_star();
    // Gives the fresh stack slot a defined type while make_at allocates the buffer.
    c->header = TYPE_UNSET;
    make_at(c, capacity);
    return c;
}

int32_t absolute_length(const cell* s) { return int32_t(series_buffer_of(s)->length()); }

int32_t zs_length(const cell* s) {
    // The head may lie past the tail after the buffer has shrunk; the length is then 0, not
    // negative.
    int32_t n = absolute_length(s) - series_head(s);
    return n < 0 ? 0 : n;
}

// Widening walks from the last unit down so it can run in place; when the
// wider text does not fit, the old buffer's bytes stay readable after the
// expansion (nothing frees them before the next collection) and are
// converted straight into the new one.
memory::series_buffer* widen_to(memory::series_buffer* b, uint32_t from, uint32_t to) {
    uint32_t count = (b->tail - b->offset) / from;
    uint32_t head_units = b->offset / from;
    // Offset and tail are in bytes, so the sum is taken in units first: 2 units before the head
    // and 10 of text need 24 bytes at width 2.
    uint64_t needed = (uint64_t(head_units) + count) * to;
    memory::series_buffer* nb = b;
    const uint8_t* src = b->head_ptr();
    if (needed > b->size) {
        // Scales the capacity so that it holds as many units as before: 16 bytes at width 1 become
        // 32 at width 2.
        uint64_t grown = uint64_t(b->size) / from * to;
        if (grown < needed) grown = needed;
        nb = memory::expand(b, int64_t(grown));
        head_units = 0;
    }
    uint8_t* dst = nb->data() + head_units * to;
    for (uint32_t i = count; i-- > 0;) put_char(dst + i * to, to, get_char(src + i * from, from));
    nb->flags = (nb->flags & ~memory::UNIT_MASK) | to;
    nb->offset = head_units * to;
    nb->tail = nb->offset + count * to;
    return nb;
}

memory::series_buffer* append_char(memory::series_buffer* b, uint32_t cp) {
    uint32_t unit = b->unit();
    // E9h would fit one byte but still widens to 2.
    if (unit == 1 && cp >= 0x80) b = widen_to(b, 1, unit_for(cp) == 4 ? 4 : 2);
    else if (unit == 2 && cp > 0xFFFF) b = widen_to(b, 2, 4);
    unit = b->unit();
    uint8_t* at = memory::reserve_tail(b, unit);
    put_char(at, unit, cp);
    return b;
}

memory::series_buffer* append_bytes(memory::series_buffer* b, const uint8_t* bytes, uint32_t n) {
    bool ascii = true;
    for (uint32_t i = 0; i < n && ascii; i++) ascii = bytes[i] < 0x80;
    if (ascii && b->unit() == 1) {
        std::memcpy(memory::reserve_tail(b, n), bytes, n);
        return b;
    }
    // A single byte from 80h on sends the whole run this way; each byte becomes its own code
    // point, with no UTF-8 decoding.
    for (uint32_t i = 0; i < n; i++) b = append_char(b, bytes[i]);
    return b;
}

memory::series_buffer* append_text(memory::series_buffer* b, const char* text) {
    return append_bytes(b, reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
}

}  // namespace zef::string
