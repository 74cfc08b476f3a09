// The zefbin readers of both forms, the container's header and symbol
// table, and the resolution of reference paths.
//
// Input is untrusted. Every read is bounded by the end of the data; every
// size is computed in 64 bits and checked against what remains before
// anything is allocated; every index that a rebuilt value keeps (a word's
// slot, a native's table number, a shared record's target) is checked
// against what it indexes; nesting is capped. A failed check raises
// script/zb-invalid-record with the 1-based position of the read.
//
// Decoding allocates but never reaches a safe point, so no collection runs
// while values are half built; they hang from the destination block from
// the moment they are made.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/base/native_table.h"
#include "runtime/base/series.h"
#include "runtime/codecs/zstd.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/image_buffer.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/date.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/numbers/money.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/objects/function.h"
#include "runtime/datatypes/objects/native.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/series/map.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/zefbin/zefbin.h"
#include "runtime/datatypes/zefbin/zefbin_internal.h"

namespace zef::zefbin {

namespace {

struct reader {
    const uint8_t* p;
    const uint8_t* end;
    const uint8_t* body;  // where the body's bytes start
    int64_t body_at;      // position of `body` in the container, for errors
    bool compact;
    // The symbol table: count, offsets (u32 each), the names area.
    uint32_t symbol_count = 0;
    const uint8_t* offsets = nullptr;
    const uint8_t* names = nullptr;
    uint32_t names_size = 0;
    std::vector<uint32_t> symbols;  // made symbol ids, 0 until first use
    // The global words' slots by symbol, -1 until first use: most words of
    // code are global, and this spares a lookup for each.
    std::vector<int32_t> globals;
    node destination;
    uint32_t base;  // index of this decode's first cell in the destination
    uint32_t depth = 0;
};

[[noreturn]] void corrupt(const reader& r) {
    cell position{TYPE_INTEGER, 0, uint32_t(int32_t(r.body_at + (r.p - r.body) + 1)), 0};
    fire(err::script_zb_invalid_record, &position);
}

uint64_t remaining(const reader& r) { return uint64_t(r.end - r.p); }
void need(const reader& r, uint64_t n) {
    if (remaining(r) < n) corrupt(r);
}

uint8_t get_u8(reader& r) {
    need(r, 1);
    return *r.p++;
}
uint32_t get_u32(reader& r) {
    need(r, 4);
    uint32_t v = uint32_t(r.p[0]) | uint32_t(r.p[1]) << 8 | uint32_t(r.p[2]) << 16 |
                 uint32_t(r.p[3]) << 24;
    r.p += 4;
    return v;
}
// At most 5 bytes; a fifth byte with any of its bits 4 to 7 set would
// carry bits past the 32 of the value.
uint32_t get_varint(reader& r) {
    uint32_t v = 0;
    for (int i = 0; i < 5; i++) {
        uint8_t b = get_u8(r);
        if (i == 4 && (b & 0xF0)) {
            r.p--;
            corrupt(r);
        }
        v |= uint32_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return v;
    }
    return v;
}
int32_t get_zigzag(reader& r) {
    uint32_t u = get_varint(r);
    return int32_t((u >> 1) ^ (0u - (u & 1)));
}
uint32_t get_count(reader& r) { return r.compact ? get_varint(r) : get_u32(r); }
int32_t get_signed(reader& r) { return r.compact ? get_zigzag(r) : int32_t(get_u32(r)); }
// A count or index that must not be negative as a 32-bit value.
uint32_t get_size(reader& r) {
    uint32_t v = get_count(r);
    if (int32_t(v) < 0) corrupt(r);
    return v;
}
const uint8_t* get_bytes(reader& r, uint64_t n) {
    need(r, n);
    const uint8_t* at = r.p;
    r.p += n;
    return at;
}
void skip_pad4(reader& r, uint64_t n) {
    if (!r.compact) get_bytes(r, (4 - n % 4) % 4);
}

bool valid_utf8(const uint8_t* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        uint8_t c = s[i];
        size_t more = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 9;
        if (more == 9 || i + more >= n + (more == 0 ? 1 : 0)) return false;
        for (size_t k = 1; k <= more; k++)
            if ((s[i + k] & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

// A symbol by its table index: the name runs from its offset to the next
// NUL inside the names area.
uint32_t symbol_at(reader& r, uint32_t i) {
    if (r.symbols[i]) return r.symbols[i];
    const uint8_t* o = r.offsets + 4 * size_t(i);
    uint32_t offset = uint32_t(o[0]) | uint32_t(o[1]) << 8 | uint32_t(o[2]) << 16 | uint32_t(o[3]) << 24;
    if (offset >= r.names_size) corrupt(r);
    const uint8_t* name = r.names + offset;
    const void* nul = std::memchr(name, 0, r.names_size - offset);
    if (!nul) corrupt(r);
    size_t length = size_t(static_cast<const uint8_t*>(nul) - name);
    if (length == 0 || !valid_utf8(name, length)) corrupt(r);
    r.symbols[i] = symbol::make_from_utf8(name, uint32_t(length));
    return r.symbols[i];
}

uint32_t get_symbol_index(reader& r) {
    uint32_t i = get_count(r);
    if (i >= r.symbol_count) corrupt(r);
    return i;
}

uint32_t get_symbol(reader& r) { return symbol_at(r, get_symbol_index(r)); }

// ---- building ----

// Every block the reader fills is a cell series: its length is its used
// bytes over 16, which spares the division by the unit of length().
uint32_t cells_in(node n) { return memory::buffer(n)->used() / sizeof(cell); }

// Blocks are made with room for their elements, so the tail is nearly
// always free: only a full buffer takes the call that grows it.
void push_cell(node parent, const cell& c) {
    memory::series_buffer* b = memory::buffer(parent);
    if (b->full()) {
        *cell_ops::alloc_tail(b) = c;
        return;
    }
    *b->cells_tail() = c;
    b->tail += sizeof(cell);
}
uint32_t append(node parent, const cell& c) {
    push_cell(parent, c);
    return cells_in(parent) - 1;
}
cell* at(node parent, uint32_t i) { return memory::buffer(parent)->cells() + i; }

struct head {
    uint32_t type;
    bool nl;
    bool shared;
    bool f;         // compact variant flag
    uint32_t bits;  // fixed header word
};

// Records other than the common ones below: the general path.
[[gnu::noinline]] void read_other(reader& r, node parent);
cell first_global_word(reader& r, uint32_t type, uint32_t table_index);

// A word of the global context by its symbol table index.
inline cell global_word(reader& r, uint32_t type, uint32_t table_index) {
    int32_t slot = r.globals[table_index];
    if (slot < 0) return first_global_word(r, type, table_index);
    return cell{type, _context::ctx.global, r.symbols[table_index], uint32_t(slot)};
}

// The records that most of code is made of, a small integer and a word
// of the global context whose symbol index takes one or two bytes, with
// or without the new-line mark, read without the general path; false for
// any other, with nothing read.
inline bool read_common(reader& r, node parent) {
    const uint8_t* p = r.p;
    const uint8_t* end = r.end;
    bool nl = p < end && *p == CP_NEW_LINE;
    p += nl;
    if (p >= end) return false;
    uint8_t b = *p++;
    cell c;
    if (b >= CP_SMALL_INT && b < CP_NEW_LINE) {
        c = cell{TYPE_INTEGER, 0, uint32_t(b & 0x3F), 0};
    } else {
        if (b < TYPE_WORD || b > TYPE_REFINEMENT || p >= end) return false;
        uint32_t table_index = *p++;
        if (table_index >= 0x80) {
            if (p >= end || *p >= 0x80) return false;
            table_index = (table_index & 0x7F) | uint32_t(*p++) << 7;
        }
        if (table_index >= r.symbol_count) return false;
        r.p = p;  // where a bad name in the table is reported
        c = global_word(r, b, table_index);
    }
    if (nl) c.header |= FLAG_NEW_LINE;
    r.p = p;
    push_cell(parent, c);
    return true;
}

// The common records are read inline in the loops that fill a series,
// so that only the others pay for the general path's frame.
inline void read_record(reader& r, node parent) {
    if (r.compact && read_common(r, parent)) return;
    read_other(r, parent);
}

// ---- reference paths ----

// The cell at index k of a series or a values block, or a failed check.
cell cell_at(reader& r, node n, int64_t k) {
    if (n == 0 || k < 0 || uint64_t(k) >= memory::buffer(n)->length()) corrupt(r);
    return memory::buffer(n)->cells()[k];
}

node values_node(node ctx) { return _context::stack_q(ctx) ? 0 : context_values(_context::context_cell(ctx)); }

// The context a word is bound to, or that an object, error, function or
// operator over a function holds.
node context_of(const cell& c) {
    uint32_t t = type_of(&c);
    if (any_word_q(t)) return word_context(&c);
    if (t == TYPE_OBJECT || t == TYPE_ERROR) return object_context(&c);
    return function_context(&c);
}

// Follows the indexes from the values this decode appended so far.
cell resolve(reader& r, const std::vector<int32_t>& path) {
    if (path.empty()) corrupt(r);
    cell current = cell_at(r, r.destination, int64_t(r.base) + path[0]);
    for (size_t i = 1; i < path.size(); i++) {
        int32_t k = path[i];
        uint32_t t = type_of(&current);
        if (t == TYPE_OP)
            t = op::source_type(&current) == TYPE_FUNCTION ? TYPE_FUNCTION : TYPE_NATIVE;
        if (any_word_q(t)) {
            node ctx = word_context(&current);
            if (ctx == 0) corrupt(r);
            if (!_context::stack_q(ctx)) {
                current = cell_at(r, values_node(ctx), k);
                continue;
            }
            current = *_context::owner_cell(ctx);
            t = type_of(&current);
            if (t != TYPE_FUNCTION) corrupt(r);
        }
        if (block_family_q(t) || t == TYPE_HASH || t == TYPE_MAP) {
            current = cell_at(r, series_node(&current), k);
        } else if (t == TYPE_OBJECT) {
            current = cell_at(r, values_node(object_context(&current)), k);
        } else if (t == TYPE_ERROR) {
            current = cell_at(r, values_node(object_context(&current)), int64_t(k) + error::FIELD_ARG1);
        } else if (t == TYPE_NATIVE || t == TYPE_ACTION) {
            current = cell_at(r, function_spec(&current), k);
        } else if (t == TYPE_FUNCTION) {
            if (k == 1) {
                current = *function::more_cell(&current, function::MORE_BODY);
                if (type_of(&current) != TYPE_BLOCK) corrupt(r);
            } else if (k == 0) {
                node spec = function_spec(&current);
                if (i + 1 == path.size()) current = cell{TYPE_BLOCK, 0, spec, 0};
                else current = cell_at(r, spec, path[++i]);
            } else {
                corrupt(r);
            }
        } else {
            corrupt(r);
        }
    }
    return current;
}

std::vector<int32_t> read_path(reader& r) {
    if (!r.compact && (get_u32(r) & 0xFF) != FX_REFERENCE) corrupt(r);
    uint32_t n = get_count(r);
    if (n == 0 || n > MAX_PATH || n > remaining(r)) corrupt(r);
    std::vector<int32_t> path(n);
    for (uint32_t i = 0; i < n; i++) path[i] = int32_t(get_count(r));
    return path;
}

// ---- scalars ----

void read_double(reader& r, const head& h, cell& c, bool percent) {
    c = cell{h.type, 0, 0, 0};
    if (r.compact) {
        if (h.f) {
            int32_t n = get_zigzag(r);
            cell_ops::set_double(&c, percent ? double(n) / 100.0 : double(n));
        } else {
            uint64_t bits;
            std::memcpy(&bits, get_bytes(r, 8), 8);
            set_double_bits(&c, bits);
        }
        return;
    }
    uint32_t high = get_u32(r);
    set_double_bits(&c, uint64_t(high) << 32 | get_u32(r));
}

// A date whose fields are out of range could index the calendar tables;
// only the packed words of a real date are taken.
void check_date(reader& r, uint32_t bits) {
    int32_t month = date::month_of(bits), day = date::day_of(bits);
    if (month < 1 || month > 12 || day < 1 || day > 31) corrupt(r);
    int64_t days = date::to_days(date::year_of(bits), month, day);
    int32_t year = date::year_of(bits);
    if (year < -16384 || year > 16383) corrupt(r);
    uint32_t again = date::from_days(days, date::zone_of(bits), (bits & date::TIME_BIT) != 0);
    if (again != bits) corrupt(r);
}

void check_money(reader& r, const cell& c) {
    const uint8_t* digits = money::digits(&c);
    for (uint32_t i = 0; i < money::DIGIT_BYTES; i++)
        if ((digits[i] >> 4) > 9 || (digits[i] & 15) > 9) corrupt(r);
    uint32_t currency = money::currency(&c);
    if (currency != 0 && !money::currency_word(currency)) corrupt(r);
}

// ---- series ----

int32_t read_head(reader& r, const head& h) {
    if (r.compact && !h.f) return 0;
    return int32_t(get_size(r));
}

void read_bytes(reader& r, const head& h, node parent) {
    int32_t headi = read_head(r, h);
    uint32_t unit = 1;
    uint64_t length;
    if (r.compact) {
        if (h.type == TYPE_BINARY) {
            length = get_size(r);
        } else {
            uint32_t v = get_count(r);
            if ((v & 3) == 3) corrupt(r);
            unit = 1u << (v & 3);
            length = v >> 2;
        }
    } else {
        if (h.type != TYPE_BINARY) unit = (h.bits >> 8) & 0xFF;
        if (unit != 1 && unit != 2 && unit != 4) corrupt(r);
        length = get_size(r);
    }
    uint64_t bytes = length * unit;
    if (bytes > remaining(r) || uint64_t(headi) > length) corrupt(r);
    const uint8_t* data = r.p;
    if (unit == 4)
        for (uint64_t i = 0; i < length; i++)
            if (string::get_char(data + 4 * i, 4) > 0x10FFFF) corrupt(r);
    get_bytes(r, bytes);
    skip_pad4(r, bytes);
    node n = h.type == TYPE_BINARY ? memory::alloc_bytes(int64_t(bytes ? bytes : 1))
                                   : memory::alloc_string(int64_t(length), unit);
    memory::series_buffer* b = memory::buffer(n);
    std::memcpy(b->head_ptr(), data, bytes);
    b->tail = b->offset + uint32_t(bytes);
    append(parent, cell{h.type, uint32_t(headi), n, 0});
}

bool vector_width_q(uint32_t type, uint32_t unit) {
    if (type == TYPE_INTEGER || type == TYPE_CHAR) return unit == 1 || unit == 2 || unit == 4;
    if (type == TYPE_FLOAT || type == TYPE_PERCENT) return unit == 4 || unit == 8;
    return false;
}

void read_vector(reader& r, const head& h, node parent) {
    int32_t headi = read_head(r, h);
    uint32_t unit, element;
    uint64_t length;
    if (r.compact) {
        uint8_t b = get_u8(r);
        element = b >> 2;
        unit = 1u << (b & 3);
        length = get_size(r);
    } else {
        unit = (h.bits >> 8) & 0xFF;
        length = get_size(r);
        element = get_u32(r);
    }
    if (!vector_width_q(element, unit)) corrupt(r);
    uint64_t bytes = length * unit;
    if (bytes > remaining(r) || uint64_t(headi) > length) corrupt(r);
    const uint8_t* data = get_bytes(r, bytes);
    skip_pad4(r, bytes);
    node n = memory::alloc_series(int64_t(length ? length : 1), unit, 0);
    memory::series_buffer* b = memory::buffer(n);
    std::memcpy(b->head_ptr(), data, bytes);
    b->tail = b->offset + uint32_t(bytes);
    append(parent, cell{TYPE_VECTOR, uint32_t(headi), n, element});
}

void read_block(reader& r, const head& h, node parent) {
    int32_t headi = read_head(r, h);
    uint32_t n = get_size(r);
    if (n > remaining(r)) corrupt(r);  // every record takes a byte at least
    node cells = memory::alloc_cells(n ? n : 1);
    uint32_t t = h.type == TYPE_HASH ? TYPE_BLOCK : h.type;
    uint32_t slot = append(parent, cell{t, uint32_t(headi), cells, 0});
    for (uint32_t i = 0; i < n; i++) read_record(r, cells);
    if (uint32_t(headi) > n) corrupt(r);
    if (h.type == TYPE_HASH) {
        cell block = *at(parent, slot);
        set_series_head(&block, 0);
        node table = hashtable::make_table(int32_t(n ? n : 1), &block, hashtable::KIND_HASH, 0);
        cell* c = at(parent, slot);
        cell_ops::set_type(c, TYPE_HASH);
        set_hash_table(c, table);
    }
}

void read_map(reader& r, node parent) {
    uint32_t n = get_size(r);
    if (n % 2 || n > remaining(r)) corrupt(r);
    node pairs = memory::alloc_cells(n ? n : 2);
    uint32_t slot = append(parent, cell{TYPE_BLOCK, 0, pairs, 0});
    for (uint32_t i = 0; i < n; i++) read_record(r, pairs);
    for (uint32_t i = 0; i < n; i += 2) {
        // What map! refuses as a key it could not find again.
        cell* key = at(pairs, i);
        if (!map::key_type_q(type_of(key))) corrupt(r);
        if (type_of(key) >= TYPE_WORD && type_of(key) <= TYPE_GET_WORD) cell_ops::set_type(key, TYPE_SET_WORD);
        if (at(pairs, i + 1)->header == 0) at(pairs, i + 1)->header = TYPE_UNSET;
    }
    cell m = *at(parent, slot);
    map::make_at(&m, &m, int32_t(n ? n : 2));
    *at(parent, slot) = m;
}

void read_bitset(reader& r, const head& h, node parent) {
    bool complemented = r.compact ? h.f : (h.bits & FX_COMPLEMENT) != 0;
    uint32_t count = get_size(r);
    if (count > remaining(r)) corrupt(r);
    const uint8_t* data = get_bytes(r, count);
    skip_pad4(r, count);
    node n = memory::alloc_bytes_filled(count ? count : 16, complemented ? 0xFF : 0x00);
    memory::series_buffer* b = memory::buffer(n);
    std::memcpy(b->head_ptr(), data, count);
    b->tail = b->offset + count;
    if (complemented) b->flags |= memory::FLAG_COMPLEMENT;
    append(parent, cell{TYPE_BITSET, 0, n, 0});
}

void read_image(reader& r, const head& h, node parent) {
    int32_t headi = read_head(r, h);
    uint32_t width, height;
    if (r.compact) {
        width = get_count(r);
        height = get_count(r);
    } else {
        uint32_t size = get_u32(r);
        width = size & 0xFFFF;
        height = size >> 16;
    }
    if (width > 0xFFFF || height > 0xFFFF) corrupt(r);
    uint64_t count = uint64_t(width) * height;
    if (count * 4 > remaining(r) || uint64_t(headi) > count) corrupt(r);
    std::vector<uint32_t> pixels(count);
    const uint8_t* bytes = get_bytes(r, count * 4);
    if (count) std::memcpy(pixels.data(), bytes, count * 4);
    node n = count ? OS_image::copy(pixels.data(), width, height, uint64_t(width) * 4) : 0;
    cell c{};
    image::init_image(&c, n, width, height);
    set_series_head(&c, uint32_t(headi));
    append(parent, c);
}

// ---- contexts, objects, functions ----

struct context_header {
    uint32_t kind;
    bool stack, self, values;
    uint32_t count;
};

context_header read_context_header(reader& r) {
    context_header c{};
    if (r.compact) {
        if (get_u8(r) != TYPE_CONTEXT) {
            r.p--;
            corrupt(r);
        }
        uint8_t flags = get_u8(r);
        c.kind = flags & 3;
        c.stack = flags & CP_CTX_STACK;
        c.self = flags & CP_CTX_SELF;
        c.values = flags & CP_CTX_VALUES;
    } else {
        uint32_t word = get_u32(r);
        if ((word & 0xFF) != TYPE_CONTEXT) {
            r.p -= 4;
            corrupt(r);
        }
        c.kind = (word >> FX_CTX_KIND_SHIFT) & 3;
        c.self = word & FX_CTX_SELF;
        c.stack = word & FX_CTX_STACK;
        c.values = word & FX_CTX_VALUES;
    }
    c.count = get_size(r);
    if (c.count > remaining(r)) corrupt(r);
    return c;
}

// A context with the record's words, none of them twice.
node read_context_words(reader& r, const context_header& c, bool stack, uint32_t kind) {
    node ctx = _context::make(int32_t(c.count), stack, !stack && c.self, 0, kind);
    for (uint32_t i = 0; i < c.count; i++) {
        uint32_t symbol = get_symbol(r);
        int32_t position;
        if (_context::add_symbol(ctx, symbol, true, &position) >= 0) corrupt(r);
    }
    if (!stack) {
        memory::series_buffer* vb = memory::buffer(values_node(ctx));
        vb->tail = vb->offset;
    }
    return ctx;
}

// The values of a heap context, decoded into its values block so that a
// path reaches the ones already made.
void read_context_values(reader& r, const context_header& c, node ctx) {
    node vals = values_node(ctx);
    if (c.values) {
        for (uint32_t i = 0; i < c.count; i++) read_record(r, vals);
    } else {
        for (uint32_t i = 0; i < c.count; i++) append(vals, UNSET_CELL);
    }
}

// A word bound to a context must name one of its slots, by its own name.
void check_word(reader& r, const cell& w) {
    node ctx = word_context(&w);
    int32_t i = word_index(&w);
    if (i < 0 || i >= _context::word_count(ctx)) corrupt(r);
    if (symbol::resolve(word_symbol(_context::word_at(ctx, i))) != symbol::resolve(word_symbol(&w))) corrupt(r);
}

// An owner goes into the parent before its contents are read, so that
// paths reach it; the owner of a word stays in its context, and the word,
// now bound there, takes its place.
uint32_t place(reader& r, node parent, const cell* word, node ctx, const cell& owner) {
    if (!word) return append(parent, owner);
    cell w = *word;
    set_word_context(&w, ctx);
    check_word(r, w);
    return append(parent, w);
}

// The object is placed in the parent before its values are read, or, when
// it is the owner of a word, the word is placed there in its stead.
void read_object(reader& r, const head& h, node parent, const cell* word) {
    int32_t class_id = get_signed(r);
    bool events = r.compact ? h.f : (h.bits & FX_EVENTS) != 0;
    if (events) {
        get_signed(r);
        get_signed(r);
    }
    context_header c = read_context_header(r);
    if (c.stack) corrupt(r);
    node ctx = read_context_words(r, c, false, _context::KIND_OBJECT);
    uint32_t id = zb.codec_q ? object::next_class_id() : uint32_t(class_id);
    cell o{TYPE_OBJECT, ctx, id, 0};
    object::sync_context_copy(&o);
    uint32_t slot = place(r, parent, word, ctx, o);
    read_context_values(r, c, ctx);
    if (events) {
        object::update_events(_context::owner_cell(ctx));
        if (!word) *at(parent, slot) = *_context::owner_cell(ctx);
    }
}

// A block record in a function's spec or body place: its cells go into
// the function's own block, or, shared, the function takes the resolved
// block's series.
node read_function_block(reader& r, node own) {
    head h{};
    h.type = TYPE_BLOCK;
    if (r.compact) {
        uint8_t b = get_u8(r);
        if (b == CP_NEW_LINE) b = get_u8(r);
        if (b == CP_SHARED) {
            h.shared = true;
            b = get_u8(r);
        }
        if ((b & 63) != TYPE_BLOCK || b >= 0x80) {
            r.p--;
            corrupt(r);
        }
        h.f = b & CP_F;
    } else {
        uint32_t word = get_u32(r);
        if ((word & 0xFF) != TYPE_BLOCK) {
            r.p -= 4;
            corrupt(r);
        }
        h.shared = word & FX_SHARED;
    }
    int32_t headi = read_head(r, h);
    if (headi != 0) corrupt(r);
    if (h.shared) {
        cell target = resolve(r, read_path(r));
        if (!compatible_q(TYPE_BLOCK, type_of(&target))) corrupt(r);
        return series_node(&target);
    }
    uint32_t n = get_size(r);
    if (n > remaining(r)) corrupt(r);
    for (uint32_t i = 0; i < n; i++) read_record(r, own);
    return own;
}

void read_function(reader& r, node parent, const cell* word) {
    uint32_t spec_length = get_size(r);
    uint32_t body_length = get_size(r);
    if (spec_length > remaining(r) || body_length > remaining(r)) corrupt(r);
    context_header c = read_context_header(r);
    node ctx = read_context_words(r, c, true, _context::KIND_FUNCTION);
    node spec = memory::alloc_cells(spec_length ? spec_length : 1);
    node body = memory::alloc_cells(body_length ? body_length : 1);
    node more = memory::alloc_cells(function::MORE_CELLS);
    cell* m = memory::buffer(more)->cells();
    m[function::MORE_BODY] = cell{TYPE_BLOCK, 0, body, 0};
    for (uint32_t i = 1; i < function::MORE_CELLS; i++) m[i] = UNSET_CELL;
    memory::buffer(more)->tail = function::MORE_CELLS * sizeof(cell);
    cell f{TYPE_FUNCTION, ctx, spec, more};
    *_context::owner_cell(ctx) = f;
    uint32_t slot = place(r, parent, word, ctx, f);
    node spec_now = read_function_block(r, spec);
    set_function_spec(_context::owner_cell(ctx), spec_now);
    if (!word) set_function_spec(at(parent, slot), spec_now);
    node body_now = read_function_block(r, body);
    // The spec must be one that func accepts and must name exactly the
    // context's words, or a call would lay out a frame the body's words
    // do not index.
    cell spec_cell{TYPE_BLOCK, 0, spec_now, 0};
    stack::push(&spec_cell);
    uint32_t flags = function::validate_spec(&spec_cell);
    node expected = _context::make_from_spec(&spec_cell, true, false, _context::KIND_FUNCTION);
    stack::pop(1);
    if (_context::word_count(expected) != _context::word_count(ctx)) corrupt(r);
    for (int32_t i = 0; i < _context::word_count(ctx); i++)
        if (word_symbol(_context::word_at(expected, i)) != word_symbol(_context::word_at(ctx, i))) corrupt(r);
    f = cell{TYPE_FUNCTION | flags, ctx, spec_now, more};
    set_series_node(function::more_cell(&f, function::MORE_BODY), body_now);
    *_context::owner_cell(ctx) = f;
    if (!word) *at(parent, slot) = f;
}

// ---- words ----

// A boot image's word takes the context of a top-level entry decoded
// before it, at its stored index or, for -1, at its own name there. In
// the fixed form every word names its entry, the global context by -1.
void read_boot_word(reader& r, const head& h, uint32_t table_index, node parent) {
    if (h.shared) corrupt(r);
    // A refusal names the field that fails.
    const uint8_t* entry_at = r.p;
    int32_t entry = r.compact ? int32_t(get_size(r)) : int32_t(get_u32(r));
    if (!r.compact && entry == BOOT_GLOBAL) {
        get_u32(r);  // a global word's slot is found by its name
        push_cell(parent, global_word(r, h.type, table_index));
        return;
    }
    uint64_t k = uint64_t(r.base) + uint32_t(entry);
    if (entry < 0 || k >= cells_in(r.destination) || type_of(at(r.destination, uint32_t(k))) != TYPE_OBJECT) {
        r.p = entry_at;
        corrupt(r);
    }
    node ctx = object_context(at(r.destination, uint32_t(k)));
    const uint8_t* index_at = r.p;
    int32_t index = r.compact ? get_zigzag(r) : int32_t(get_u32(r));
    uint32_t symbol = symbol_at(r, table_index);
    if (index == BOOT_BY_NAME) index = _context::find_symbol(ctx, symbol, false);
    cell w{h.type, ctx, symbol, uint32_t(index)};
    const uint8_t* after = r.p;
    r.p = index_at;
    check_word(r, w);
    r.p = after;
    append(parent, w);
}

// The first use of a global word's symbol table index makes the symbol
// and finds or adds its slot.
cell first_global_word(reader& r, uint32_t type, uint32_t table_index) {
    cell w{type, 0, 0, 0};
    word::make_global(symbol_at(r, table_index), &w);
    r.globals[table_index] = word_index(&w);
    return cell{type, _context::ctx.global, r.symbols[table_index], uint32_t(word_index(&w))};
}

void read_word(reader& r, const head& h, node parent) {
    uint32_t table_index = get_symbol_index(r);
    // The fixed form's bit 25 is a definition in the boot image, where
    // each word record names its binding.
    if (!r.compact && !zb.codec_q) {
        read_boot_word(r, h, table_index, parent);
        return;
    }
    bool global = r.compact ? !h.f : (h.bits & FX_GLOBAL) != 0;
    if (global) {
        if (!r.compact) get_u32(r);
        if (h.shared) corrupt(r);
        push_cell(parent, global_word(r, h.type, table_index));
        return;
    }
    if (r.compact && !zb.codec_q) {
        read_boot_word(r, h, table_index, parent);
        return;
    }
    uint32_t symbol = symbol_at(r, table_index);
    int32_t index = get_signed(r);
    cell w{h.type, 0, symbol, uint32_t(index)};
    if (h.shared) {
        cell target = resolve(r, read_path(r));
        uint32_t t = type_of(&target);
        bool ok = any_word_q(t) || t == TYPE_OBJECT || t == TYPE_FUNCTION || t == TYPE_ERROR ||
                  (t == TYPE_OP && op::source_type(&target) == TYPE_FUNCTION);
        if (!ok || context_of(target) == 0) corrupt(r);
        set_word_context(&w, context_of(target));
        check_word(r, w);
        append(parent, w);
        return;
    }
    // The owner record follows in place.
    head owner{};
    if (r.compact) {
        uint8_t b = get_u8(r);
        owner.type = b & 63;
        owner.f = b & CP_F;
        if (b >= 0x80 || (owner.type != TYPE_OBJECT && owner.type != TYPE_FUNCTION)) {
            r.p--;
            corrupt(r);
        }
    } else {
        owner.bits = get_u32(r);
        owner.type = owner.bits & 0xFF;
        if ((owner.type != TYPE_OBJECT && owner.type != TYPE_FUNCTION) || (owner.bits & FX_SHARED)) {
            r.p -= 4;
            corrupt(r);
        }
    }
    if (owner.type == TYPE_OBJECT) read_object(r, owner, parent, &w);
    else read_function(r, parent, &w);
}

// ---- shared records ----

void read_shared(reader& r, const head& h, node parent) {
    uint32_t t = h.type;
    int32_t headi = 0;
    if (block_family_q(t) || t == TYPE_HASH || string_family_q(t) || t == TYPE_BINARY ||
        t == TYPE_VECTOR || t == TYPE_IMAGE)
        headi = read_head(r, h);
    else if (t != TYPE_MAP && t != TYPE_BITSET && t != TYPE_OBJECT && t != TYPE_FUNCTION)
        corrupt(r);
    cell target = resolve(r, read_path(r));
    uint32_t rt = type_of(&target);
    cell c = target;
    if (t == TYPE_OBJECT) {
        bool ok = any_word_q(rt) || rt == TYPE_OBJECT;
        if (!ok || context_of(target) == 0 || _context::stack_q(context_of(target))) corrupt(r);
        c = *_context::owner_cell(context_of(target));
        if (type_of(&c) != TYPE_OBJECT) corrupt(r);
    } else if (t == TYPE_FUNCTION) {
        if (rt == TYPE_OP && op::source_type(&target) == TYPE_FUNCTION) {
            c.header = TYPE_FUNCTION;
        } else {
            bool ok = any_word_q(rt) || rt == TYPE_FUNCTION;
            if (!ok || context_of(target) == 0) corrupt(r);
            c = *_context::owner_cell(context_of(target));
            if (type_of(&c) != TYPE_FUNCTION) corrupt(r);
        }
    } else {
        if (!compatible_q(t, rt)) corrupt(r);
        bool keeps_type = t == TYPE_VECTOR || t == TYPE_HASH || t == TYPE_IMAGE || t == TYPE_BITSET ||
                          t == TYPE_MAP || rt == TYPE_HASH;
        if (!keeps_type) {
            c = cell{t, uint32_t(headi), series_node(&target), 0};
        } else {
            c.header = target.header & ~FLAG_NEW_LINE;
            if (t != TYPE_MAP && t != TYPE_BITSET) set_series_head(&c, uint32_t(headi));
        }
    }
    c.header &= ~FLAG_NEW_LINE;
    append(parent, c);
}

// ---- records ----

void read_native(reader& r, const head& h, node parent) {
    uint32_t number = get_size(r);
    // User data may name only what start-up made; the boot image makes it.
    if (zb.codec_q ? !native::startup_value(h.type, number)
                   : h.type == TYPE_NATIVE ? !natives::entry(number) : number < 1 || number > ACTION_COUNT)
        corrupt(r);
    cell* scratch = block::push_only_star(1);
    node holder = series_node(scratch);
    // The spec's cells form the native's own level, so that a path into
    // it counts them from 0.
    if (r.compact) {
        if (get_u8(r) != TYPE_BLOCK) {
            r.p--;
            corrupt(r);
        }
    } else {
        if (get_u32(r) != TYPE_BLOCK || get_u32(r) != 0) corrupt(r);
    }
    uint32_t n = get_size(r);
    if (n > remaining(r)) corrupt(r);
    for (uint32_t i = 0; i < n; i++) read_record(r, holder);
    cell spec_cell{TYPE_BLOCK, 0, holder, 0};
    cell* v = native::push(h.type, &spec_cell, number);
    cell value = *v;
    stack::pop(2);
    if (!zb.codec_q) native::keep_startup_value(&value);
    append(parent, value);
}

void read_error(reader& r, node parent) {
    uint32_t code = get_size(r);
    cell code_cell{TYPE_INTEGER, 0, code, 0};
    // Only a code the catalog holds makes an error.
    const cell* catalog = error::catalog();
    if (!catalog || code / 100 >= object::word_count(catalog)) corrupt(r);
    const cell* klass = _context::values(object_context(catalog)) + code / 100;
    if (type_of(klass) != TYPE_OBJECT) corrupt(r);
    if (code % 100 + 2 >= object::word_count(klass)) corrupt(r);
    auto make = datatype::implementation<action_sig::make>(TYPE_ERROR, ACT_MAKE);
    cell* e = make(nullptr, &code_cell, TYPE_ERROR);
    cell made = *e;
    stack::pop(1);
    append(parent, made);
    node vals = values_node(object_context(&made));
    memory::series_buffer* vb = memory::buffer(vals);
    vb->tail = vb->offset + error::FIELD_ARG1 * sizeof(cell);
    for (uint32_t f = error::FIELD_ARG1; f <= error::FIELD_STACK; f++) read_record(r, vals);
    append(vals, NONE_CELL);  // files: not stored
}

void read_op(reader& r, node parent) {
    uint32_t before = memory::buffer(parent)->length();
    read_record(r, parent);
    if (memory::buffer(parent)->length() != before + 1) corrupt(r);
    cell* c = at(parent, before);
    uint32_t t = type_of(c);
    if (t != TYPE_NATIVE && t != TYPE_ACTION && t != TYPE_FUNCTION) corrupt(r);
    bool nl = cell_ops::new_line_q(c);
    c->header = TYPE_OP | (t << op::SOURCE_SHIFT) | (nl ? FLAG_NEW_LINE : 0);
}

struct depth_guard {
    reader& r;
    explicit depth_guard(reader& rd) : r(rd) {
        if (++r.depth > MAX_DEPTH) fire(err::internal_too_deep);
    }
    ~depth_guard() { r.depth--; }
};

void read_typed(reader& r, const head& h, node parent) {
    uint32_t t = h.type;
    switch (t) {
        case TYPE_UNSET: case TYPE_NONE: append(parent, cell{t, 0, 0, 0}); return;
        case TYPE_DATATYPE: {
            uint32_t id = get_count(r);
            if (id == 0 || id > datatype::highest_type || !datatype::registry[id].name) corrupt(r);
            cell c;
            datatype::make_at(&c, id);
            append(parent, c);
            return;
        }
        case TYPE_LOGIC: append(parent, cell{TYPE_LOGIC, get_u32(r) ? 1u : 0u, 0, 0}); return;
        case TYPE_CHAR: {
            uint32_t cp = get_count(r);
            if (cp > 0x10FFFF) corrupt(r);
            append(parent, cell{TYPE_CHAR, 0, cp, 0});
            return;
        }
        case TYPE_INTEGER: append(parent, cell{TYPE_INTEGER, 0, uint32_t(get_signed(r)), 0}); return;
        case TYPE_FLOAT: case TYPE_TIME: case TYPE_PERCENT: {
            cell c;
            read_double(r, h, c, t == TYPE_PERCENT);
            append(parent, c);
            return;
        }
        case TYPE_PAIR: {
            int32_t x = get_signed(r);
            int32_t y = get_signed(r);
            append(parent, cell{TYPE_PAIR, 0, uint32_t(x), uint32_t(y)});
            return;
        }
        case TYPE_POINT2D: case TYPE_POINT3D: {
            uint32_t x = get_u32(r);
            uint32_t y = get_u32(r);
            uint32_t z = t == TYPE_POINT3D ? get_u32(r) : 0;
            append(parent, cell{t, x, y, z});
            return;
        }
        case TYPE_DATE: {
            cell c{TYPE_DATE, get_u32(r), 0, 0};
            bool timed = (date_bits(&c) & date::TIME_BIT) != 0;
            if (r.compact) {
                if (timed != h.f) corrupt(r);
                if (timed) {
                    uint32_t low = get_u32(r);
                    set_double_bits(&c, uint64_t(get_u32(r)) << 32 | low);
                }
            } else {
                uint32_t high = get_u32(r);
                uint32_t low = get_u32(r);
                if (timed) set_double_bits(&c, uint64_t(high) << 32 | low);
            }
            check_date(r, date_bits(&c));
            append(parent, c);
            return;
        }
        case TYPE_MONEY: {
            cell c{TYPE_MONEY, 0, 0, 0};
            std::memcpy(money::payload(&c), get_bytes(r, 12), 12);
            bool negative = r.compact ? h.f : (h.bits & FX_NEGATIVE) != 0;
            if (negative) c.header |= money::SIGN_BIT;
            check_money(r, c);
            append(parent, c);
            return;
        }
        case TYPE_TUPLE: {
            uint32_t length;
            uint8_t bytes[12] = {};
            if (r.compact) {
                length = h.f ? get_u8(r) : 3;
                if (length < 3 || length > 12) corrupt(r);
                std::memcpy(bytes, get_bytes(r, length), length);
            } else {
                length = (h.bits >> 8) & 0xFF;
                if (length < 3 || length > 12) corrupt(r);
                std::memcpy(bytes, get_bytes(r, 12), 12);
                std::memset(bytes + length, 0, 12 - length);
            }
            cell c{TYPE_TUPLE | (length << 19), 0, 0, 0};
            std::memcpy(tuple_bytes(&c), bytes, 12);
            append(parent, c);
            return;
        }
        case TYPE_TYPESET: {
            cell c{TYPE_TYPESET, 0, 0, 0};
            if (r.compact) {
                uint32_t n = get_u8(r);
                if (n > 12) corrupt(r);
                std::memcpy(typeset_words(&c), get_bytes(r, n), n);
            } else {
                for (int i = 0; i < 3; i++) typeset_words(&c)[i] = get_u32(r);
            }
            append(parent, c);
            return;
        }
        case TYPE_ISSUE: append(parent, cell{TYPE_ISSUE, 0, get_symbol(r), 0}); return;
        case TYPE_WORD: case TYPE_SET_WORD: case TYPE_GET_WORD: case TYPE_LIT_WORD:
        case TYPE_REFINEMENT:
            read_word(r, h, parent);
            return;
        case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_TAG: case TYPE_EMAIL:
        case TYPE_REF: case TYPE_BINARY:
            read_bytes(r, h, parent);
            return;
        case TYPE_VECTOR: read_vector(r, h, parent); return;
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH:
        case TYPE_GET_PATH: case TYPE_HASH:
            read_block(r, h, parent);
            return;
        case TYPE_MAP: read_map(r, parent); return;
        case TYPE_BITSET: read_bitset(r, h, parent); return;
        case TYPE_IMAGE: read_image(r, h, parent); return;
        case TYPE_CONTEXT: {
            // A context met as a value becomes an object over it.
            r.p -= r.compact ? 1 : 4;
            context_header c = read_context_header(r);
            if (c.stack) corrupt(r);
            node ctx = read_context_words(r, c, false, _context::KIND_OBJECT);
            cell o{TYPE_OBJECT, ctx, zb.codec_q ? object::next_class_id() : 0, 0};
            object::sync_context_copy(&o);
            append(parent, o);
            read_context_values(r, c, ctx);
            return;
        }
        case TYPE_OBJECT: read_object(r, h, parent, nullptr); return;
        case TYPE_FUNCTION: read_function(r, parent, nullptr); return;
        case TYPE_ERROR: read_error(r, parent); return;
        case TYPE_NATIVE: case TYPE_ACTION: read_native(r, h, parent); return;
        case TYPE_OP: read_op(r, parent); return;
        case TYPE_ROUTINE: case TYPE_TRIPLE: case TYPE_HANDLE: case TYPE_PORT: case TYPE_EVENT: {
            cell type = datatype::value(t);
            fire(err::access_no_codec, &type);
        }
        default: corrupt(r);
    }
}

// A definition of the boot image: the word's record and the value's are
// decoded into the destination, the word is set, and neither stays. The
// image puts a boot word's definition just before the word's first use,
// so that the words of a native's spec enter the global context where
// they stood in the source.
void read_definition(reader& r, const head& h, node parent) {
    uint32_t mark = cells_in(r.destination);
    read_typed(r, h, r.destination);
    read_record(r, r.destination);
    if (cells_in(r.destination) != mark + 2) corrupt(r);
    cell word = *at(r.destination, mark);
    cell value = *at(r.destination, mark + 1);
    word::set(&word, &value);
    memory::series_buffer* b = memory::buffer(r.destination);
    b->tail = b->offset + mark * uint32_t(sizeof(cell));
    // At the top a definition is no entry; inside a series it stands
    // before the element it is for.
    if (r.depth > 1) read_record(r, parent);
}

void read_other(reader& r, node parent) {
    depth_guard guard(r);
    head h{};
    uint32_t before = cells_in(parent);
    if (r.compact) {
        uint8_t b;
        bool definition = false;
        for (;;) {
            b = get_u8(r);
            if (b == CP_NEW_LINE) h.nl = true;
            else if (b == CP_SHARED) h.shared = true;
            else if (b == CP_DEFINITION) {
                // Only the boot image defines words.
                if (zb.codec_q) {
                    r.p--;
                    corrupt(r);
                }
                definition = true;
            } else break;
        }
        if (definition) {
            h.type = b & 63;
            h.f = b & CP_F;
            if (b >= 0x80 || h.shared || !any_word_q(h.type)) {
                r.p--;
                corrupt(r);
            }
            read_definition(r, h, parent);
            return;
        }
        if (b >= 0x80) {
            if (h.shared) {
                r.p--;
                corrupt(r);
            }
            if (b < 0xC0) append(parent, cell{TYPE_INTEGER, 0, uint32_t(b & 0x3F), 0});
            else if (b == CP_TRUE || b == CP_FALSE) append(parent, cell{TYPE_LOGIC, b == CP_TRUE ? 1u : 0u, 0, 0});
            else if (b == CP_COPY_BY_PATH) append(parent, resolve(r, read_path(r)));
            else {
                r.p--;
                corrupt(r);
            }
        } else {
            h.f = b & CP_F;
            h.type = b & 63;
            if (h.type == CP_ID_ESCAPE) h.type = get_varint(r);
            if (h.type == 0 || h.type > 0xFF) {
                r.p--;
                corrupt(r);
            }
            if (h.shared && !any_word_q(h.type)) read_shared(r, h, parent);
            else read_typed(r, h, parent);
        }
    } else {
        do h.bits = get_u32(r);
        while ((h.bits & 0xFF) == FX_PADDING);
        h.type = h.bits & 0xFF;
        h.nl = h.bits & FX_NEW_LINE;
        h.shared = h.bits & FX_SHARED;
        if (!zb.codec_q && any_word_q(h.type) && (h.bits & FX_DEFINITION)) {
            if (h.shared) {
                r.p -= 4;
                corrupt(r);
            }
            read_definition(r, h, parent);
            return;
        }
        if (h.type == FX_REFERENCE) {
            r.p -= 4;
            append(parent, resolve(r, read_path(r)));
        } else if (h.shared && !any_word_q(h.type)) {
            read_shared(r, h, parent);
        } else {
            read_typed(r, h, parent);
        }
    }
    if (cells_in(parent) != before + 1) corrupt(r);
    if (h.nl) at(parent, before)->header |= FLAG_NEW_LINE;
}

// ---- the container ----

[[noreturn]] void not_zefbin(bool codec, const cell* payload, const char* report) {
    if (codec) {
        cell p = payload ? *payload : NONE_CELL;
        fire(err::script_invalid_data, &p);
    }
    std::printf("%s\n", report);
    std::fflush(stdout);
    std::_Exit(0);
}

void read_symbol_table(reader& r) {
    uint32_t n, s;
    if (r.compact) {
        n = get_varint(r);
        s = get_varint(r);
    } else {
        n = get_u32(r);
        s = get_u32(r);
    }
    if (int32_t(n) < 0 || int32_t(s) < 0 || uint64_t(n) * 4 > remaining(r)) corrupt(r);
    r.offsets = get_bytes(r, uint64_t(n) * 4);
    if (s > remaining(r)) corrupt(r);
    r.names = get_bytes(r, s);
    if (s > 0 && r.names[s - 1] != 0) corrupt(r);
    r.symbol_count = n;
    r.names_size = s;
    r.symbols.assign(n, 0);
    r.globals.assign(n, -1);
}

struct buffer_release {
    uint8_t* b = nullptr;
    ~buffer_release() { compression::free_buffer(b); }
};

}  // namespace

void decode(const uint8_t* data, size_t length, cell* destination, bool codec, const cell* payload) {
    if (length < 8 || std::memcmp(data, MAGIC, 6) != 0)
        not_zefbin(codec, payload, "Error: Not a Zefbin file!");
    uint8_t flags = data[7];
    reader r;
    r.compact = flags & FLAG_COMPACT;
    r.p = data + 8;
    r.end = data + length;
    r.body = r.p;
    r.body_at = 8;
    r.destination = series_node(destination);
    r.base = memory::buffer(r.destination)->length();
    buffer_release unpacked;
    if (flags & FLAG_COMPRESSED) {
        uint64_t size = remaining(r) >= 4 ? get_u32(r) : 0;
        if (size > remaining(r)) size = 0;
        size_t out = 0;
        if (size) unpacked.b = compression::zstd_decompress_new(r.p, size, &out);
        if (!unpacked.b) not_zefbin(codec, payload, "Error: Zefbin compressed data corrupted!");
        r.p = r.body = unpacked.b;
        r.end = unpacked.b + out;
        r.body_at = 12;
    }
    if (!r.compact && remaining(r) < 8) not_zefbin(codec, payload, "Error: Not a Zefbin file!");
    get_count(r);  // the root count is not read
    uint32_t payload_size = get_count(r);
    if (flags & FLAG_SYMBOLS) read_symbol_table(r);
    // A fixed boot image names nearly every symbol of its table: they are
    // all made at once, before any record.
    if (!codec && !r.compact)
        for (uint32_t i = 0; i < r.symbol_count; i++) symbol_at(r, i);
    if (int32_t(payload_size) < 0 || payload_size > remaining(r)) corrupt(r);
    r.end = r.p + payload_size;
    while (r.p < r.end) read_record(r, r.destination);
}

uint32_t load_boot_image(const uint8_t* image, size_t length) {
    zb.codec_q = false;
    bool active = collector::gc.active;
    collector::gc.active = false;
    uint32_t base = memory::buffer(series_node(&root_cell))->length();
    decode(image, length, &root_cell, false);
    collector::gc.active = active;
    zb.root_base = base;
    return base;
}

}  // namespace zef::zefbin
