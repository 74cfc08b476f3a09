// Pieces that the hash-table files share among themselves: bucket flags,
// key slots, the probe sequence and the small series they keep. Not for
// use outside runtime/core/names/hashtable*.cpp.
#pragma once

#include <cstring>

#include "runtime/base/series.h"
#include "runtime/base/value.h"
#include "runtime/core/names/hashtable.h"

namespace zef::hashtable::detail {

inline uint32_t* flag_words(const record* r) {
    return reinterpret_cast<uint32_t*>(memory::buffer(r->flags)->data());
}
inline uint32_t flag_of(const uint32_t* f, int32_t i) {
    return (f[uint32_t(i) >> 4] >> ((uint32_t(i) & 15) * 2)) & 3;
}
inline void set_flag(uint32_t* f, int32_t i, uint32_t v) {
    uint32_t shift = (uint32_t(i) & 15) * 2;
    uint32_t& w = f[uint32_t(i) >> 4];
    w = (w & ~(3u << shift)) | (v << shift);
}
inline int32_t* key_slots(const record* r) {
    return reinterpret_cast<int32_t*>(memory::buffer(r->keys)->data());
}
inline cell* data_cells(const record* r) { return memory::buffer(r->data)->cells(); }

// An entry of a node-keyed table (kinds 3 and 4) starts with an unset!
// marker cell whose word 1 holds the key node; the value cells follow it.
// Deleting an entry clears the key to 0 and then the marker's header.
inline node entry_key(const cell* entry) { return marker_node(entry); }
inline node* entry_key_word(cell* entry) { return marker_node_word(entry); }
inline void set_entry_key(cell* entry, node key) { set_marker_node(entry, key); }
inline int32_t data_length(const record* r) { return int32_t(memory::buffer(r->data)->length()); }

// Every slot of a kind-0 or kind-1 table empty, as its flags are made.
inline void clear_slots(const record* r) {
    memory::series_buffer* k = memory::buffer(r->keys);
    std::memset(k->data(), EMPTY_SLOT_BYTE, k->size);
}
// Triangular probing: home, +1, +2, +3 ... modulo the power-of-two size;
// after `size` steps every bucket has been seen once.
struct probe {
    int32_t mask;
    int32_t bucket;
    int32_t step;

    probe(uint32_t hash, int32_t size) : mask(size - 1), bucket(int32_t(hash & uint32_t(size - 1))), step(0) {}
    bool next() {
        step++;
        if (step > mask) return false;
        bucket = (bucket + step) & mask;
        return true;
    }
};

// MurmurHash3 x86-32 under any seed (the runtime uses only SEED).
uint32_t murmur3_seeded(const void* bytes, int32_t length, uint32_t seed);

// A rebuild that reads node numbers must not see them renumbered halfway,
// so node-frame compaction stays off for its duration, whatever ends it.
struct compaction_off {
    bool saved;
    compaction_off() : saved(ht.gc.allow_node_compaction) { ht.gc.allow_node_compaction = false; }
    ~compaction_off() { ht.gc.allow_node_compaction = saved; }
    compaction_off(const compaction_off&) = delete;
    compaction_off& operator=(const compaction_off&) = delete;
};

// A flags series of size / 4 bytes, every bucket empty.
node new_flags(int32_t size);
// A keys series of size int32 slots: zeroed, or EMPTY_SLOT for kinds 0 and 1.
node new_keys(int32_t size, int32_t kind);

// Byte series of int32 (positions, duplicate lists) and of nodes.
inline int32_t* int32s(node n) { return reinterpret_cast<int32_t*>(memory::buffer(n)->head_ptr()); }
inline int32_t int32_count(node n) { return int32_t(memory::buffer(n)->used() / 4); }
void push_int32(node n, int32_t v);
inline node* nodes_of(node n) { return reinterpret_cast<node*>(memory::buffer(n)->head_ptr()); }

// The equality of the value's own compare entry under an operation code.
int compare_raw(cell* a, cell* b, int op);

// Removes one cell's position from a kind-0 table (the removal step shared
// by remove_key and the range operations).
void forget_position(node table, int32_t position);

// The stored bucket number + 1 of a kind-0 cell, 0 when not indexed.
inline int32_t bucket_of_position(const record* r, int32_t p) {
    if (p < 0 || p >= int32_count(r->positions)) return 0;
    int32_t v = int32s(r->positions)[p];
    return v < 0 ? 0 : v;
}

}  // namespace zef::hashtable::detail
