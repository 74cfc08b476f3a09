/*
 * Turns cells, strings, names and raw bytes into the 32-bit hashes from which the tables start
 * their probes. hash_value picks the method by datatype: small scalars, symbol numbers and node
 * numbers go through mix, texts through hash_string, fixed payloads through the byte hash. String
 * and byte hashing share one block step and one finish, while names are first lowered into a
 * scratch buffer that the next call overwrites. Hashes must stay in step with the tables'
 * comparisons, since a probe ends at an empty bucket and can miss an equal key stored on another
 * chain.
 */
#include <cstring>

#include "runtime/base/series.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/hashtable_internal.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/text.h"
#include "runtime/unicode/case_map.h"

namespace zef::hashtable {

namespace {

// r must lie in 1 to 31: a shift of a 32-bit value by 32 is undefined.
inline uint32_t rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

inline uint32_t scramble(uint32_t k) {
    k *= 0xCC9E2D51u;
    k = rotl(k, 15);
    return k * 0x1B873593u;
}

inline uint32_t block_step(uint32_t h, uint32_t k) {
    h ^= scramble(k);
    h = rotl(h, 13);
    return h * 5 + 0xE6546B64u;
}

inline uint32_t finish(uint32_t h, uint32_t length) { return mix(h ^ length); }

// The scratch buffer for lowered names lives outside the managed heap and
// only ever grows, so hashing a name never allocates in the common case.
struct name_buffer {
    uint8_t* bytes;
    uint32_t capacity;
};
name_buffer names{nullptr, 0};

inline uint32_t bytes_at(const cell* c, uint32_t word, int32_t n) {
    return murmur3_bytes(reinterpret_cast<const uint8_t*>(c) + word * 4, n);
}

uint32_t hash_binary(const cell* b) {
    memory::series_buffer* s = series_buffer_of(b);
    int32_t n = int32_t(s->used()) - series_head(b);
    // An index at or past the tail hashes as empty input; with length 0 the null pointer is never
    // read.
    if (n <= 0) return murmur3_bytes(nullptr, 0);
    return murmur3_bytes(s->head_ptr() + series_head(b), n);
}

// Only the type byte and the sign bit of the header take part, so the
// new-line flag never changes a money! key.
uint32_t hash_money(const cell* m) {
    // The key cell itself must stay unchanged, so the header is rewritten in a copy, whose 16
    // bytes are then hashed whole.
    cell copy = *m;
    copy.header = TYPE_MONEY | (m->header & (1u << 14));
    return murmur3_bytes(&copy, sizeof copy);
}

}  // namespace

uint32_t murmur3_bytes(const void* bytes, int32_t length) {
    return detail::murmur3_seeded(bytes, length, SEED);
}

uint32_t detail::murmur3_seeded(const void* bytes, int32_t length, uint32_t seed) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t h = seed;
    int32_t blocks = length / 4;
    for (int32_t i = 0; i < blocks; i++) {
        uint32_t k;
        // memcpy permits a start address that is not 4-byte aligned, as a series index can give.
        std::memcpy(&k, p + i * 4, 4);
        h = block_step(h, k);
    }
    const uint8_t* tail = p + blocks * 4;
    uint32_t k = 0;
    // The one to three bytes left over are packed low byte first: length 7 gives one full block,
    // then bytes 4, 5 and 6 through cases 3, 2 and 1.
    switch (length & 3) {
        case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
        case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
        case 1: k ^= tail[0]; h ^= scramble(k); break;
        default: break;
    }
    // The length separates inputs that differ only in trailing zero bytes: scramble(0) is 0, so
    // one zero byte and two leave the same h until this step.
    return finish(h, uint32_t(length));
}

namespace {

// The code points of one unit width, so that the loop reads each unit
// without asking its width again; ASCII folds without the case table.
template <typename unit_type>
uint32_t hash_units(const uint8_t* from, const uint8_t* end, bool case_sensitive) {
    uint32_t h = SEED;
    uint32_t n = 0;
    for (const uint8_t* p = from; p < end; p += sizeof(unit_type), n++) {
        unit_type u;
        std::memcpy(&u, p, sizeof u);
        uint32_t cp = u;
        if (!case_sensitive) {
            if (cp < 0x80) cp = (cp >= 'a' && cp <= 'z') ? cp - 0x20 : cp;
            else cp = case_folding::to_upper(cp);
        }
        // A code point counts as one 4-byte block whatever its stored width, so the same text
        // hashes alike in 1-, 2- and 4-byte units. Without case, "aB" enters as 0x41, 0x42, just
        // as "AB" does.
        h = block_step(h, cp);
    }
    return finish(h, 4 * n);
}

}  // namespace

uint32_t hash_string(const cell* s, bool case_sensitive) {
    memory::series_buffer* b = series_buffer_of(s);
    uint32_t unit = b->unit();
    int32_t head = series_head(s) < 0 ? 0 : series_head(s);
    const uint8_t* from = b->head_ptr() + uint32_t(head) * unit;
    const uint8_t* end = b->tail_ptr();
    // An index past the tail, as after the series was shortened, hashes as an empty string.
    if (from > end) from = end;
    switch (unit) {
        case 1: return hash_units<uint8_t>(from, end, case_sensitive);
        case 2: return hash_units<uint16_t>(from, end, case_sensitive);
        default: return hash_units<uint32_t>(from, end, case_sensitive);
    }
}

// Returns the shared buffer, valid only until the next call. Bytes outside A to Z, UTF-8 sequences
// included, pass unchanged. A length of 0 neither allocates nor reads, so null input is allowed
// then, and the result may be null.
const uint8_t* lower_ascii(const uint8_t* bytes, uint32_t length) {
    if (length > names.capacity) {
        // The first allocation takes at least 256 bytes: a 10-byte name gets 256, a 300-byte name
        // exactly 300.
        uint32_t capacity = length > 256 ? length : 256;
        names.bytes = static_cast<uint8_t*>(names.bytes ? memory::tracked_resize(names.bytes, capacity)
                                                        : memory::tracked_alloc(capacity));
        names.capacity = capacity;
    }
    for (uint32_t i = 0; i < length; i++) {
        uint8_t c = bytes[i];
        names.bytes[i] = (c >= 'A' && c <= 'Z') ? uint8_t(c | 0x20) : c;
    }
    return names.bytes;
}

uint32_t hash_name(const uint8_t* name, uint32_t length) {
    return murmur3_bytes(lower_ascii(name, length), int32_t(length));
}

// "Foo" and "foo" get the same hash, so ASCII case variants share one probe chain.
uint32_t hash_symbol(const cell* symbol_cell) {
    return hash_name(symbol::name_bytes(symbol_cell), symbol::name_length(symbol_cell));
}

// Names the datatypes whose hash may rest on node numbers. Entering such a key in a hash! table
// sets its epoch, which makes revalidate index the table again once nodes are renumbered. A
// datatype newly hashed by node must be added here, or its keys are lost after compaction.
bool identity_type_q(const cell* value) {
    switch (type_of(value)) {
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_NATIVE: case TYPE_ACTION: case TYPE_OP:
        case TYPE_FUNCTION: case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH:
        case TYPE_GET_PATH: case TYPE_OBJECT: case TYPE_ERROR: case TYPE_HASH: case TYPE_MAP:
        case TYPE_PORT: case TYPE_IMAGE: case TYPE_EVENT:
            return true;
        default:
            return false;
    }
}

// case_sensitive affects only the text types. The tables pass false, so case variants meet on one
// chain and the comparison tells them apart.
uint32_t hash_value(const cell* value, bool case_sensitive) {
    switch (type_of(value)) {
        case TYPE_UNSET: return 0xFFFFFFFEu;
        case TYPE_NONE: return 0xFFFFFFFFu;
        case TYPE_DATATYPE: return mix(datatype_id(value));
        case TYPE_LOGIC: return mix(logic_value(value));
        case TYPE_OBJECT: case TYPE_ERROR: case TYPE_PORT: return mix(object_context(value));
        case TYPE_INTEGER: return mix(uint32_t(integer_value(value)));
        case TYPE_CHAR: return mix(char_value(value));
        case TYPE_MAP: return mix(series_node(value));
        case TYPE_HANDLE: return mix(uint32_t(handle_value(value)));
        case TYPE_EVENT: return mix(payload_word(value, 2));
        case TYPE_NATIVE: case TYPE_ACTION:
            return mix(function_more(value));
        case TYPE_WORD: case TYPE_SET_WORD: case TYPE_LIT_WORD: case TYPE_GET_WORD:
        case TYPE_REFINEMENT: case TYPE_ISSUE:
            // The canonical symbol makes case variants of a word hash alike, and the five word
            // types with them; binding plays no part.
            return mix(symbol::resolve(word_symbol(value)));
        case TYPE_SYMBOL:
            return hash_symbol(value);
        case TYPE_STRING: case TYPE_FILE: case TYPE_URL: case TYPE_TAG: case TYPE_EMAIL:
        case TYPE_REF:
            return hash_string(value, case_sensitive);
        case TYPE_FLOAT: case TYPE_PERCENT: case TYPE_TIME: case TYPE_PAIR:
            // Bytes 8 to 15 of the cell; word 1 is left out.
            return bytes_at(value, 2, 8);
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH:
        case TYPE_GET_PATH: case TYPE_HASH: case TYPE_IMAGE: case TYPE_POINT2D:
            // For a series these words are the index and the node, not the contents; a hash!
            // cell's table node in word 3 stays out.
            return bytes_at(value, 1, 8);
        case TYPE_POINT3D: case TYPE_OP: case TYPE_FUNCTION: case TYPE_TRIPLE: case TYPE_TYPESET:
        case TYPE_DATE:
            return bytes_at(value, 1, 12);
        case TYPE_TUPLE:
        {
            // Only the bytes in use count: a tuple of 3 hashes 3 bytes, whatever the rest of the
            // payload holds.
            int32_t n = int32_t((value->header >> 19) & 0xF);
            return bytes_at(value, 1, n > 12 ? 12 : n);  // the payload holds at most 12
        }
        case TYPE_BINARY:
            return hash_binary(value);
        case TYPE_MONEY:
            return hash_money(value);
        default:
            // Other datatypes all share one chain, where only the comparison separates them.
            return 0;
    }
}

}  // namespace zef::hashtable
