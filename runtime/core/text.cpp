// String storage: making, loading, positions, widening and the character
// and block edits that every text type is built on.
#include "runtime/core/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"

namespace zef::string {

// ---- making and loading ----

void make_at(cell* c, uint32_t capacity, uint32_t unit) {
    node n = memory::alloc_series(capacity == 0 ? 1 : capacity, unit, 0);
    *c = cell{TYPE_STRING, 0, n, 0};
}

cell* push_new(uint32_t capacity) {
    cell* c = stack::push_star();
    // The collector marks the stack's cells up to the top, so the new cell gets a definite type
    // before make_at allocates, not whatever an earlier call left there.
    c->header = TYPE_UNSET;
    make_at(c, capacity);
    return c;
}

namespace {

// Decodes first, so the slot written last is never seen half made.
node decode(const uint8_t* bytes, uint32_t length, int encoding) {
    switch (encoding) {
        case ENCODING_UTF8: return unicode::utf8_to_string(bytes, length, nullptr, nullptr, false);
        case ENCODING_UTF16LE: return unicode::utf16_to_string(bytes, length, nullptr, false);
        default: stop_with_report("*** Loading Error: input encoding unsupported");
    }
}

}  // namespace

cell* load(const uint8_t* bytes, uint32_t length, cell* target, int encoding) {
    cell* c = target ? target : stack::push_star();
    // Runs before decoding, which can raise: a given target has lost its old value by then and
    // stays unset on failure.
    c->header = TYPE_UNSET;
    node n = decode(bytes, length, encoding);
    *c = cell{TYPE_STRING, 0, n, 0};
    return c;
}

cell* load_in(const uint8_t* bytes, uint32_t length, cell* block, int encoding) {
    // Decoding comes before append_slot, so input that raises leaves no extra slot in the block.
    node n = decode(bytes, length, encoding);
    cell* c = cell_ops::append_slot(block);
    *c = cell{TYPE_STRING, 0, n, 0};
    return c;
}

cell* load_push(const uint8_t* bytes, uint32_t length, int encoding) {
    return load(bytes, length, nullptr, encoding);
}

cell* from_utf8(const uint8_t* bytes, uint32_t length) {
    return load(bytes, length, nullptr, ENCODING_UTF8);
}

// ---- length and position ----

int32_t absolute_length(const cell* s) { return int32_t(series_buffer_of(s)->length()); }

int32_t zs_length(const cell* s) {
    int32_t head = series_head(s);
    int32_t n = absolute_length(s) - (head < 0 ? 0 : head);
    // A head may lie past the tail after the text was shortened: length 5 with head 8 gives -3,
    // answered as 0.
    return n < 0 ? 0 : n;
}

int32_t clamped_head(cell* s) {
    int32_t len = absolute_length(s);
    int32_t head = series_head(s);
    if (head > len) {
        set_series_head(s, uint32_t(len));
        return len;
    }
    // Only a head past the tail is corrected in the cell; a negative one is answered as 0 but left
    // stored as it is.
    return head < 0 ? 0 : head;
}

uint8_t* zs_head(cell* s) {
    int32_t head = clamped_head(s);
    memory::series_buffer* b = series_buffer_of(s);
    return b->head_ptr() + uint32_t(head) * b->unit();
}

// ---- widening ----

memory::series_buffer* widen_to(memory::series_buffer* b, uint32_t from, uint32_t to) {
    return unicode::widen(b, from, to);
}

memory::series_buffer* widen_for(memory::series_buffer* b, uint32_t cp, bool appending) {
    uint32_t unit = b->unit();
    // E9h appended to a unit-1 buffer widens it to 2, but inserted it stays at 1; 1F600h goes from
    // 1 straight to 4.
    if (unit == 1 && cp > (appending ? 0x7Fu : 0xFFu)) return unicode::widen(b, 1, cp > 0xFFFF ? 4 : 2);
    if (unit == 2 && cp > 0xFFFF) return unicode::widen(b, 2, 4);
    return b;
}

// ---- character edits ----

void reset(cell* s) {
    memory::series_buffer* b = series_buffer_of(s);
    b->tail = b->offset;
    // The unit bits can change without converting anything because the line above has just emptied
    // the buffer.
    b->flags = (b->flags & ~memory::UNIT_MASK) | 1;
    set_series_head(s, 0);
}

void truncate(memory::series_buffer* b, uint32_t n) {
    // Computed in 64 bits so that a large n cannot wrap to a small byte count and pass the size
    // test.
    uint64_t bytes = uint64_t(n) * b->unit();
    if (b->length() > n && b->size - b->offset >= bytes) b->tail = b->offset + uint32_t(bytes);
}

memory::series_buffer* append_char(memory::series_buffer* b, uint32_t cp) {
    // Widening comes first because it can change both the buffer and the unit; the bytes to
    // reserve depend on the new unit.
    b = widen_for(b, cp, true);
    uint32_t unit = b->unit();
    put_char(memory::reserve_tail(b, unit), unit, cp);
    return b;
}

memory::series_buffer* overwrite_char(memory::series_buffer* b, uint32_t index, uint32_t cp) {
    b = widen_for(b, cp, false);
    uint32_t unit = b->unit();
    // Counted from the start of the data, offset included, to compare with size and tail, which
    // count the same way.
    uint64_t end = uint64_t(b->offset) + (uint64_t(index) + 1) * unit;
    if (end > b->size) {
        uint64_t grown = uint64_t(b->size) * 2;
        // Doubling may not reach a distant index: size 16, unit 1, index 40 needs 41 bytes, more
        // than 32, so 41 is taken.
        if (grown < end) grown = end;
        if (grown > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
        b = memory::expand_copy(b, int64_t(grown));
        end = (uint64_t(index) + 1) * unit;
    }
    // Characters skipped over by a write past the tail read as NUL rather
    // than as whatever the memory held.
    uint32_t at = b->offset + index * unit;
    if (at > b->tail) std::memset(b->tail_ptr(), 0, at - b->tail);
    put_char(b->data() + at, unit, cp);
    // The tail only moves forward. With length 3, unit 1 and index 5, units 3 and 4 were zeroed
    // and the length becomes 6; a write at index 1 leaves it at 3.
    if (at + unit > b->tail) b->tail = at + unit;
    return b;
}

memory::series_buffer* insert_char(memory::series_buffer* b, uint32_t index, uint32_t cp) {
    b = widen_for(b, cp, false);
    uint32_t unit = b->unit();
    uint32_t len = b->length();
    if (index > len) index = len;
    // Reserving lengthens the text by one unit, while len keeps the old length so that the move
    // covers just the characters from index on: for "abc" at index 1, two units shift up by one.
    memory::reserve_tail(b, unit);
    uint8_t* at = b->head_ptr() + index * unit;
    std::memmove(at + unit, at, size_t(len - index) * unit);
    put_char(at, unit, cp);
    return b;
}

memory::series_buffer* store_char(memory::series_buffer* b, uint32_t index, uint32_t cp) {
    b = widen_for(b, cp, false);
    // No bounds test and no tail change: the caller must pass an index below the length.
    put_char(b->head_ptr() + index * b->unit(), b->unit(), cp);
    return b;
}

void remove_chars(cell* s, uint32_t index, uint32_t n) {
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t unit = b->unit();
    uint32_t len = b->length();
    if (index >= len || n == 0) return;
    // Compared by subtraction, which cannot wrap since index < len here, while index + n could.
    // Length 5, index 3, n 10 removes 2.
    if (n > len - index) n = len - index;
    uint8_t* at = b->head_ptr() + index * unit;
    std::memmove(at, at + n * unit, size_t(len - index - n) * unit);
    b->tail -= n * unit;
}

void move_chars(cell* source, cell* target, uint32_t target_index, uint32_t n) {
    uint32_t head = uint32_t(clamped_head(source));
    for (uint32_t i = 0; i < n; i++) {
        // The buffers are fetched from the cells on each round because an insertion may widen the
        // target. n is not clamped, so the caller must keep head + n within the source.
        uint32_t cp = char_at(series_buffer_of(source), head + i);
        insert_char(series_buffer_of(target), target_index + i, cp);
    }
    remove_chars(source, head, n);
}

// ---- block edits ----

cell* concatenate(cell* target, cell* source_in, int32_t part, int32_t position, bool keep_source,
                  int mode) {
    // A symbol! operand stands for the string of its name.
    cell name;
    cell* source = source_in;
    if (type_of(source_in) == TYPE_SYMBOL) {
        name = cell{TYPE_STRING, 0, symbol::string_cache(source_in), 0};
        source = &name;
    }
    memory::series_buffer* tb = series_buffer_of(target);
    memory::series_buffer* sb = series_buffer_of(source);
    uint32_t tu = tb->unit();
    uint32_t su = sb->unit();
    bool convert = false;
    if (tu < su) {
        tb = widen_to(tb, tu, su);
        tu = su;
    } else if (su < tu) {
        // A source that must stay as it is gets converted character by character during the copy;
        // otherwise its buffer is widened so that one block move is enough. A string joined to
        // itself has equal units and needs neither.
        if (keep_source) {
            convert = true;
        } else {
            widen_to(sb, su, tu);
            su = tu;
        }
    }
    int32_t n = zs_length(source);
    if (part >= 0 && part < n) n = part;
    if (n <= 0) return target;

    tb = series_buffer_of(target);
    uint64_t add = uint64_t(n) * tu;
    // Tests for the full n characters past the tail in each mode. Overwriting may need less, but
    // never more, since at is at most the length. With 10 bytes used and 6 to add, 32 are asked
    // for.
    if (uint64_t(tb->tail) + add > tb->size) {
        uint64_t grown = (uint64_t(tb->used()) + add) * 2;
        if (grown > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
        tb = memory::expand_copy(tb, int64_t(grown));
    }
    sb = series_buffer_of(source);  // follows the target when they share a buffer
    bool shared = series_node(target) == series_node(source);

    uint32_t length = tb->length();
    uint32_t at = length;
    if (mode != CONCAT_APPEND) {
        int64_t p = int64_t(clamped_head(target)) + position;
        // Clamps to the text: with length 10, head 2 and position -5 give 0, and position 20 gives
        // 10.
        at = p < 0 ? 0 : p > length ? length : uint32_t(p);
    }
    uint8_t* base = tb->head_ptr();
    const uint8_t* from = sb->head_ptr() + uint32_t(clamped_head(source)) * su;

    // Inserting a string into itself: the move below would shift the
    // source under our feet, so its characters are taken aside first.
    uint8_t* aside = nullptr;
    // Only inserting needs this: appending writes beyond the source characters, and overwriting
    // relies on memmove to handle overlap. Nothing between this allocation and the free below
    // raises, so the copy is released.
    if (shared && mode == CONCAT_INSERT) {
        aside = static_cast<uint8_t*>(std::malloc(size_t(n) * su));
        if (!aside) fire(err::internal_no_memory);
        std::memcpy(aside, from, size_t(n) * su);
        from = aside;
    }
    // Opens the gap: two characters inserted at 1 into "abcd" move "bcd" from 1 to 3.
    if (mode == CONCAT_INSERT) std::memmove(base + (at + n) * tu, base + at * tu, size_t(length - at) * tu);
    if (convert) {
        // Here su < tu, so each code point fits its new unit.
        for (int32_t i = 0; i < n; i++) put_char(base + (at + i) * tu, tu, get_char(from + i * su, su));
    } else {
        std::memmove(base + at * tu, from, size_t(n) * tu);
    }
    std::free(aside);

    // Overwriting lengthens the text only when it runs past the end: length 5, at 3 gives 7 for n
    // = 4 and stays 5 for n = 1.
    uint32_t new_length = mode == CONCAT_OVERWRITE ? std::max(length, at + uint32_t(n)) : length + n;
    tb->tail = tb->offset + new_length * tu;
    return target;
}

memory::series_buffer* append_bytes(memory::series_buffer* b, const uint8_t* bytes, uint32_t n) {
    bool ascii = true;
    for (uint32_t i = 0; i < n && ascii; i++) ascii = bytes[i] < 0x80;
    // The block copy is right only when bytes and units match. Otherwise append_char handles each
    // byte, and one of 80h or more widens a unit-1 buffer.
    if (ascii && b->unit() == 1) {
        std::memcpy(memory::reserve_tail(b, n), bytes, n);
        return b;
    }
    for (uint32_t i = 0; i < n; i++) b = append_char(b, bytes[i]);
    return b;
}

memory::series_buffer* append_text(memory::series_buffer* b, const char* text) {
    return append_bytes(b, reinterpret_cast<const uint8_t*>(text), uint32_t(std::strlen(text)));
}

// Three reversals turn A gap B into B gap A in place, whatever the sizes,
// so no scratch area is needed.
void swap_blocks(uint8_t* a, uint32_t a_length, uint8_t* b, uint32_t b_length, uint32_t gap) {
    (void)b;
    // b is taken to start at a + a_length + gap. "ab-cde" turns into "edc-ba", then "cde-ba", and
    // the last call gives "cde-ab". Each byte is reversed twice within its block, so units of
    // several bytes keep their byte order.
    std::reverse(a, a + a_length + gap + b_length);
    std::reverse(a, a + b_length);
    std::reverse(a + b_length, a + b_length + gap);
    std::reverse(a + b_length + gap, a + b_length + gap + a_length);
}

// ---- small text operations ----

namespace {
const char hex_digits[] = "0123456789ABCDEF";
char byte_hex[3];
char int_hex[9];
}  // namespace

const char* byte_to_hex(uint8_t byte) {
    byte_hex[0] = hex_digits[byte >> 4];
    byte_hex[1] = hex_digits[byte & 15];
    byte_hex[2] = 0;
    return byte_hex;
}

const char* int_to_hex(int32_t value, bool trim) {
    // Unsigned, so the shifts bring in zeros; -1 gives FFFFFFFF.
    uint32_t v = uint32_t(value);
    for (int i = 7; i >= 0; i--, v >>= 4) int_hex[i] = hex_digits[v & 15];
    int_hex[8] = 0;
    if (!trim) return int_hex;
    const char* p = int_hex;
    while (*p == '0') p++;
    // The closing NUL stops the scan, so zero ends there and answers the last two digits, "00".
    // Other values keep no padding: 10 gives "A", 255 gives "FF".
    return *p ? p : int_hex + 6;
}

}  // namespace zef::string
