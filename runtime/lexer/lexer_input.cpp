// The lexer's input side: string values turned into UTF-8 on the scratch
// stack, byte positions turned into character indexes and back, the strict
// UTF-8 reader the loaders share, and the collector's view of running scans.
#include <cstdlib>
#include <cstring>

#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/base/fire.h"
#include "runtime/lexer/lexer_internal.h"
#include "runtime/base/series.h"
#include "runtime/core/stack.h"
#include "runtime/core/text_codecs.h"

namespace zef::lexer {

namespace {

// Every UTF-8 character has exactly one byte that is not of the form 10xxxxxx, so counting the
// bytes that fail this test counts characters: C3 A9 counts once.
inline bool continuation_q(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

// Reached when the scratch stack has too little room left. The extra byte keeps a request for 0
// bytes from asking malloc for nothing, which may answer null. A set own_ makes the destructor
// free this buffer instead of moving scratch_used back.
uint8_t* scratch_lease::take_own(size_t n) {
    own_ = static_cast<uint8_t*>(std::malloc(n + 1));
    if (!own_) fire(err::internal_no_memory);
    return own_;
}

const uint8_t* decode_utf8(const uint8_t* p, const uint8_t* end, uint32_t* cp) {
    int32_t c;
    const uint8_t* next = unicode::fast_decode_utf8_char(p, end, c);
    if (c < 0) return nullptr;
    *cp = uint32_t(c);
    return next;
}

// Walks from the last position asked for, in either direction, so nearby queries stay cheap on
// long input. With the cache at byte 0, index 0, and the bytes C3 A9 61, position 3 gives index 2;
// asking for position 2 next steps back over 61 and gives 1.
size_t char_offset(scan_state& s, const uint8_t* position) {
    const uint8_t* from = s.offset_cache_position;
    size_t index = s.offset_cache_index;
    if (position >= from) {
        for (const uint8_t* p = from; p < position; p++) index += !continuation_q(*p);
    } else {
        for (const uint8_t* p = position; p < from; p++) index -= !continuation_q(*p);
    }
    s.offset_cache_position = position;
    s.offset_cache_index = index;
    return index;
}

// Starts at the scan's current position and steps over whole characters; an index outside the
// input stops at its start or end.
const uint8_t* position_of_char(scan_state& s, size_t index) {
    size_t at = char_offset(s, s.position);
    const uint8_t* p = s.position;
    while (at < index && p < s.input_end) {
        p++;
        while (p < s.input_end && continuation_q(*p)) p++;
        at++;
    }
    while (at > index && p > s.input_start) {
        p--;
        while (p > s.input_start && continuation_q(*p)) p--;
        at--;
    }
    return p;
}

int32_t load_cstring(cell* destination, const cell* string, int64_t length,
                     const scan_options& options) {
    memory::series_buffer* b = series_buffer_of(string);
    uint32_t unit = b->unit();
    int64_t available = string::zs_length(string);
    if (length < 0 || length > available) length = available;
    // The most UTF-8 bytes a character of this width can need: codes up to FF take 2, up to FFFF
    // take 3, and the rest 4. Ten one-byte characters thus reserve 20 bytes.
    const size_t per_char = unit == 1 ? 2 : unit == 2 ? 3 : 4;
    scratch_lease lease;
    uint8_t* text = lease.take(size_t(length) * per_char);
    // The lease may have allocated: fetch the characters only now.
    b = series_buffer_of(string);
    const uint8_t* src = b->head_ptr() + size_t(series_head(string)) * unit;
    size_t n = 0;
    for (int64_t i = 0; i < length; i++)
        n += unicode::encode_utf8(string::get_char(src + i * unit, unit), text + n);
    scan_options from_string = options;
    from_string.input_series = string;
    return scan(destination, text, n, from_string);
}

// An error while loading becomes none in the pushed cell, overwriting what the scan left there;
// other unwinds pass through.
cell* load_one(const cell* text) {
    cell source = *text;
    cell* out = stack::push(&NONE_CELL);
    try {
        load_cstring(out, &source, -1, {.one = true});
    } catch (const unwind& u) {
        if (u.code != THROW_ERROR) throw;
        *out = NONE_CELL;
    }
    return out;
}

void mark_for_gc() {
    using collector::mark_cells;
    // Nested scans share one output buffer, so each running scan marks its own range of it.
    for (scan_state* s = lex.first; s; s = s->next) {
        if (s->out_tail > s->out_head) mark_cells(out(s->out_head), out(s->out_tail));
        if (s->input_series) {
            cell* c = const_cast<cell*>(s->input_series);
            mark_cells(c, c + 1);
        }
        if (s->callback) {
            cell* c = const_cast<cell*>(s->callback);
            mark_cells(c, c + 1);
        }
    }
    mark_cells(&callbacks.exit_states, &callbacks.exit_states + 1);
}

}  // namespace zef::lexer
