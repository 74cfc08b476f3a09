// The zefbin writers of both forms and the container around their records.
// One walk serves both: the forms store the same fields, the fixed one as
// 32-bit words with byte data padded to words, the compact one as varints
// and raw bytes, and the branches below are only where they differ.
//
// The walk builds its output in C++ memory and never allocates a series
// but the result, so no buffer it reads moves under it.
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/image_buffer.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/date.h"
#include "runtime/datatypes/numbers/money.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/objects/function.h"
#include "runtime/datatypes/objects/native.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/zefbin/zefbin.h"
#include "runtime/datatypes/zefbin/zefbin_internal.h"

namespace zef::zefbin {

state zb;

namespace {

struct writer {
    bool compact;
    std::vector<uint8_t> out;
    std::vector<uint32_t> offsets;  // of each symbol's name in `names`
    std::unordered_map<uint32_t, uint32_t> symbol_index;
    std::string names;
    uint32_t depth = 0;
    // The boot image's: its words are bound by their entry among the
    // payload's top-level values, each given its value by a definition
    // just before its first use.
    bool boot = false;
    node boot_context = 0;
    uint32_t boot_entry = 0;
    std::vector<bool> defined;
};

void put_u8(writer& w, uint8_t b) { w.out.push_back(b); }
void put_u32(writer& w, uint32_t v) {
    for (int i = 0; i < 4; i++) w.out.push_back(uint8_t(v >> (8 * i)));
}
void put_varint(std::vector<uint8_t>& out, uint32_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}
void put_zigzag(writer& w, int32_t v) {
    put_varint(w.out, (uint32_t(v) << 1) ^ uint32_t(v >> 31));
}
void put_raw(writer& w, const void* bytes, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    w.out.insert(w.out.end(), p, p + n);
}
// A count or index: a word in the fixed form, a varint in the compact one.
void put_count(writer& w, uint32_t v) {
    if (w.compact) put_varint(w.out, v);
    else put_u32(w, v);
}
void put_signed(writer& w, int32_t v) {
    if (w.compact) put_zigzag(w, v);
    else put_u32(w, uint32_t(v));
}
void pad4(writer& w) {
    if (!w.compact) while (w.out.size() % 4) w.out.push_back(0);
}

// The record's header: the fixed header word with its bits, or the
// compact prefixes and the lead byte with the variant flag.
void begin(writer& w, uint32_t type, bool new_line, bool shared, uint32_t fixed_bits, bool f) {
    if (w.compact) {
        if (new_line) put_u8(w, CP_NEW_LINE);
        if (shared) put_u8(w, CP_SHARED);
        put_u8(w, uint8_t(type | (f ? CP_F : 0)));
        return;
    }
    put_u32(w, type | fixed_bits | (new_line ? FX_NEW_LINE : 0) | (shared ? FX_SHARED : 0));
}

[[noreturn]] void refuse(const cell* v) {
    reset();
    cell value = *v;
    fire(err::access_no_codec, &value);
}

// Symbols enter the table on their first use, by exact spelling: the
// symbol id, not its canonical alias, is the key.
uint32_t symbol_index(writer& w, uint32_t symbol) {
    auto found = w.symbol_index.find(symbol);
    if (found != w.symbol_index.end()) return found->second;
    uint32_t index = uint32_t(w.offsets.size());
    w.offsets.push_back(uint32_t(w.names.size()));
    w.names += symbol::c_text(symbol);
    w.names.push_back('\0');
    if (!w.compact) while (w.names.size() % 8) w.names.push_back('\0');
    w.symbol_index.emplace(symbol, index);
    return index;
}

uint32_t unit_log2(uint32_t unit) { return unit == 1 ? 0 : unit == 2 ? 1 : unit == 4 ? 2 : 3; }

void write_value(writer& w, const cell* value);

struct depth_guard {
    writer& w;
    explicit depth_guard(writer& wr, const cell* v) : w(wr) {
        if (++w.depth > MAX_DEPTH) {
            w.depth = 0;
            reset();
            (void)v;
            fire(err::internal_too_deep);
        }
    }
    ~depth_guard() { w.depth--; }
};

void write_double(writer& w, uint32_t type, bool nl, double d, bool percent) {
    if (w.compact) {
        bool small = false;
        int32_t n = 0;
        if (percent) {
            if (d > -21474836.0 && d < 21474836.0) {
                double scaled = d * 100.0;
                n = int32_t(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);
                small = double(n) / 100.0 == d;
            }
        } else if (d > -2147483000.0 && d < 2147483000.0) {
            n = int32_t(d);
            small = double(n) == d;
        }
        if (small && !(d == 0.0 && std::signbit(d))) {
            begin(w, type, nl, false, 0, true);
            put_zigzag(w, n);
        } else {
            begin(w, type, nl, false, 0, false);
            put_raw(w, &d, 8);
        }
        return;
    }
    // The header of an 8-byte payload starts at a multiple of 8 from the
    // first record.
    if (w.out.size() % 8) put_u32(w, FX_PADDING);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    begin(w, type, nl, false, 0, false);
    put_u32(w, uint32_t(bits >> 32));
    put_u32(w, uint32_t(bits));
}

// The cells of a block-family series or a hash!, from its first cell, as
// the elements of the current level.
void write_cells(writer& w, node n) {
    uint32_t count = memory::buffer(n)->length();
    put_count(w, count);
    for (uint32_t i = 0; i < count; i++) {
        cell element = memory::buffer(n)->cells()[i];
        write_value(w, &element);
    }
}

void write_block(writer& w, const cell* v, bool nl, bool shared) {
    int32_t head = series_head(v);
    begin(w, type_of(v), nl, shared, 0, head != 0);
    if (w.compact) {
        if (head != 0) put_varint(w.out, uint32_t(head));
    } else {
        put_u32(w, uint32_t(head));
    }
    if (!shared) write_cells(w, series_node(v));
}

void write_bytes(writer& w, const cell* v, bool nl, bool shared) {
    uint32_t t = type_of(v);
    memory::series_buffer* b = series_buffer_of(v);
    uint32_t unit = t == TYPE_BINARY ? 1 : b->unit();
    int32_t head = series_head(v);
    uint32_t length = b->length();
    if (t != TYPE_BINARY && unit != 1 && unit != 2 && unit != 4) refuse(v);
    if (w.compact) {
        begin(w, t, nl, shared, 0, head != 0);
        if (head != 0) put_varint(w.out, uint32_t(head));
        if (shared) return;
        if (t == TYPE_BINARY) {
            put_varint(w.out, length);
        } else {
            if (length >= (1u << 30)) refuse(v);
            put_varint(w.out, (length << 2) | unit_log2(unit));
        }
    } else {
        begin(w, t, nl, shared, shared ? 0 : unit << 8, false);
        put_u32(w, uint32_t(head));
        if (shared) return;
        put_u32(w, length);
    }
    put_raw(w, series_buffer_of(v)->head_ptr(), size_t(length) * unit);
    pad4(w);
}

void write_vector(writer& w, const cell* v, bool nl, bool shared) {
    memory::series_buffer* b = series_buffer_of(v);
    uint32_t unit = b->unit();
    int32_t head = series_head(v);
    uint32_t length = b->length();
    uint32_t element = vector_type(v);
    if (w.compact) {
        begin(w, TYPE_VECTOR, nl, shared, 0, head != 0);
        if (head != 0) put_varint(w.out, uint32_t(head));
        if (shared) return;
        put_u8(w, uint8_t((element << 2) | unit_log2(unit)));
        put_varint(w.out, length);
    } else {
        begin(w, TYPE_VECTOR, nl, shared, shared ? 0 : unit << 8, false);
        put_u32(w, uint32_t(head));
        if (shared) return;
        put_u32(w, length);
        put_u32(w, element);
    }
    put_raw(w, series_buffer_of(v)->head_ptr(), size_t(length) * unit);
    pad4(w);
}

void write_image(writer& w, const cell* v, bool nl, bool shared) {
    int32_t head = image::position(v);
    uint32_t width = image::width_of(v), height = image::height_of(v);
    begin(w, TYPE_IMAGE, nl, shared, 0, head != 0);
    if (w.compact) {
        if (head != 0) put_varint(w.out, uint32_t(head));
        if (shared) return;
        put_varint(w.out, width);
        put_varint(w.out, height);
    } else {
        put_u32(w, uint32_t(head));
        if (shared) return;
        put_u32(w, (height << 16) | width);
    }
    node n = image::node_of(v);
    uint64_t count = uint64_t(width) * height;
    const uint32_t* pixels = n ? OS_image::pixels_of(n) : nullptr;
    for (uint64_t i = 0; i < count; i++) {
        uint32_t p = pixels ? pixels[i] : 0;
        put_u32(w, p);
    }
}

void write_bitset(writer& w, const cell* v, bool nl, bool shared) {
    memory::series_buffer* b = series_buffer_of(v);
    bool complemented = (b->flags & memory::FLAG_COMPLEMENT) != 0;
    begin(w, TYPE_BITSET, nl, shared, complemented ? FX_COMPLEMENT : 0, complemented);
    if (shared) return;
    uint32_t count = b->used();
    put_count(w, count);
    put_raw(w, series_buffer_of(v)->head_ptr(), count);
    pad4(w);
}

void write_map(writer& w, const cell* v, bool nl, bool shared) {
    begin(w, TYPE_MAP, nl, shared, 0, false);
    if (shared) return;
    node pairs = series_node(v);
    uint32_t n = memory::buffer(pairs)->length() & ~1u;
    uint32_t live = 0;
    for (uint32_t i = 0; i < n; i += 2)
        if (memory::buffer(pairs)->cells()[i + 1].header != 0) live++;
    put_count(w, 2 * live);
    for (uint32_t i = 0; i < n; i += 2) {
        cell key = memory::buffer(pairs)->cells()[i];
        cell value = memory::buffer(pairs)->cells()[i + 1];
        if (value.header == 0) continue;
        write_value(w, &key);
        write_value(w, &value);
    }
}

// The context's flags and words and, for a heap context with any value
// set, its values as the elements of the current level.
void write_context(writer& w, node ctx, bool with_values = true) {
    uint32_t header = _context::context_cell(ctx)->header;
    uint32_t kind = (header & _context::KIND_MASK) >> _context::KIND_SHIFT;
    bool stack = (header & _context::FLAG_STACK) != 0;
    bool self = (header & _context::FLAG_OBJECT) != 0;
    int32_t n = _context::word_count(ctx);
    bool values = false;
    if (!stack && with_values) {
        cell* first = _context::values(ctx);
        for (int32_t i = 0; first && i < n && !values; i++)
            values = type_of(first + i) != TYPE_UNSET;
    }
    if (w.compact) {
        put_u8(w, TYPE_CONTEXT);
        put_u8(w, uint8_t(kind | (stack ? CP_CTX_STACK : 0) | (self ? CP_CTX_SELF : 0) |
                          (values ? CP_CTX_VALUES : 0)));
    } else {
        put_u32(w, TYPE_CONTEXT | (kind << FX_CTX_KIND_SHIFT) | (self ? FX_CTX_SELF : 0) |
                       (stack ? FX_CTX_STACK : 0) | (values ? FX_CTX_VALUES : 0));
    }
    put_count(w, uint32_t(n));
    for (int32_t i = 0; i < n; i++) put_count(w, symbol_index(w, word_symbol(_context::word_at(ctx, i))));
    if (!values) return;
    for (int32_t i = 0; i < n; i++) {
        cell value = _context::values(ctx)[i];
        write_value(w, &value);
    }
}

int32_t handler_index(node events, uint32_t which) {
    return pair_x(memory::buffer(events)->cells() + which) >> 16;
}

void write_object(writer& w, const cell* v, bool nl, bool shared) {
    node events = object_events(v);
    begin(w, TYPE_OBJECT, nl, shared, events && !shared ? FX_EVENTS : 0, events && !shared);
    if (shared) return;
    put_signed(w, int32_t(object_class(v)));
    if (events) {
        put_signed(w, handler_index(events, 0));
        put_signed(w, handler_index(events, 1));
    }
    write_context(w, object_context(v));
}

// Spec and body take the indexes 0 and 1 of the function's own level.
void write_function(writer& w, const cell* v, bool nl, bool shared) {
    begin(w, TYPE_FUNCTION, nl, shared, 0, false);
    if (shared) return;
    cell f = *v;
    cell spec{TYPE_BLOCK, 0, function_spec(&f), 0};
    cell body = *function::more_cell(&f, function::MORE_BODY);
    if (type_of(&body) != TYPE_BLOCK) refuse(v);
    body.header = TYPE_BLOCK;
    put_count(w, series_buffer_of(&spec)->length());
    put_count(w, series_buffer_of(&body)->length());
    write_context(w, function_context(&f));
    refs.index = 0;
    write_value(w, &spec);
    refs.index = 1;
    write_value(w, &body);
}

void write_path(writer& w, const std::vector<int32_t>& path) {
    if (!w.compact) put_u32(w, FX_REFERENCE);
    put_count(w, uint32_t(path.size()));
    for (int32_t i : path) put_count(w, uint32_t(i));
}

// The binding a word is written with: its context, or 0 for the global
// context (which also takes words whose context has no object or function
// for owner: nothing could rebuild that binding).
node word_binding(const cell* v) {
    node ctx = word_context(v);
    if (ctx == 0 || ctx == _context::ctx.global) return 0;
    uint32_t owner = type_of(_context::owner_cell(ctx));
    return owner == TYPE_OBJECT || owner == TYPE_FUNCTION ? ctx : 0;
}

// A word record of the boot image: its symbol, the entry whose context it
// takes (BOOT_GLOBAL for the global context) and its index there. The
// compact form writes a global word as the codec does; the fixed form
// gives every word both fields, and its bit 25 marks a definition.
void write_boot_record(writer& w, uint32_t type, bool nl, uint32_t symbol, int32_t entry, int32_t index,
                       bool definition) {
    if (w.compact) {
        if (definition) put_u8(w, CP_DEFINITION);
        begin(w, type, nl, false, 0, entry != BOOT_GLOBAL);
        put_varint(w.out, symbol);
        if (entry == BOOT_GLOBAL) return;
        put_varint(w.out, uint32_t(entry));
        put_zigzag(w, index);
        return;
    }
    begin(w, type, nl, false, definition ? FX_DEFINITION : 0, false);
    put_u32(w, symbol);
    put_u32(w, uint32_t(entry));
    put_u32(w, uint32_t(index));
}

void write_word(writer& w, const cell* v, bool nl, node binding, bool shared) {
    uint32_t t = type_of(v);
    uint32_t symbol = symbol_index(w, word_symbol(v));
    // The boot image binds words only to the global context and to its
    // own: a word bound anywhere else would need an owner record, which
    // its reader does not take.
    if (w.boot) {
        if (binding != 0) refuse(v);
        write_boot_record(w, t, nl, symbol, BOOT_GLOBAL, BOOT_BY_NAME, false);
        return;
    }
    if (binding == 0) {
        begin(w, t, nl, false, FX_GLOBAL, false);
        put_count(w, symbol);
        if (!w.compact) put_u32(w, uint32_t(word_index(v)));
        return;
    }
    begin(w, t, nl, shared, 0, true);
    put_count(w, symbol);
    put_signed(w, word_index(v));
    if (shared) return;
    // The owner follows in place: the word has recorded its context.
    cell owner = *_context::owner_cell(binding);
    if (type_of(&owner) == TYPE_OBJECT) write_object(w, &owner, false, false);
    else write_function(w, &owner, false, false);
}

// A word of the boot image's context: its symbol, the context's entry and
// its index there. Its first use is preceded by the definition that gives
// it its value; the value's record is no element of the level it is in.
void write_boot_word(writer& w, const cell* v, bool nl) {
    uint32_t i = uint32_t(word_index(v));
    auto word_record = [&](uint32_t type, bool new_line, bool definition) {
        write_boot_record(w, type, new_line, symbol_index(w, word_symbol(v)), int32_t(w.boot_entry),
                          int32_t(i), definition);
    };
    if (i < w.defined.size() && !w.defined[i]) {
        w.defined[i] = true;
        cell value = _context::values(w.boot_context)[i];
        if (type_of(&value) != TYPE_UNSET) {
            word_record(TYPE_SET_WORD, false, true);
            int32_t index = refs.index;
            write_value(w, &value);
            refs.index = index;
        }
    }
    word_record(type_of(v), nl, false);
}

// Series, words, objects and functions: written in full the first time,
// as a short record and the path of that first occurrence afterwards.
void write_shared(writer& w, const cell* v, bool nl) {
    uint32_t t = type_of(v);
    node key;
    if (any_word_q(t) && w.boot_context && word_context(v) == w.boot_context) {
        write_boot_word(w, v, nl);
        return;
    }
    if (any_word_q(t)) {
        key = word_binding(v);
        if (key == 0) {
            write_word(w, v, nl, 0, false);
            return;
        }
    } else if (t == TYPE_OBJECT) {
        key = object_context(v);
    } else if (t == TYPE_FUNCTION) {
        key = function_context(v);
    } else {
        key = series_node(v);
    }
    bool global = (t == TYPE_OBJECT || t == TYPE_FUNCTION) && key == _context::ctx.global;
    const int32_t* found = global ? nullptr : ref_find(key);
    std::vector<int32_t> path;
    if (found) path.assign(found + 1, found + 1 + found[0]);
    else if (!global) {
        path_push();
        ref_record(key);
    }
    bool shared = found != nullptr;
    if (any_word_q(t)) write_word(w, v, nl, key, shared);
    else if (t == TYPE_OBJECT) write_object(w, v, nl, shared);
    else if (t == TYPE_FUNCTION) write_function(w, v, nl, shared);
    else if (t == TYPE_MAP) write_map(w, v, nl, shared);
    else if (t == TYPE_BITSET) write_bitset(w, v, nl, shared);
    else if (t == TYPE_IMAGE) write_image(w, v, nl, shared);
    else if (t == TYPE_VECTOR) write_vector(w, v, nl, shared);
    else if (block_family_q(t) || t == TYPE_HASH) write_block(w, v, nl, shared);
    else write_bytes(w, v, nl, shared);
    if (shared) write_path(w, path);
    else if (!global) path_pop();
}

// An error is stored as its code and six fields; it records its context so
// that a word bound to it finds it.
void write_error(writer& w, const cell* v, bool nl) {
    cell e = *v;
    path_push();
    ref_record(object_context(&e));
    begin(w, TYPE_ERROR, nl, false, 0, false);
    put_count(w, uint32_t(cell_ops::get_int(error::field_of(&e, error::FIELD_CODE))));
    for (uint32_t f = error::FIELD_ARG1; f <= error::FIELD_STACK; f++) {
        cell field = *error::field_of(&e, f);
        write_value(w, &field);
    }
    path_pop();
}

// The table number, then the spec's cells as the elements of the native's
// own level; the spec itself is never a shared record.
void write_native(writer& w, const cell* v, bool nl) {
    begin(w, type_of(v), nl, false, 0, false);
    put_count(w, native_entry(v));
    cell spec{TYPE_BLOCK, 0, function_spec(v), 0};
    path_push();
    begin(w, TYPE_BLOCK, false, false, 0, false);
    if (!w.compact) put_u32(w, 0);
    write_cells(w, series_node(&spec));
    path_pop();
}

void write_value(writer& w, const cell* value) {
    depth_guard guard(w, value);
    cell v = *value;
    uint32_t t = type_of(&v);
    bool nl = cell_ops::new_line_q(&v);
    if (refused_q(t)) refuse(&v);
    switch (t) {
        case TYPE_UNSET: case TYPE_NONE: begin(w, t, nl, false, 0, false); break;
        case TYPE_DATATYPE:
            begin(w, t, nl, false, 0, false);
            put_count(w, datatype_id(&v));
            break;
        case TYPE_LOGIC:
            if (w.compact) {
                if (nl) put_u8(w, CP_NEW_LINE);
                put_u8(w, logic_value(&v) ? CP_TRUE : CP_FALSE);
            } else {
                begin(w, t, nl, false, 0, false);
                put_u32(w, logic_value(&v) ? 1 : 0);
            }
            break;
        case TYPE_CHAR:
            begin(w, t, nl, false, 0, false);
            put_count(w, char_value(&v));
            break;
        case TYPE_INTEGER: {
            int32_t n = cell_ops::get_int(&v);
            if (w.compact && n >= 0 && n <= 63) {
                if (nl) put_u8(w, CP_NEW_LINE);
                put_u8(w, uint8_t(CP_SMALL_INT + n));
                break;
            }
            begin(w, t, nl, false, 0, false);
            put_signed(w, n);
            break;
        }
        case TYPE_FLOAT: case TYPE_TIME:
            write_double(w, t, nl, cell_ops::get_double(&v), false);
            break;
        case TYPE_PERCENT: write_double(w, t, nl, cell_ops::get_double(&v), true); break;
        case TYPE_PAIR:
            begin(w, t, nl, false, 0, false);
            put_signed(w, pair_x(&v));
            put_signed(w, pair_y(&v));
            break;
        case TYPE_POINT2D: case TYPE_POINT3D:
            begin(w, t, nl, false, 0, false);
            // The coordinates' bits as they stand.
            put_u32(w, payload_word(&v, 1));
            put_u32(w, payload_word(&v, 2));
            if (t == TYPE_POINT3D) put_u32(w, payload_word(&v, 3));
            break;
        case TYPE_DATE: {
            bool timed = (date_bits(&v) & date::TIME_BIT) != 0;
            begin(w, t, nl, false, 0, w.compact && timed);
            put_u32(w, date_bits(&v));
            uint64_t time = double_bits(&v);
            if (w.compact) {
                if (timed) {
                    put_u32(w, uint32_t(time));
                    put_u32(w, uint32_t(time >> 32));
                }
            } else {
                put_u32(w, uint32_t(time >> 32));
                put_u32(w, uint32_t(time));
            }
            break;
        }
        case TYPE_MONEY: {
            bool negative = money::sign_bit(&v) != 0;
            begin(w, t, nl, false, negative ? FX_NEGATIVE : 0, negative);
            put_raw(w, money::payload(&v), 12);
            break;
        }
        case TYPE_TUPLE: {
            uint32_t length = tuple_length(&v);
            uint8_t bytes[12] = {};
            std::memcpy(bytes, tuple_bytes(&v), length);
            if (w.compact) {
                begin(w, t, nl, false, 0, length != 3);
                if (length != 3) put_u8(w, uint8_t(length));
                put_raw(w, bytes, length);
            } else {
                begin(w, t, nl, false, length << 8, false);
                put_raw(w, bytes, 12);
            }
            break;
        }
        case TYPE_TYPESET:
            begin(w, t, nl, false, 0, false);
            if (w.compact) {
                uint8_t bytes[12];
                std::memcpy(bytes, typeset_words(&v), 12);
                uint32_t n = 12;
                while (n > 0 && bytes[n - 1] == 0) n--;
                put_u8(w, uint8_t(n));
                put_raw(w, bytes, n);
            } else {
                for (int i = 0; i < 3; i++) put_u32(w, typeset_words(&v)[i]);
            }
            break;
        case TYPE_ISSUE:
            begin(w, t, nl, false, 0, false);
            put_count(w, symbol_index(w, word_symbol(&v)));
            break;
        case TYPE_ERROR: write_error(w, &v, nl); break;
        case TYPE_NATIVE: case TYPE_ACTION: write_native(w, &v, nl); break;
        case TYPE_OP: {
            uint32_t source = op::source_type(&v);
            if (source != TYPE_NATIVE && source != TYPE_ACTION && source != TYPE_FUNCTION) refuse(&v);
            begin(w, TYPE_OP, nl, false, source << 16, false);
            cell wrapped = v;
            wrapped.header = source;
            write_value(w, &wrapped);
            return;  // the wrapped record counted the element
        }
        default: write_shared(w, &v, nl); break;
    }
    refs.index++;
}

void put_u32_at(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> container(const writer& w) {
    std::vector<uint8_t> c(MAGIC, MAGIC + 6);
    c.push_back(VERSION);
    uint32_t n = uint32_t(w.offsets.size());
    uint32_t s = uint32_t(w.names.size());
    uint32_t p = uint32_t(w.out.size());
    c.reserve(24 + 4 * size_t(n) + s + p);
    if (w.compact) {
        c.push_back(uint8_t(FLAG_COMPACT | (n ? FLAG_SYMBOLS : 0)));
        put_varint(c, 1);
        put_varint(c, p);
        if (n) {
            put_varint(c, n);
            put_varint(c, s);
        }
    } else {
        c.push_back(n ? FLAG_SYMBOLS : 0);
        put_u32_at(c, 1);
        put_u32_at(c, p);
        if (n) {
            put_u32_at(c, n);
            put_u32_at(c, s);
        }
    }
    for (uint32_t o : w.offsets) put_u32_at(c, o);
    c.insert(c.end(), w.names.begin(), w.names.end());
    c.insert(c.end(), w.out.begin(), w.out.end());
    return c;
}

cell* result_binary(const writer& w) {
    std::vector<uint8_t> bytes = container(w);
    if (bytes.size() > memory::MAX_BUFFER_BYTES) fire(err::internal_no_memory);
    cell* result = stack::push_star();
    binary::make_at(result, uint32_t(bytes.size()));
    memory::series_buffer* b = series_buffer_of(result);
    std::memcpy(b->head_ptr(), bytes.data(), bytes.size());
    b->tail = b->offset + uint32_t(bytes.size());
    return result;
}

}  // namespace

cell* encode(const cell* value, bool compact) {
    zb.codec_q = true;
    reset();
    writer w;
    w.compact = compact;
    write_value(w, value);
    reset();
    return result_binary(w);
}

cell* encode_boot(const cell* definitions, node context, const cell* root, bool compact) {
    zb.codec_q = true;
    reset();
    writer w;
    w.compact = compact;
    w.boot = true;
    memory::series_buffer* d = series_buffer_of(definitions);
    for (uint32_t i = 0; i + 1 < d->length(); i += 2) {
        cell word = d->cells()[i], value = d->cells()[i + 1];
        if (!any_word_q(type_of(&word)) || word_binding(&word) != 0) refuse(&word);
        write_boot_record(w, type_of(&word), false, symbol_index(w, word_symbol(&word)), BOOT_GLOBAL,
                          BOOT_BY_NAME, true);
        write_value(w, &value);
        refs.index--;
    }
    w.boot_context = context;
    w.boot_entry = uint32_t(refs.index);
    w.defined.assign(size_t(_context::word_count(context)), false);
    write_context(w, context, false);
    refs.index++;
    write_value(w, root);
    reset();
    return result_binary(w);
}

}  // namespace zef::zefbin
