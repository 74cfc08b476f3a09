// The node-keyed kinds 3 and 4: entries of a fixed number of cells in the
// table's data block, the first (the marker) holding the key node, found
// by the node's number. The collector's support lives here as well.
#include <cstring>

#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/hashtable_internal.h"

namespace zef::hashtable {

using namespace detail;

namespace {

constexpr double LOAD = 0.77;
constexpr uint32_t LIVE_MARKER = TYPE_UNSET;

inline cell* entry_at(const record* r, int32_t offset) {
    return reinterpret_cast<cell*>(memory::buffer(r->data)->head_ptr() + offset);
}

inline void reset_entry(cell* entry, uint32_t width) {
    for (uint32_t i = 0; i < width / 16; i++) entry[i].header = TYPE_UNSET;
}

// The bucket holding the key, or -1; *free_bucket receives the bucket an
// insertion would take (the first deleted one passed, else the empty one).
int32_t find_bucket(const record* r, node key, int32_t* free_bucket) {
    probe pr(mix(key), r->size);
    const uint32_t* f = flag_words(r);
    int32_t first_deleted = -1;
    do {
        uint32_t state = flag_of(f, pr.bucket);
        if (state == BUCKET_EMPTY) {
            if (free_bucket) *free_bucket = first_deleted >= 0 ? first_deleted : pr.bucket;
            return -1;
        }
        if (state == BUCKET_DELETED) {
            if (first_deleted < 0) first_deleted = pr.bucket;
            continue;
        }
        if (entry_key(entry_at(r, key_slots(r)[pr.bucket])) == key) return pr.bucket;
    } while (pr.next());
    if (free_bucket) *free_bucket = first_deleted;
    return -1;
}

// Rebuilds a full node-keyed table among n buckets, dropping deleted
// entries: the live ones move into a fresh data block, in order.
void compact(node table, int32_t n) {
    compaction_off guard;
    int32_t rounded = round_pow2(n);
    int32_t size = rounded < 4 ? 4 : rounded;
    int32_t upper = int32_t(rounded * LOAD + 0.5);
    record* r = rec(table);
    uint32_t width = r->positions;
    node flags = new_flags(size);
    node keys = new_keys(size, r->kind);
    node data = memory::alloc_cells(int64_t(r->count < 1 ? 1 : r->count) * (width / 16));
    r = rec(table);
    memory::series_buffer* old = memory::buffer(r->data);
    memory::series_buffer* fresh = memory::buffer(data);
    uint32_t* nf = reinterpret_cast<uint32_t*>(memory::buffer(flags)->data());
    int32_t* nk = reinterpret_cast<int32_t*>(memory::buffer(keys)->data());
    int32_t count = 0;
    for (uint32_t off = 0; off + width <= old->used(); off += width) {
        const cell* entry = reinterpret_cast<const cell*>(old->head_ptr() + off);
        if (entry->header != LIVE_MARKER) continue;
        uint32_t at = fresh->used();
        std::memcpy(fresh->head_ptr() + at, entry, width);
        fresh->tail += width;
        probe pr(mix(entry_key(entry)), size);
        while (flag_of(nf, pr.bucket) != BUCKET_EMPTY) pr.next();
        set_flag(nf, pr.bucket, BUCKET_LIVE);
        nk[pr.bucket] = int32_t(at);
        count++;
    }
    r->flags = flags;
    r->keys = keys;
    r->data = data;
    r->size = size;
    r->upper = upper;
    r->count = count;
    r->occupied = count;
    r->epoch = ht.gc.nodes_cycles + 1;
}

}  // namespace

cell* put_node_key(node table, node key) {
    revalidate(table);
    record* r = rec(table);
    if (r->occupied >= r->upper) {
        compact(table, 2 * r->count < r->size ? r->size - 1 : r->size + 1);
        r = rec(table);
    }
    uint32_t width = r->positions;
    int32_t free_bucket = -1;
    int32_t b = find_bucket(r, key, &free_bucket);
    cell* entry;
    if (b >= 0) {
        entry = entry_at(r, key_slots(r)[b]);
    } else if (flag_of(flag_words(r), free_bucket) == BUCKET_DELETED) {
        // The deleted bucket still names its old entry: the new key takes it.
        entry = entry_at(r, key_slots(r)[free_bucket]);
        set_flag(flag_words(r), free_bucket, BUCKET_LIVE);
        r->count++;
    } else {
        memory::series_buffer* db = memory::buffer(r->data);
        if (uint64_t(db->tail) + width > db->size)
            db = memory::expand_copy(db, (int64_t(db->used()) + width) * 2);
        int32_t offset = int32_t(db->used());
        db->tail += width;
        r = rec(table);
        set_flag(flag_words(r), free_bucket, BUCKET_LIVE);
        key_slots(r)[free_bucket] = offset;
        r->count++;
        r->occupied++;
        entry = entry_at(r, offset);
    }
    reset_entry(entry, width);
    set_entry_key(entry, key);
    return entry + 1;
}

cell* get_node_key(node table, node key) {
    revalidate(table);
    record* r = rec(table);
    int32_t b = find_bucket(r, key, nullptr);
    return b < 0 ? nullptr : entry_at(r, key_slots(r)[b]) + 1;
}

cell* remove_node_key(node table, node key) {
    revalidate(table);
    record* r = rec(table);
    int32_t b = find_bucket(r, key, nullptr);
    if (b < 0) return nullptr;
    cell* entry = entry_at(r, key_slots(r)[b]);
    set_flag(flag_words(r), b, BUCKET_DELETED);
    entry->header = 0;
    r->count--;
    return entry + 1;
}

void gc_mark(node* table, bool (*mark_node)(node*), void (*mark_cells)(node)) {
    if (!*table || !mark_node(table)) return;
    // The node words are passed by address: a collection that renumbers
    // nodes corrects them where they are kept.
    record* r = rec(*table);
    mark_node(&r->flags);
    mark_node(&r->keys);
    mark_node(&r->data);
    if (r->kind == KIND_HASH) {
        mark_node(&r->positions);
        mark_node(&r->dup_lists);
        int32_t lists = int32_count(r->dup_lists);
        for (int32_t i = 0; i < lists; i++)
            if (nodes_of(r->dup_lists)[i]) mark_node(&nodes_of(r->dup_lists)[i]);
    } else if (r->kind == KIND_NODES || r->kind == KIND_OWNERSHIP) {
        const uint32_t* f = flag_words(r);
        for (int32_t b = 0; b < r->size; b++) {
            if (flag_of(f, b) != BUCKET_LIVE) continue;
            cell* entry = entry_at(r, key_slots(r)[b]);
            if (mark_node(entry_key_word(entry)) && mark_cells &&
                memory::buffer(entry_key(entry))->unit() == 16)
                mark_cells(entry_key(entry));
        }
    }
}

void gc_purge(const node* table, void (*forward_entry)(cell* entry)) {
    if (!*table) return;
    record* r = rec(*table);
    const uint32_t* f = flag_words(r);
    auto marked = [](node n) { return n && (memory::buffer(n)->flags & memory::FLAG_MARK) != 0; };
    for (int32_t b = 0; b < r->size; b++) {
        if (flag_of(f, b) != BUCKET_LIVE) continue;
        cell* entry = entry_at(r, key_slots(r)[b]);
        if (forward_entry) forward_entry(entry + 1);
        bool dead = !marked(entry_key(entry));
        // An ownership entry dies with the context of its field word too.
        if (!dead && r->kind == KIND_OWNERSHIP) dead = !marked(payload_word(entry + 2, 1));
        if (!dead) continue;
        set_flag(flag_words(r), b, BUCKET_DELETED);
        set_entry_key(entry, 0);
        entry->header = 0;
        r->count--;
    }
}

}  // namespace zef::hashtable
