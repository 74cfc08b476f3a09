// Whole-text conversions between string buffers and UTF-8 / UTF-16LE, the
// in-place widening of a buffer, and the single-code-point coders that
// raise the language's errors.
#include "runtime/core/text_codecs.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/text.h"

namespace zef::unicode {

namespace {

constexpr uint64_t HIGH_BITS = 0x8080808080808080ull;
constexpr uint64_t LOW_BITS = 0x0101010101010101ull;

// End of the run of ASCII bytes from p (stopping at a CR too when line
// ends are converted); eight bytes at a time.
const uint8_t* ascii_run_end(const uint8_t* p, const uint8_t* end, bool stop_at_cr) {
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        uint64_t bad = w & HIGH_BITS;
        if (stop_at_cr) {
            uint64_t x = w ^ (LOW_BITS * '\r');
            bad |= (x - LOW_BITS) & ~x & HIGH_BITS;
        }
        if (bad) break;
        p += 8;
    }
    while (p < end && *p < 0x80 && !(stop_at_cr && *p == '\r')) p++;
    return p;
}

// The characters of a string from its head, up to a limit (-1 or a limit
// not below the length: all of them).
struct text_range {
    const uint8_t* start;
    uint32_t count;
    uint32_t unit;
};

text_range range_of(cell* s, int32_t limit) {
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t unit = b->unit();
    int32_t len = string::zs_length(s);
    uint32_t n = (limit < 0 || limit >= len) ? uint32_t(len) : uint32_t(limit);
    return {string::zs_head(s), n, unit};
}

// The string's side buffer with room for `bytes`, made or grown on demand
// (its old content is not kept). The cell is re-read by the caller.
memory::series_buffer* side_buffer(cell* s, uint64_t bytes) {
    if (bytes > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    node n = string_side(s);
    if (n == 0) {
        n = memory::alloc_bytes(int64_t(bytes));
        set_string_side(s, n);
    } else if (memory::buffer(n)->size - memory::buffer(n)->offset < bytes) {
        memory::expand(memory::buffer(n), int64_t(bytes));
    }
    return memory::buffer(n);
}

// Copies the run of ASCII bytes from p into out in one pass (stopping at
// a CR too when line ends are converted); answers the end of the run.
const uint8_t* copy_ascii_run(const uint8_t* p, const uint8_t* end, uint8_t* out, bool stop_at_cr) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        __m128i bad = _mm_or_si128(a, b);
        int mask = _mm_movemask_epi8(bad);
        if (stop_at_cr)
            mask |= _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, cr), _mm_cmpeq_epi8(b, cr)));
        if (mask) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
        p += 32;
        out += 32;
    }
#endif
    const uint8_t* run = ascii_run_end(p, end, stop_at_cr);
    std::memcpy(out, p, size_t(run - p));
    return run;
}

// Stores decoded code points into a target buffer, widening it in place
// (to the narrowest unit that holds the code point) when one does not fit.
// The capacity is kept for every code point still to come, so the stores
// themselves never check room.
struct text_writer {
    memory::series_buffer* b;
    uint8_t* out;
    uint32_t unit;
    uint32_t n = 0;

    explicit text_writer(memory::series_buffer* target) : b(target), unit(target->unit()) {
        out = b->head_ptr();
    }

    void put(uint32_t cp, uint64_t remaining) {
        if (cp > string::unit_max(unit)) grow_unit(cp, remaining);
        string::put_char(out + n * unit, unit, cp);
        n++;
    }

    // Takes the ASCII run from p; answers where it ended.
    const uint8_t* put_ascii(const uint8_t* p, const uint8_t* end, bool stop_at_cr) {
        if (unit == 1) {
            const uint8_t* run = copy_ascii_run(p, end, out + n, stop_at_cr);
            n += uint32_t(run - p);
            return run;
        }
        const uint8_t* run = ascii_run_end(p, end, stop_at_cr);
        for (const uint8_t* q = p; q < run; q++, n++) string::put_char(out + n * unit, unit, *q);
        return run;
    }

    void grow_unit(uint32_t cp, uint64_t remaining) {
        uint32_t wider = string::unit_for(cp);
        finish();
        uint64_t needed = (uint64_t(n) + remaining + 1) * wider;
        if (needed > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
        if (b->size - b->offset < needed) b = memory::expand_copy(b, int64_t(needed));
        b = widen(b, unit, wider);
        unit = wider;
        out = b->head_ptr();
    }

    void finish() { b->tail = b->offset + n * unit; }
};

// Makes room for `units` of the buffer's unit from its first unit in use;
// the old content is replaced, so it is not copied.
memory::series_buffer* room_for(memory::series_buffer* b, uint64_t units) {
    uint64_t bytes = units * b->unit();
    if (bytes > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    if (b->size - b->offset < bytes) b = memory::expand(b, int64_t(bytes));
    b->tail = b->offset;
    return b;
}

[[noreturn]] void fire_bad_utf16(uint32_t unit) {
    cell value{TYPE_INTEGER, 0, unit, 0};
    fire(err::script_invalid_char, &value);
}

inline uint32_t read_u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

}  // namespace

// ---- strings to UTF-8 ----

const char* to_utf8_lines(cell* s, int32_t& count, bool crlf) {
    text_range r = range_of(s, count);
    uint64_t per_char = r.unit == 4 ? 4 : r.unit + 1;
    memory::series_buffer* side = side_buffer(s, (uint64_t(r.count) + 1) * per_char);
    r = range_of(s, count);  // re-read after allocating
    uint8_t* out = side->head_ptr();
    uint8_t* w = out;
    const uint8_t* p = r.start;
    const uint8_t* end = p + uint64_t(r.count) * r.unit;
    if (r.unit == 1 && !crlf) {
        while (p < end) {
            const uint8_t* run = ascii_run_end(p, end, false);
            std::memcpy(w, p, size_t(run - p));
            w += run - p;
            p = run;
            if (p < end) w += encode_utf8(*p++, w);
        }
    } else {
        for (; p < end; p += r.unit) {
            uint32_t cp = string::get_char(p, r.unit);
            if (cp == '\n' && crlf) *w++ = '\r';
            w += encode_utf8(cp, w);
        }
    }
    *w = 0;
    side->tail = side->offset + uint32_t(w - out);
    count = int32_t(w - out);
    return reinterpret_cast<const char*>(out);
}

const char* to_utf8(cell* s, int32_t& count) { return to_utf8_lines(s, count, false); }

uint32_t to_utf8_into(cell* s, uint8_t* out, int32_t limit, bool terminate) {
    text_range r = range_of(s, limit);
    uint8_t* w = out;
    for (uint32_t i = 0; i < r.count; i++) w += encode_utf8(string::get_char(r.start + i * r.unit, r.unit), w);
    if (terminate) *w = 0;
    return uint32_t(w - out);
}

uint32_t to_utf8_limited(cell* s, uint8_t* out, uint32_t budget, int32_t limit, bool terminate) {
    text_range r = range_of(s, limit > 0 ? limit : -1);
    uint32_t written = 0;
    for (uint32_t i = 0; i < r.count && written < budget; i++) {
        uint32_t cp = string::get_char(r.start + i * r.unit, r.unit);
        written += encode_utf8_limited(cp, out + written, budget - written);
    }
    if (terminate) out[written] = 0;
    return written;
}

// ---- strings to UTF-16 ----

const char16_t* to_utf16(cell* s, int32_t& count, bool crlf) {
    text_range r = range_of(s, count);
    uint64_t units = r.count + 1;
    for (uint32_t i = 0; i < r.count; i++) {
        uint32_t cp = string::get_char(r.start + i * r.unit, r.unit);
        if ((cp == '\n' && crlf) || cp > 0xFFFF) units++;
    }
    memory::series_buffer* side = side_buffer(s, units * 2);
    r = range_of(s, count);
    auto* out = reinterpret_cast<char16_t*>(side->head_ptr());
    char16_t* w = out;
    for (uint32_t i = 0; i < r.count; i++) {
        uint32_t cp = string::get_char(r.start + i * r.unit, r.unit);
        if (cp == '\n' && crlf) *w++ = u'\r';
        uint32_t n = encode_utf16(cp, w);
        if (n == 0) return nullptr;
        w += n;
    }
    *w = 0;
    side->tail = side->offset + uint32_t((w - out) * 2);
    count = int32_t(w - out);
    return out;
}

// ---- UTF-8 to strings ----

node utf8_to_string(const uint8_t* bytes, uint32_t count, memory::series_buffer* target,
                    uint32_t* left, bool lines) {
    memory::series_buffer* b =
        target ? room_for(target, count) : memory::buffer(memory::alloc_series(count ? count : 1, 1, 0));
    if (left) *left = 0;
    if (count == 0) return b->owner;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + count;
    if (count > 2 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;

    text_writer w(b);
    while (p < end) {
        if (*p < 0x80 && !(lines && *p == '\r')) {
            p = w.put_ascii(p, end, lines);
            continue;
        }
        uint32_t len = uint32_t(end - p);
        int32_t cp = utf8_decode_checked(p, len);
        if (cp < 0) {
            w.finish();
            if (left) {
                *left = uint32_t(end - p);
                return w.b->owner;
            }
            // A sequence cut off by the end, with no later chunk to
            // complete it, is malformed.
            fire_invalid_utf8(p, uint32_t(end - p));
        }
        p += len;
        if (cp == '\r' && lines) {
            if (p < end && *p == '\n') continue;
            cp = '\n';
        }
        w.put(uint32_t(cp), uint64_t(end - p));
    }
    w.finish();
    return w.b->owner;
}

node utf8_to_new_string(const uint8_t* bytes, uint32_t count) {
    return utf8_to_string(bytes, count, nullptr, nullptr, false);
}

// ---- UTF-16LE to strings ----

node utf16_to_string(const uint8_t* bytes, uint32_t count, cell* target, bool lines) {
    if (!bytes) {
        memory::series_buffer* side = memory::buffer(string_side(target));
        bytes = side->head_ptr();
    }
    uint32_t unit = 1;
    for (uint32_t i = 0; i < count; i++) {
        uint8_t high = bytes[2 * i + 1];
        if (high >= 0xD8 && high <= 0xDF) {
            unit = 4;
            break;
        }
        if (high) unit = 2;
    }
    memory::series_buffer* b;
    if (target) {
        b = series_buffer_of(target);
        b->flags = (b->flags & ~memory::UNIT_MASK) | unit;
        b = room_for(b, count);
    } else {
        b = memory::buffer(count ? memory::alloc_series(count, unit, 0) : memory::alloc_series(1, 2, 0));
        b->flags |= memory::FLAG_UTF16;
    }
    if (count == 0) return b->owner;
    unit = b->unit();
    uint8_t* out = b->head_ptr();
    uint32_t n = 0;
    if (unit == 2 && !lines) {
        std::memcpy(out, bytes, size_t(count) * 2);
        n = count;
    } else {
        for (uint32_t i = 0; i < count; i++) {
            uint32_t cp = read_u16(bytes + 2 * i);
            if (cp == '\r' && lines) continue;
            if (unit == 4 && cp >= 0xD800 && cp <= 0xDFFF) {
                uint32_t low = i + 1 < count ? read_u16(bytes + 2 * (i + 1)) : 0;
                if (cp >= 0xDC00 || low < 0xDC00 || low > 0xDFFF) {
                    b->tail = b->offset + n * unit;
                    fire_bad_utf16(cp);
                }
                cp = (((cp & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
                i++;
            }
            string::put_char(out + n * unit, unit, cp);
            n++;
        }
    }
    b->tail = b->offset + n * unit;
    return b->owner;
}

namespace {

const uint16_t cp1251_high[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

}  // namespace

node cp1251_to_string(const uint8_t* bytes, uint32_t count, memory::series_buffer* target,
                      bool lines) {
    memory::series_buffer* b =
        target ? room_for(target, count) : memory::buffer(memory::alloc_series(count ? count : 1, 1, 0));
    text_writer w(b);
    for (uint32_t i = 0; i < count; i++) {
        uint32_t cp = bytes[i] < 0x80 ? bytes[i] : cp1251_high[bytes[i] - 0x80];
        if (cp == '\r' && lines) {
            if (i + 1 < count && bytes[i + 1] == '\n') continue;
            cp = '\n';
        }
        w.put(cp, count - i - 1);
    }
    w.finish();
    return w.b->owner;
}

// ---- widening ----

memory::series_buffer* widen(memory::series_buffer* b, uint32_t from, uint32_t to) {
    uint32_t count = b->used() / from;
    uint64_t needed = uint64_t(count) * to + to;
    const uint8_t* src = b->head_ptr();
    memory::series_buffer* nb = b;
    if (b->size - b->offset < needed) {
        // The abandoned buffer stays readable until the next collection,
        // so the units convert straight from it into the new one.
        uint64_t grown = uint64_t(b->size - b->offset) / from * to;
        if (grown < needed) grown = needed;
        nb = memory::expand(b, int64_t(grown));
    }
    uint8_t* dst = nb->head_ptr();
    switch (from * 8 + to) {
        case 1 * 8 + 2:
            for (uint32_t i = count; i-- > 0;) string::put_char(dst + i * 2, 2, src[i]);
            break;
        case 1 * 8 + 4:
            for (uint32_t i = count; i-- > 0;) string::put_char(dst + i * 4, 4, src[i]);
            break;
        case 2 * 8 + 4:
            for (uint32_t i = count; i-- > 0;) string::put_char(dst + i * 4, 4, string::get_char(src + i * 2, 2));
            break;
        default:
            unreachable_switch();
    }
    nb->flags = (nb->flags & ~memory::UNIT_MASK) | to;
    nb->tail = nb->offset + count * to;
    return nb;
}

memory::series_buffer* widen_1_to_2(memory::series_buffer* b) { return widen(b, 1, 2); }
memory::series_buffer* widen_1_to_4(memory::series_buffer* b) { return widen(b, 1, 4); }
memory::series_buffer* widen_2_to_4(memory::series_buffer* b) { return widen(b, 2, 4); }

// ---- single code points, checked ----

namespace {

[[noreturn]] void fire_invalid_char(uint32_t cp) {
    cell value{TYPE_INTEGER, 0, cp, 0};
    fire(err::script_invalid_char, &value);
}

// Range of the second byte allowed after a lead byte; the rest of the
// followers are always 80h-BFh. The narrow ranges exclude overlong forms
// (E0, F0), surrogates (ED) and values above 10FFFFh (F4).
struct follower_range {
    uint8_t low, high;
};
inline follower_range second_byte_range(uint8_t lead) {
    switch (lead) {
        case 0xE0: return {0xA0, 0xBF};
        case 0xED: return {0x80, 0x9F};
        case 0xF0: return {0x90, 0xBF};
        case 0xF4: return {0x80, 0x8F};
        default: return {0x80, 0xBF};
    }
}

}  // namespace

// The error's argument is a binary! of the (up to) four bytes that start
// the bad sequence.
void fire_invalid_utf8(const uint8_t* p, uint32_t available) {
    uint32_t n = available < 4 ? available : 4;
    node bytes = memory::alloc_bytes(4);
    memory::series_buffer* b = memory::buffer(bytes);
    std::memcpy(b->head_ptr(), p, n);
    b->tail = b->offset + n;
    cell value{TYPE_BINARY, 0, bytes, 0};
    fire(err::access_invalid_utf8, &value);
}

int32_t utf8_decode_checked(const uint8_t* p, uint32_t& length) {
    uint32_t available = length;
    uint8_t lead = p[0];
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    uint32_t need;
    uint32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
        cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        cp = lead & 0x07u;
    } else {
        fire_invalid_utf8(p, available);
    }
    // Followers already present are checked first: a sequence that is bad
    // so far is an error even when the input ends inside it.
    follower_range r = second_byte_range(lead);
    for (uint32_t i = 1; i < need && i < available; i++) {
        uint8_t f = p[i];
        if (f < r.low || f > r.high) fire_invalid_utf8(p, available);
        r = {0x80, 0xBF};
        cp = (cp << 6) | (f & 0x3Fu);
    }
    if (available < need) return -1;
    if (cp == 0xFFFE) fire_invalid_utf8(p, available);
    length = need;
    return int32_t(cp);
}

uint32_t utf8_char_size(uint32_t cp) {
    if (cp > MAX_CODE_POINT) fire_invalid_char(cp);
    return code_point_size(cp);
}

uint32_t encode_utf8(uint32_t cp, uint8_t* out) {
    if (cp > MAX_CODE_POINT) fire_invalid_char(cp);
    return put_utf8(cp, out);
}

uint32_t encode_utf8_limited(uint32_t cp, uint8_t* out, uint32_t budget) {
    uint8_t full[4];
    uint32_t n = encode_utf8(cp, full);
    if (budget < n) n = budget;
    std::memcpy(out, full, n);
    return n;
}

uint64_t utf8_size(const uint8_t* begin, const uint8_t* end, uint32_t unit) {
    uint64_t total = 0;
    switch (unit) {
        case 1:
            for (const uint8_t* p = begin; p < end; p++) total += *p < 0x80 ? 1 : 2;
            return total;
        case 2:
        case 4:
            for (const uint8_t* p = begin; p < end; p += unit) {
                uint32_t cp;
                if (unit == 2) {
                    uint16_t v;
                    std::memcpy(&v, p, 2);
                    cp = v;
                } else {
                    std::memcpy(&cp, p, 4);
                }
                total += utf8_char_size(cp);
            }
            return total;
        default:
            unreachable_switch();
    }
}

}  // namespace zef::unicode
