// Hashing and the one open-addressing hash table that the whole runtime
// uses: hash! values and the set operations (kind 0), map! (kind 1), the
// word tables of contexts and the symbol table (kind 2), node-keyed sets
// and maps (kind 3) and the ownership table (kind 4).
//
// A table never copies a value: its buckets hold positions (kinds 0-2) or
// byte offsets (kinds 3-4) into the block it indexes, so it can be rebuilt
// from that block at any time. Buckets carry 2 flag bits (empty, deleted,
// live); probing is triangular over a power-of-two bucket count, and a
// table grows before the insertion that would take its used buckets past
// 0.77 of the count.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"

namespace zef::hashtable {

// Fixed for the whole run: hashes, and so the seeded random sequences of
// series, must come out the same on every run.
constexpr uint32_t SEED = 0x0057F608u;

enum table_kind : int32_t {
    KIND_HASH = 0,       // hash! and the set operations: duplicates kept
    KIND_MAP = 1,        // map!: keys at even positions
    KIND_WORDS = 2,      // context word tables and the symbol table
    KIND_NODES = 3,      // node-keyed entries (zefbin's shared values, scratch)
    KIND_OWNERSHIP = 4,  // node-keyed entries of the ownership table
};

// Bucket states, 2 bits each; a fresh flags byte is 0xAA (four empty).
constexpr uint32_t BUCKET_LIVE = 0;
constexpr uint32_t BUCKET_DELETED = 1;
constexpr uint32_t BUCKET_EMPTY = 2;

// The table record, the data of a 44-byte byte series reached by the table
// node. Only the record and the series it names are the table.
struct record {
    int32_t count;       // live keys (kind 0: buckets in use)
    uint32_t positions;  // kind 0: node of the cell->bucket+1 map; kinds 3-4: entry width
    node dup_lists;      // kind 0: byte series of duplicate-list nodes
    node flags;          // 2 bits a bucket
    node keys;           // one int32 a bucket
    node data;           // the indexed block
    int32_t occupied;    // buckets not empty (live or deleted)
    int32_t size;        // buckets, a power of two, at least 4
    int32_t upper;       // occupied reaching it makes the next insertion resize
    int32_t kind;
    uint32_t epoch;      // nodes-cycles + 1 when stored node hashes were valid; 0 none
};
static_assert(sizeof(record) == 44, "the table record is eleven 32-bit fields");

inline record* rec(node table) {
    return reinterpret_cast<record*>(memory::buffer(table)->data());
}

// What the tables read of the collector. The collector owns these fields
// and keeps them current; node hashes go stale when it renumbers nodes.
struct collector_view {
    uint32_t nodes_cycles;        // node-frame compactions so far
    bool running;                 // a collection is in progress: never rebuild
    bool allow_node_compaction;   // cleared while a rebuild reads node numbers
};

struct state {
    collector_view gc;
    // How a map! key is normalised as its table enters it; map! installs its own.
    void (*map_key_normaliser)(cell* key);
    // The root-block index of the map! cell that holds the duplicate lists
    // already shifted during one position update; -1 until the first.
    int32_t shifted_holder;
};
extern state ht;

// ---- bucket slots ----

// A bucket of a kind-0 or kind-1 table keeps its key's position in the low
// 27 bits of its slot (a block holds fewer than 2^27 cells) and bits 27-30
// of the key's hash above them, so that a probe can pass keys of other
// hashes without reading their cells. A negative slot is no position: a
// kind-0 bucket's duplicate list (minus the list's number), or one of two
// marks that repeat the bucket's flags, EMPTY_SLOT and DELETED_SLOT, which
// lie below any list's number (a table has fewer than 2^29 lists). So a
// lookup reads the slot alone, one memory access where the flags would
// add a second. Every change of a kind-0 or kind-1 bucket's flags writes
// its slot to match; the flags stay what the rest of the table reads.
constexpr uint32_t SLOT_POSITION_MASK = (1u << 27) - 1;
constexpr uint32_t SLOT_TAG_MASK = 0xFu << 27;
constexpr uint8_t EMPTY_SLOT_BYTE = 0x80;
constexpr int32_t EMPTY_SLOT = int32_t(0x80808080u);
constexpr int32_t DELETED_SLOT = int32_t(0x81818181u);
static_assert(memory::MAX_BUFFER_BYTES / sizeof(cell) <= SLOT_POSITION_MASK,
              "every position in a block fits the slot's position bits");

inline int32_t tagged_slot(int32_t position, uint32_t hash) {
    return int32_t((hash & SLOT_TAG_MASK) | uint32_t(position));
}
inline int32_t slot_position(int32_t slot) { return int32_t(uint32_t(slot) & SLOT_POSITION_MASK); }
inline bool slot_tag_matches(int32_t slot, uint32_t hash) {
    return ((uint32_t(slot) ^ hash) & SLOT_TAG_MASK) == 0;
}

// ---- hashing ----

// MurmurHash3 x86-32 of the bytes under the fixed seed.
uint32_t murmur3_bytes(const void* bytes, int32_t length);

// The MurmurHash3 finaliser alone.
inline uint32_t mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// The text from the value's index hashed as 32-bit code points, folded to
// upper case unless case_sensitive: equal texts hash alike at any unit width.
uint32_t hash_string(const cell* s, bool case_sensitive);
// A symbol's UTF-8 name, ASCII letters lowered, so case variants share a chain.
uint32_t hash_symbol(const cell* symbol_cell);
uint32_t hash_name(const uint8_t* name, uint32_t length);
// The scratch name buffer holding a copy with A-Z lowered; good until the
// next call.
const uint8_t* lower_ascii(const uint8_t* bytes, uint32_t length);
// The per-datatype value hash that tables of kinds 0-2 use.
uint32_t hash_value(const cell* value, bool case_sensitive);
// Whether the value's hash rests on a node number (and so goes stale when
// the collector renumbers nodes).
bool identity_type_q(const cell* value);

// The smallest power of two not below n, for n from 1 up; 0 gives 0.
inline int32_t round_pow2(int32_t n) {
    if (n <= 0) return 0;
    uint32_t v = uint32_t(n) - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return int32_t(v + 1);
}

// ---- tables of kinds 0 to 2 ----

// A new table for n requested keys. The source is a block cell to index,
// a context node's cell whose word table is copied (kind 2, mode 2), or
// null; extra is the number of value cells per entry for kinds 3-4.
node make_table(int32_t n, const cell* source, int32_t kind, int32_t extra);
// Enters the data block's cells from start to the tail, advancing by step.
void index_series(node table, int32_t start, int32_t step);
// Enters a cell of the data block; returns it.
cell* put(node table, cell* key);
// As put; *status becomes 2 when a kind-0 table was rebuilt instead (which
// indexed the cell already), else 0.
void put_index(node table, cell* key, int* status);
// The cell of the data block that the comparison finds, or null. Kind 0
// keeps to positions whose distance from start, either way, is a multiple
// of skip, and to those up to end (-1: up to the tail, or for reverse up
// to the cell before start); forward takes the least at or after start,
// last the greatest at or after start, reverse the greatest from the
// first cell on. The bound takes part in the choice, so that a later equal
// cell beyond it never hides an earlier one within it. Kind 0 answers
// across datatypes wherever the comparison does (a word finds a set-word
// of its name); kinds 1 and 2 keep to the key's own datatype.
cell* find_key(node table, cell* key, int32_t start, int32_t skip, int op, bool last, bool reverse,
               int32_t end = -1);
// find_key of an integer in a kind-0 table under find's own comparison,
// forward from start to the tail with no skip: the common lookup of a
// hash!, on a path of its own. The same answer as find_key gives.
cell* find_integer(node table, int32_t value, int32_t start);
// find_integer inline for a table whose stored hashes are current, as far
// as the bucket of the integer holds it alone; a duplicate list met on the
// way, or a table to revalidate, leaves the lookup to find_integer.
inline cell* find_integer_inline(node table, int32_t value, int32_t start);

// ---- map! entries (kind 1) ----

// What one probe of a map! table found: the stored key cell of the key's
// datatype that the comparison matches, or, when there is none, the bucket
// that entering the key would take (-1 when the probe found no room).
struct map_probe {
    cell* found;
    int32_t bucket;
    uint32_t hash;  // the key's
};
// Looks the key up as find_key does for a kind-1 table, and keeps the
// insertion bucket of the same walk, so that a put that misses enters its
// key without probing again. Integer keys take a path of their own.
map_probe probe_map(node table, const cell* key, int op);
// Enters the key cell of the data block where the probe_map of the same key
// found room, with nothing entered since; when the table must grow first,
// the key is entered after the rehash by a probe of its own. The key must
// hash as the probed one did (a normalised copy does).
void enter_map_key(node table, cell* key, const map_probe& miss);

// Where an integer key's probe starts among size buckets. Not the value
// hash: the bits that pick the bucket are the key's own, so keys that
// follow one another (counters, ids) take buckets that follow one another
// and a walk over them walks the slots in order, where the value hash
// would miss the cache at every key; the bits above are mixed and folded
// in, so keys that differ only there (multiples of a power of two) spread
// as under the value hash. It changes with the size, and each rehash
// works it out again. A key below the size has no bits above, and mix(0)
// is 0: it is its own hash, without the mixing.
inline uint32_t integer_key_hash(int32_t v, int32_t size) {
    uint32_t u = uint32_t(v);
    uint32_t above = u >> std::countr_zero(uint32_t(size));
    return above ? u ^ mix(above) : u;
}

// probe_map of an integer key, inline: the lookup that select, put, find
// and paths make most on a map!. An integer matches only an integer of its
// value under every operation, so neither the operation nor a comparison
// entry takes part. A map's table never holds a deleted bucket (a removed
// entry keeps its key) nor a stored hash that rests on a node number, so
// the walk needs no revalidation and stops at the first empty slot.
inline map_probe probe_map_integer(node table, int32_t v) {
    const record* r = rec(table);
    const int32_t* slots = reinterpret_cast<const int32_t*>(memory::buffer(r->keys)->data());
    cell* cells = memory::buffer(r->data)->cells();
    uint32_t mask = uint32_t(r->size - 1);
    uint32_t hash = integer_key_hash(v, r->size);
    uint32_t bucket = hash & mask;
    for (uint32_t step = 1;; step++) {
        int32_t slot = slots[bucket];
        if (slot == EMPTY_SLOT) return {nullptr, int32_t(bucket), hash};
        if (slot_tag_matches(slot, hash)) {
            cell* c = cells + slot_position(slot);
            if (type_of(c) == TYPE_INTEGER && integer_value(c) == v) return {c, -1, hash};
        }
        if (step > mask) return {nullptr, -1, hash};
        bucket = (bucket + step) & mask;
    }
}

inline cell* find_integer_inline(node table, int32_t v, int32_t start) {
    const record* r = rec(table);
    if (r->epoch != 0) [[unlikely]] return find_integer(table, v, start);
    const int32_t* slots = reinterpret_cast<const int32_t*>(memory::buffer(r->keys)->data());
    uint32_t mask = uint32_t(r->size - 1);
    uint32_t hash = integer_key_hash(v, r->size);
    uint32_t bucket = hash & mask;
    for (uint32_t step = 1;; step++) {
        int32_t slot = slots[bucket];
        if (slot == EMPTY_SLOT) return nullptr;
        if (slot >= 0 && slot_tag_matches(slot, hash)) {
            cell* c = memory::buffer(r->data)->cells() + slot_position(slot);
            if (type_of(c) == TYPE_INTEGER && integer_value(c) == v)
                return slot_position(slot) >= start ? c : nullptr;
        } else if (slot < 0 && slot != DELETED_SLOT) [[unlikely]] {
            return find_integer(table, v, start);
        }
        if (step > mask) return nullptr;
        bucket = (bucket + step) & mask;
    }
}

// Walks the key's probe chain: each call gives the next stored cell of the
// key's datatype equal to it, or null at the end. *bucket starts at -1.
cell* find_next(node table, cell* key, int32_t* bucket, int32_t* stop, int32_t* step);
// Forgets a cell of the data block (kind 0), or marks a map! entry absent.
void remove_key(node table, cell* removed);
// Rebuilds a kind-0 table from its whole block, sized for the cell count.
void resize(node table, int32_t cells);
// Re-places every live key of a kind-1 or kind-2 table among n buckets.
void rehash(node table, int32_t n);
node copy_table(node table, node data);
void reset_series_table(node table);
// Rebuilds a table whose node hashes went stale since the last node-frame
// compaction.
void revalidate(node table);

// The symbol id for a name (mode 0 exact, then a case-variant alias; mode
// 1 the first-made case variant), the symbol made when absent.
uint32_t find_symbol(node table, const uint8_t* name, uint32_t length, int mode);
// The word's position in a context's word table; with a context node, an
// absent word is appended (its position in *out) and -1 returned.
int32_t put_symbol(node table, uint32_t symbol, bool alias, node context, int32_t* out);


// ---- node-keyed kinds 3 and 4 ----

cell* put_node_key(node table, node key);
cell* get_node_key(node table, node key);
cell* remove_node_key(node table, node key);

// ---- keeping a kind-0 table in step with its block ----

void remove_range(node table, int32_t start, int32_t count);
// 1 when more than 30,000 cells would move (the caller rebuilds), else 0.
int bulk_update(node table, int32_t shift, int32_t start, int32_t count, bool move_positions);
void move_range(node table, int32_t destination, int32_t start, int32_t count);

// ---- the collector's support ----

// Everything a table holds that the collector must keep: each node is
// handed to mark_node; for kinds 3-4 each live key whose series holds
// cells is also handed to mark_cells.
void gc_mark(node* table, bool (*mark_node)(node*), void (*mark_cells)(node));
// After marking: drops the ownership entries whose key series or owner
// context was not marked.
// forward_entry, when given, brings the node handles of each live entry's
// cells up to date before the entry's nodes are tested.
void gc_purge(const node* table, void (*forward_entry)(cell* entry) = nullptr);

// ---- the raw address table (outside the managed heap) ----

struct raw_table {
    int32_t count;
    uint32_t* flags;
    uint32_t* pairs;  // key, value
    int32_t occupied;
    int32_t size;
    int32_t upper;
};

raw_table* new_raw_table(int32_t keys);
void raw_put(raw_table* t, uint32_t key, uint32_t value);
uint32_t* raw_get_slot(raw_table* t, uint32_t key);
void free_raw_table(raw_table* t);

}  // namespace zef::hashtable
