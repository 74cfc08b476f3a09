#include "runtime/core/names/hashtable.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/base/actions.h"
#include "runtime/base/series.h"
#include "runtime/base/unwind.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/hashtable_internal.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"

namespace zef::hashtable {


using namespace detail;

namespace detail {

node new_flags(int32_t size) {
    int32_t bytes = size / 4 < 4 ? 4 : size / 4;
    node n = memory::alloc_bytes_filled(bytes, 0xAA);
    memory::buffer(n)->tail = uint32_t(bytes);
    return n;
}

node new_keys(int32_t size, int32_t kind) {
    node n = memory::alloc_bytes(int64_t(size) * 4);
    memory::series_buffer* b = memory::buffer(n);
    std::memset(b->data(), kind <= KIND_MAP ? EMPTY_SLOT_BYTE : 0, b->size);
    b->tail = uint32_t(size) * 4;
    return n;
}

void push_int32(node n, int32_t v) { sys_series::append_int32(n, v); }

int compare_raw(cell* a, cell* b, int op) {
    // Integer keys are the common case: two of them order by value under
    // every operation, as integer!'s own comparison answers.
    if (type_of(a) == TYPE_INTEGER && type_of(b) == TYPE_INTEGER) {
        int32_t x = integer_value(a), y = integer_value(b);
        return (x > y) - (x < y);
    }
    auto fn = datatype::implementation<action_sig::compare>(type_of(a), ACT_COMPARE);
    return fn ? fn(a, b, op) : COMPARE_NOT_COMPARABLE;
}

}  // namespace detail

namespace {

constexpr double LOAD = 0.77;

// The hash a key cell's probe starts from: the value hash, but for integers,
// the common key, and for chars, which some comparisons find equal to the
// integer of their code and so must share its chain.
inline uint32_t key_hash(const cell* key, int32_t size) {
    switch (type_of(key)) {
        case TYPE_INTEGER: return integer_key_hash(integer_value(key), size);
        case TYPE_CHAR: return integer_key_hash(int32_t(char_value(key)), size);
        default: return hash_value(key, false);
    }
}

bool any_word_key(uint32_t t) {
    return t == TYPE_WORD || t == TYPE_SET_WORD || t == TYPE_LIT_WORD || t == TYPE_GET_WORD;
}

// Whether keys of the datatype that its comparisons find equal always hash
// alike, so that a bucket whose hash bits differ from the key's cannot hold
// one: integers and chars by value, words by their canonical symbol, texts
// folded as their comparison folds. Not so for values compared within a
// tolerance or across forms (floats, dates in other zones): such a key may
// meet an equal one of another hash on a shared probe chain, and those
// buckets are compared as ever.
bool hash_decides_q(uint32_t t) {
    switch (t) {
        case TYPE_INTEGER: case TYPE_CHAR: case TYPE_WORD: case TYPE_SET_WORD: case TYPE_LIT_WORD:
        case TYPE_GET_WORD: case TYPE_REFINEMENT: case TYPE_ISSUE: case TYPE_STRING: case TYPE_FILE:
        case TYPE_URL: case TYPE_TAG: case TYPE_EMAIL: case TYPE_REF:
            return true;
        default:
            return false;
    }
}

// The first cell that a kind-0 bucket stands for: the cell itself, or the
// first position of its duplicate list.
int32_t first_position(const record* r, int32_t stored) {
    if (stored >= 0) return slot_position(stored);
    node list = nodes_of(r->dup_lists)[-stored - 1];
    return int32s(list)[0];
}

void set_position(node table, int32_t p, int32_t bucket) {
    record* r = rec(table);
    int32_t have = int32_count(r->positions);
    if (p >= have) {
        memory::series_buffer* b = memory::buffer(r->positions);
        int64_t grown = (int64_t(p) + 1) * 2 * 4;
        b = memory::expand_fill(b, grown, 0xFF);
        b->tail = b->offset + uint32_t(grown);
    }
    int32s(r->positions)[p] = bucket + 1;
}

// Records that the stored hashes of a kind-0 table now rest on node numbers.
void note_identity(record* r, const cell* key) {
    if (r->epoch == 0 && identity_type_q(key)) r->epoch = ht.gc.nodes_cycles + 1;
}

// Adds a kind-0 cell to the duplicate list of the bucket that holds an
// equal cell, making the list when the bucket held a single position.
void join_duplicates(node table, int32_t bucket, int32_t p) {
    record* r = rec(table);
    int32_t stored = key_slots(r)[bucket];
    node list;
    if (stored >= 0) {
        list = memory::alloc_bytes(16);
        memory::buffer(list)->tail = 0;
        push_int32(list, slot_position(stored));
        sys_series::append_bytes(r->dup_lists, &list, sizeof list);
        key_slots(r)[bucket] = -int32_count(r->dup_lists);
    } else {
        list = nodes_of(r->dup_lists)[-stored - 1];
    }
    push_int32(list, p);
    set_position(table, p, bucket);
}

void rehash_nodes_in_place(node table);

// A kind-1 bucket that a probe found empty takes the key at position p.
void claim_map_bucket(record* r, const map_probe& miss, int32_t p) {
    uint32_t* f = flag_words(r);
    if (flag_of(f, miss.bucket) == BUCKET_EMPTY) r->occupied++;
    set_flag(f, miss.bucket, BUCKET_LIVE);
    key_slots(r)[miss.bucket] = tagged_slot(p, miss.hash);
    r->count++;
}

// Kind-0 candidates at position p must start a record counted from the
// start, whichever way the search goes.
bool aligned(int32_t p, int32_t start, int32_t skip) {
    return skip <= 1 || record_start_at_or_before(p, start, skip) == p;
}

// Improves on best among a kind-0 bucket's equal cells, as find asks:
// within [low, high], aligned on start, the least or (backward) the
// greatest.
int32_t pick_candidate(node table, int32_t stored, cell* key, int32_t start, int32_t low,
                       int32_t high, int32_t skip, int op, bool backward, int32_t best) {
    record* r = rec(table);
    node list = stored < 0 ? nodes_of(r->dup_lists)[-stored - 1] : 0;
    int32_t n = list ? int32_count(list) : 1;
    for (int32_t i = 0; i < n; i++) {
        int32_t p = list ? int32s(list)[i] : slot_position(stored);
        if (p < low || p > high) continue;
        if (best >= 0 && (backward ? p <= best : p >= best)) continue;
        if (!aligned(p, start, skip)) continue;
        if (compare_raw(key, data_cells(r) + p, op) != 0) continue;
        best = p;
    }
    return best;
}

// The best of the equal integers of a duplicate list, kept out of line so
// that the common lookup of a single cell stays small.
[[gnu::noinline]] cell* best_duplicate(node table, int32_t stored, int32_t v, int32_t start,
                                       int32_t low, int32_t high, int32_t skip, int op,
                                       bool backward) {
    cell key{TYPE_INTEGER, 0, uint32_t(v), 0};
    int32_t best = pick_candidate(table, stored, &key, start, low, high, skip, op, backward, -1);
    return best >= 0 ? data_cells(rec(table)) + best : nullptr;
}

// The kind-0 lookup of an integer key under an operation that matches only
// integers of its value (find's own and strict equality): all of them share
// one bucket, so the probe ends there, and a bucket holding a single cell
// needs no comparison beyond the value.
cell* find_integer_in(node table, int32_t v, int32_t start, int32_t low, int32_t high, int32_t skip,
                      int op, bool backward) {
    record* r = rec(table);
    const int32_t* slots = key_slots(r);
    cell* cells = data_cells(r);
    uint32_t hash = integer_key_hash(v, r->size);
    probe pr(hash, r->size);
    do {
        int32_t stored = slots[pr.bucket];
        if (stored == EMPTY_SLOT) return nullptr;
        if (stored == DELETED_SLOT) continue;
        if (stored >= 0 && !slot_tag_matches(stored, hash)) continue;
        cell* first = cells + first_position(r, stored);
        if (type_of(first) != TYPE_INTEGER || integer_value(first) != v) continue;
        if (stored >= 0) {
            int32_t p = slot_position(stored);
            return p >= low && p <= high && aligned(p, start, skip) ? first : nullptr;
        }
        return best_duplicate(table, stored, v, start, low, high, skip, op, backward);
    } while (pr.next());
    return nullptr;
}

// Whether every cell that the comparison can find for the key lies in the
// kind-0 bucket of the key's own datatype: so for integer! and char! keys
// compared strictly or as find's key, which match only their own datatype
// and only its exactly equal values, all of which share one bucket. The
// probe can then stop at that bucket instead of running on to an empty one.
bool kind0_own_bucket_only(const cell* key, int op) {
    uint32_t t = type_of(key);
    return (t == TYPE_INTEGER || t == TYPE_CHAR) && (op == COMP_STRICT_EQUAL || op == COMP_FIND_KEY);
}

// The normalisation that map! applies to a key as its table enters it;
// map! installs its own (series keys copied, invalid key types refused).
void default_map_key(cell* key) {
    if (any_word_key(type_of(key))) key->header = TYPE_SET_WORD;
}

}  // namespace

state ht{{0, false, true}, default_map_key, -1};

node make_table(int32_t n, const cell* source, int32_t kind, int32_t extra) {
    node t = memory::alloc_bytes(sizeof(record));
    memory::buffer(t)->tail = sizeof(record);
    record* r = rec(t);
    std::memset(r, 0, sizeof *r);
    r->kind = kind;

    if (kind == KIND_WORDS) {
        lower_ascii(nullptr, 0);
        if (extra == 2 && source) {
            const record* from = rec(context_words(source));
            record copy = *from;
            copy.flags = sys_series::clone(from->flags);
            copy.keys = sys_series::clone(from->keys);
            copy.data = sys_series::clone(from->data);
            *rec(t) = copy;
            return t;
        }
        if (n >= 4000) n *= 2;
    }
    if (kind == KIND_NODES || kind == KIND_OWNERSHIP) {
        r->positions = uint32_t(extra + 1) * 16;
        r->epoch = ht.gc.nodes_cycles + 1;
    }
    if (n < 4) n = 4;
    int32_t size = round_pow2(int32_t(n / LOAD));
    r->size = size;
    r->upper = int32_t(size * LOAD);

    node flags = new_flags(size);
    node keys = new_keys(size, kind);
    r = rec(t);
    r->flags = flags;
    r->keys = keys;
    if (kind == KIND_HASH) {
        node positions = memory::alloc_bytes_filled(int64_t(n) * 4, 0xFF);
        memory::buffer(positions)->tail = uint32_t(n) * 4;
        node lists = memory::alloc_bytes(16);
        memory::buffer(lists)->tail = 0;
        r = rec(t);
        r->positions = positions;
        r->dup_lists = lists;
    }

    bool block_source = source && kind <= KIND_WORDS;
    if (!block_source) {
        node data = memory::alloc_cells(n);
        rec(t)->data = data;
        return t;
    }
    rec(t)->data = series_node(source);
    int32_t start = series_head(source) < 0 ? 0 : series_head(source);
    if (kind == KIND_HASH) {
        // The new hash! stays reachable on the stack while its block is indexed.
        cell holder{TYPE_HASH, 0, series_node(source), t};
        stack::push(&holder);
        index_series(t, start, 1);
        stack::pop(1);
    } else {
        index_series(t, start, kind == KIND_MAP ? 2 : 1);
    }
    return t;
}

void index_series(node table, int32_t start, int32_t step) {
    record* r = rec(table);
    if (r->kind != KIND_MAP) {
        int status = 0;
        for (int32_t p = start; p < data_length(rec(table)); p += step) {
            put_index(table, data_cells(rec(table)) + p, &status);
            if (status == 2) return;
        }
        return;
    }
    // A map's repeated key keeps its first entry and takes the later value.
    int32_t p = start;
    while (p < data_length(rec(table))) {
        cell* key = data_cells(rec(table)) + p;
        cell* found = find_key(table, key, 0, 1, COMP_STRICT_EQUAL, false, false);
        if (!found) {
            ht.map_key_normaliser(data_cells(rec(table)) + p);
            put(table, data_cells(rec(table)) + p);
            p += 2;
            continue;
        }
        memory::series_buffer* b = memory::buffer(rec(table)->data);
        cell* at = b->cells() + p;
        int32_t pair = p + 1 < int32_t(b->length()) ? 2 : 1;
        if (pair == 2) found[1] = at[1];
        std::memmove(at, at + pair, size_t(b->cells_tail() - (at + pair)) * sizeof(cell));
        b->tail -= uint32_t(pair) * 16;
    }
}

cell* put(node table, cell* key) {
    int status;
    int32_t p = int32_t(key - data_cells(rec(table)));
    put_index(table, key, &status);
    return data_cells(rec(table)) + p;
}

void put_index(node table, cell* key, int* status) {
    *status = 0;
    record* r = rec(table);
    int32_t p = int32_t(key - data_cells(r));
    if (r->occupied >= r->upper) {
        int32_t grown = 2 * r->count >= r->size ? r->size + 1 : r->size - 1;
        if (r->kind == KIND_HASH) {
            resize(table, grown);
            *status = 2;
            return;
        }
        if (r->kind == KIND_MAP) grown = r->size + 1;
        rehash(table, grown);
        r = rec(table);
    }
    cell* keyc = data_cells(r) + p;
    if (r->kind == KIND_MAP) {
        map_probe hit = probe_map(table, keyc, COMP_STRICT_EQUAL);
        if (!hit.found && hit.bucket >= 0) claim_map_bucket(rec(table), hit, p);
        return;
    }
    if (r->kind == KIND_HASH) note_identity(r, keyc);

    uint32_t hash = key_hash(keyc, r->size);
    bool tag_decides = hash_decides_q(type_of(keyc));
    probe pr(hash, r->size);
    int32_t first_deleted = -1;
    bool stopped_empty = false;
    do {
        uint32_t f = flag_of(flag_words(r), pr.bucket);
        if (f == BUCKET_EMPTY) {
            stopped_empty = true;
            break;
        }
        if (f == BUCKET_DELETED) {
            if (first_deleted < 0) first_deleted = pr.bucket;
            continue;
        }
        int32_t stored = key_slots(r)[pr.bucket];
        if (r->kind == KIND_HASH) {
            if (tag_decides && stored >= 0 && !slot_tag_matches(stored, hash)) continue;
            cell* first = data_cells(r) + first_position(r, stored);
            if (type_of(first) == type_of(keyc) && compare_raw(keyc, first, COMP_EQUAL) == 0) {
                join_duplicates(table, pr.bucket, p);
                return;
            }
        } else {
            cell* other = data_cells(r) + stored;
            if (type_of(other) == type_of(keyc) && compare_raw(keyc, other, COMP_STRICT_EQUAL) == 0)
                return;
        }
    } while (pr.next());

    int32_t target = (stopped_empty && first_deleted < 0) ? pr.bucket : first_deleted;
    if (target < 0) return;  // unreachable: upper keeps empty buckets
    uint32_t* f = flag_words(r);
    if (flag_of(f, target) == BUCKET_EMPTY) r->occupied++;
    set_flag(f, target, BUCKET_LIVE);
    key_slots(r)[target] = r->kind == KIND_HASH ? tagged_slot(p, hash) : p;
    r->count++;
    if (r->kind == KIND_HASH) set_position(table, p, target);
}

cell* find_key(node table, cell* key, int32_t start, int32_t skip, int op, bool last, bool reverse,
               int32_t end) {
    int32_t low = reverse ? 0 : start;
    int32_t high = end >= 0 ? end : reverse ? start - 1 : INT32_MAX;
    if (high < low) return nullptr;
    record* r = rec(table);
    if (r->epoch != 0) {
        revalidate(table);
        r = rec(table);
    }
    if (r->kind == KIND_MAP) return probe_map(table, key, op).found;
    cell k = *key;
    bool own_bucket_only = kind0_own_bucket_only(&k, op);
    if (r->kind == KIND_HASH && own_bucket_only && type_of(&k) == TYPE_INTEGER)
        return find_integer_in(table, integer_value(&k), start, low, high, skip, op, last || reverse);

    // A kind-0 bucket gathers equal cells of one datatype, while the key's
    // equality may reach across datatypes (a word finds a set-word or a
    // refinement of its name, as a block's scan does): every bucket of the
    // chain that is equal to the key offers candidates, and the best of
    // them all is the answer.
    bool backward = last || reverse;
    int32_t best = -1;
    probe pr(key_hash(&k, r->size), r->size);
    do {
        uint32_t f = flag_of(flag_words(r), pr.bucket);
        if (f == BUCKET_EMPTY) break;
        if (f == BUCKET_DELETED) continue;
        int32_t stored = key_slots(r)[pr.bucket];
        if (r->kind == KIND_HASH) {
            cell* first = data_cells(r) + first_position(r, stored);
            if (compare_raw(&k, first, COMP_EQUAL) != 0) continue;
            bool own = type_of(first) == type_of(&k);
            best = pick_candidate(table, stored, &k, start, low, high, skip, op, backward, best);
            r = rec(table);
            if (best == (backward ? high : low) || (own && own_bucket_only)) break;
        } else {
            cell* other = data_cells(r) + stored;
            if (type_of(other) == type_of(&k) && compare_raw(&k, other, op) == 0) return other;
        }
    } while (pr.next());
    return best >= 0 ? data_cells(r) + best : nullptr;
}

cell* find_integer(node table, int32_t value, int32_t start) {
    if (rec(table)->epoch != 0) revalidate(table);
    return find_integer_in(table, value, start, start, INT32_MAX, 1, COMP_FIND_KEY, false);
}

namespace {

// The walk of a kind-1 probe chain from the hash's home bucket: the first
// stored key that `match` accepts, else the empty bucket where the walk
// stopped, which an insertion takes.
template <typename Match>
map_probe walk_map_chain(const record* r, uint32_t hash, bool tag_decides, Match match) {
    const int32_t* slots = key_slots(r);
    cell* cells = data_cells(r);
    probe pr(hash, r->size);
    do {
        int32_t slot = slots[pr.bucket];
        if (slot == EMPTY_SLOT) return {nullptr, pr.bucket, hash};
        if (tag_decides && !slot_tag_matches(slot, hash)) continue;
        cell* other = cells + slot_position(slot);
        if (match(other)) return {other, -1, hash};
    } while (pr.next());
    return {nullptr, -1, hash};
}

// A word key, made a set-word as the keys are stored, matched as word!'s
// comparison matches it: by its canonical symbol (equal), its symbol
// (strict) or its symbol and binding (same). The canonical symbol is read
// once for the hash and the walk; a stored key of the very symbol needs
// no look-up of its own.
map_probe probe_map_word(const record* r, cell* k, int op) {
    uint32_t symbol = word_symbol(k);
    uint32_t canonical = symbol::resolve(symbol);
    node context = word_context(k);
    return walk_map_chain(r, mix(canonical), true, [=](cell* other) {
        if (type_of(other) != TYPE_SET_WORD) return false;
        uint32_t s = word_symbol(other);
        switch (op) {
            case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_FIND_KEY:
                return s == symbol || symbol::resolve(s) == canonical;
            case COMP_STRICT_EQUAL: return s == symbol;
            case COMP_SAME: return s == symbol && word_context(other) == context;
            default: return compare_raw(k, other, op) == 0;
        }
    });
}

// Any key but an integer, and a table that must first be revalidated.
[[gnu::noinline]] map_probe probe_map_general(node table, const cell* key, int op) {
    record* r = rec(table);
    if (r->epoch != 0) {
        revalidate(table);
        r = rec(table);
    }
    if (type_of(key) == TYPE_INTEGER) return probe_map(table, key, op);
    // Words are stored as set-words.
    cell k = *key;
    if (any_word_key(type_of(&k))) {
        cell_ops::set_type(&k, TYPE_SET_WORD);
        return probe_map_word(r, &k, op);
    }
    return walk_map_chain(r, key_hash(&k, r->size), hash_decides_q(type_of(&k)), [&k, op](cell* other) {
        return type_of(other) == type_of(&k) && compare_raw(&k, other, op) == 0;
    });
}

}  // namespace

// An integer matches only an integer of its value, under every operation,
// and hashes by its value alone: its walk compares no more than that.
map_probe probe_map(node table, const cell* key, int op) {
    const record* r = rec(table);
    if (type_of(key) != TYPE_INTEGER || r->epoch != 0) [[unlikely]]
        return probe_map_general(table, key, op);
    return probe_map_integer(table, integer_value(key));
}

void enter_map_key(node table, cell* key, const map_probe& miss) {
    record* r = rec(table);
    if (miss.bucket < 0 || r->occupied >= r->upper) {
        put(table, key);
        return;
    }
    claim_map_bucket(r, miss, int32_t(key - data_cells(r)));
}

cell* find_next(node table, cell* key, int32_t* bucket, int32_t* stop, int32_t* step) {
    record* r = rec(table);
    int32_t mask = r->size - 1;
    if (*bucket < 0) {
        *bucket = int32_t(key_hash(key, r->size) & uint32_t(mask));
        *stop = *bucket;
        *step = 0;
    } else {
        if (++*step > mask) return nullptr;
        *bucket = (*bucket + *step) & mask;
    }
    for (;;) {
        uint32_t f = flag_of(flag_words(r), *bucket);
        if (f == BUCKET_EMPTY) return nullptr;
        if (f == BUCKET_LIVE) {
            int32_t stored = key_slots(r)[*bucket];
            int32_t p = r->kind == KIND_HASH  ? first_position(r, stored)
                        : r->kind == KIND_MAP ? slot_position(stored)
                                              : stored;
            cell* c = data_cells(r) + p;
            if (type_of(c) == type_of(key) && compare_raw(key, c, COMP_EQUAL) == 0) return c;
        }
        if (++*step > mask) return nullptr;
        *bucket = (*bucket + *step) & mask;
    }
}

namespace detail {

void forget_position(node table, int32_t p) {
    record* r = rec(table);
    int32_t b = bucket_of_position(r, p) - 1;
    if (b < 0) return;
    int32s(r->positions)[p] = -1;
    int32_t stored = key_slots(r)[b];
    if (stored < 0) {
        node* slot = nodes_of(r->dup_lists) + (-stored - 1);
        node list = *slot;
        int32_t n = int32_count(list);
        int32_t* items = int32s(list);
        for (int32_t i = 0; i < n; i++) {
            if (items[i] != p) continue;
            std::memmove(items + i, items + i + 1, size_t(n - i - 1) * 4);
            memory::buffer(list)->tail -= 4;
            break;
        }
        if (int32_count(list) > 0) return;
        *slot = 0;
    }
    set_flag(flag_words(r), b, BUCKET_DELETED);
    key_slots(r)[b] = DELETED_SLOT;
    r->count--;
}

}  // namespace detail

void remove_key(node table, cell* removed) {
    record* r = rec(table);
    int32_t p = int32_t(removed - data_cells(r));
    if (r->kind == KIND_HASH) {
        forget_position(table, p);
    } else if (r->kind == KIND_MAP) {
        removed[1].header = 0;
        r->count--;
    }
}

void resize(node table, int32_t cells) {
    record* r = rec(table);
    int32_t size = round_pow2(int32_t(cells * 1.5));
    int32_t upper = int32_t(size * LOAD);
    if (size < 4) size = 4;
    node flags = new_flags(size);
    node keys = new_keys(size, KIND_HASH);
    r = rec(table);
    r->size = size;
    r->upper = upper;
    r->count = 0;
    r->occupied = 0;
    r->epoch = 0;
    r->flags = flags;
    r->keys = keys;
    memory::buffer(r->dup_lists)->tail = memory::buffer(r->dup_lists)->offset;
    memory::series_buffer* pb = memory::buffer(r->positions);
    std::memset(pb->head_ptr(), 0xFF, pb->used());
    index_series(table, 0, 1);
}

void rehash(node table, int32_t n) {
    record* r = rec(table);
    int32_t size = round_pow2(n);
    if (size < 4) size = 4;
    int32_t upper = int32_t(size * LOAD + 0.5);
    if (r->count >= upper) return;

    node flags = new_flags(size);
    node keys = new_keys(size, r->kind);
    r = rec(table);
    const uint32_t* old_flags = flag_words(r);
    const int32_t* old_keys = key_slots(r);
    uint32_t* nf = reinterpret_cast<uint32_t*>(memory::buffer(flags)->data());
    int32_t* nk = reinterpret_cast<int32_t*>(memory::buffer(keys)->data());
    cell* cells = data_cells(r);
    // A map! enters its keys as they are appended and never deletes a
    // bucket, so its table holds exactly the first `occupied` keys of its
    // block. Their hashes are taken in block order, reading the cells in
    // sequence, and the keys are then placed in bucket order as always, so
    // that each probe chain keeps the order it had; the cells themselves,
    // far larger than the hashes, are never read at random.
    bool map = r->kind == KIND_MAP;
    std::unique_ptr<uint32_t[]> hashes;
    int32_t hashed = 0;
    if (map && int64_t(r->occupied) * 2 <= data_length(r)) {
        hashes.reset(new (std::nothrow) uint32_t[size_t(r->occupied) + 1]);
        if (hashes) hashed = r->occupied;
        for (int32_t i = 0; i < hashed; i++) hashes[i] = key_hash(cells + 2 * i, size);
    }
    for (int32_t b = 0; b < r->size; b++) {
        if (flag_of(old_flags, b) != BUCKET_LIVE) continue;
        int32_t p = map ? slot_position(old_keys[b]) : old_keys[b];
        uint32_t h = p % 2 == 0 && p / 2 < hashed ? hashes[p / 2] : key_hash(cells + p, size);
        probe pr(h, size);
        while (flag_of(nf, pr.bucket) != BUCKET_EMPTY) pr.next();
        set_flag(nf, pr.bucket, BUCKET_LIVE);
        nk[pr.bucket] = map ? tagged_slot(p, h) : p;
    }
    r->flags = flags;
    r->keys = keys;
    r->size = size;
    if (r->kind != KIND_MAP) r->occupied = r->count;
    r->upper = upper;
}

node copy_table(node table, node data) {
    node t = sys_series::clone(table);
    memory::buffer(t)->tail = sizeof(record);
    record copy = *rec(table);
    copy.flags = sys_series::clone(copy.flags);
    copy.keys = sys_series::clone(copy.keys);
    copy.data = data;
    if (copy.kind == KIND_HASH) {
        copy.positions = sys_series::clone(copy.positions);
        copy.dup_lists = sys_series::clone(copy.dup_lists);
        int32_t lists = int32_count(copy.dup_lists);
        for (int32_t i = 0; i < lists; i++) {
            node list = nodes_of(copy.dup_lists)[i];
            if (list == 0) continue;
            node cloned = sys_series::clone(list);
            nodes_of(copy.dup_lists)[i] = cloned;
        }
    }
    *rec(t) = copy;
    return t;
}

void reset_series_table(node table) {
    record* r = rec(table);
    memory::series_buffer* f = memory::buffer(r->flags);
    std::memset(f->data(), 0xAA, f->size);
    r->count = 0;
    r->occupied = 0;
    if (r->kind <= KIND_MAP) clear_slots(r);
    if (r->kind == KIND_HASH) {
        memory::series_buffer* pb = memory::buffer(r->positions);
        std::memset(pb->head_ptr(), 0xFF, pb->used());
        memory::buffer(r->dup_lists)->tail = memory::buffer(r->dup_lists)->offset;
    }
    sys_series::clear(r->data);
}

void revalidate(node table) {
    record* r = rec(table);
    if (r->epoch == 0 || r->epoch == ht.gc.nodes_cycles + 1 || ht.gc.running) return;
    if (r->kind == KIND_HASH) {
        compaction_off guard;
        resize(table, data_length(r));
    } else if (r->kind == KIND_NODES || r->kind == KIND_OWNERSHIP) {
        compaction_off guard;
        rehash_nodes_in_place(table);
    }
}

namespace {

// After node numbers changed, every live node-keyed entry is entered again
// by its new number; deleted buckets are dropped on the way.
void rehash_nodes_in_place(node table) {
    record* r = rec(table);
    memory::series_buffer* fb = memory::buffer(r->flags);
    std::memset(fb->data(), 0xAA, fb->size);
    r->count = 0;
    r->occupied = 0;
    memory::series_buffer* db = memory::buffer(r->data);
    uint32_t width = r->positions;
    uint32_t* f = flag_words(r);
    int32_t* keys = key_slots(r);
    for (uint32_t off = 0; off + width <= db->used(); off += width) {
        const cell* marker = reinterpret_cast<const cell*>(db->head_ptr() + off);
        if (marker->header != TYPE_UNSET) continue;
        probe pr(mix(entry_key(marker)), r->size);
        while (flag_of(f, pr.bucket) != BUCKET_EMPTY) pr.next();
        set_flag(f, pr.bucket, BUCKET_LIVE);
        keys[pr.bucket] = int32_t(off);
        r->count++;
        r->occupied++;
    }
    r->epoch = ht.gc.nodes_cycles + 1;
}

}  // namespace

}  // namespace zef::hashtable
