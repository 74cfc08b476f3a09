// The two lookups of kind-2 tables: names in the symbol table and symbols
// in a context's word table. Both grow 32-fold when full, so that the
// symbol table and contexts that keep receiving words rarely rehash.
#include <cstring>

#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/hashtable_internal.h"
#include "runtime/core/names/symbol.h"

namespace zef::hashtable {

using namespace detail;

namespace {

bool same_ignoring_ascii_case(const uint8_t* a, const uint8_t* b, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
        uint8_t x = a[i], y = b[i];
        if (x == y) continue;
        if (x >= 'A' && x <= 'Z') x |= 0x20;
        if (y >= 'A' && y <= 'Z') y |= 0x20;
        if (x != y) return false;
    }
    return true;
}

// The bucket of the symbol named so (exactly, or ignoring ASCII case), or
// -1; *empty receives the empty bucket where the probe stopped.
int32_t probe_names(const record* r, uint32_t hash, const uint8_t* name, uint32_t length,
                    bool fold, int32_t* empty) {
    probe pr(hash, r->size);
    const uint32_t* f = flag_words(r);
    const cell* cells = data_cells(r);
    *empty = -1;
    do {
        uint32_t state = flag_of(f, pr.bucket);
        if (state == BUCKET_EMPTY) {
            *empty = pr.bucket;
            return -1;
        }
        if (state != BUCKET_LIVE) continue;
        const cell* s = cells + key_slots(r)[pr.bucket];
        if (symbol::name_length(s) != length) continue;
        const uint8_t* other = symbol::name_bytes(s);
        if (fold ? same_ignoring_ascii_case(other, name, length) : std::memcmp(other, name, length) == 0)
            return pr.bucket;
    } while (pr.next());
    return -1;
}

int32_t first_empty(const record* r, uint32_t hash) {
    probe pr(hash, r->size);
    const uint32_t* f = flag_words(r);
    while (flag_of(f, pr.bucket) != BUCKET_EMPTY && pr.next()) {}
    return pr.bucket;
}

// A full kind-2 table asks for 16 times one bucket more than it has, which
// the power-of-two rounding makes 32 times its size.
void grow_words(node table) {
    record* r = rec(table);
    int64_t n = 2 * r->count >= r->size ? int64_t(r->size + 1) * 16 : int64_t(r->size - 1) * 16;
    if (n > (int64_t(1) << 30)) n = int64_t(1) << 30;
    rehash(table, int32_t(n));
}

// Appends the cell of a new key to the data block and claims a bucket for
// it (the empty one the probe stopped at, or one found after growing);
// returns the cell's position.
int32_t append_key(node table, uint32_t hash, int32_t empty, const cell& value) {
    record* r = rec(table);
    if (r->occupied >= r->upper || empty < 0) {
        grow_words(table);
        r = rec(table);
        empty = first_empty(r, hash);
    }
    memory::series_buffer* db = memory::buffer(r->data);
    int32_t position = int32_t(db->length());
    *cell_ops::alloc_tail(db) = value;
    uint32_t* f = flag_words(r);
    if (flag_of(f, empty) == BUCKET_EMPTY) r->occupied++;
    set_flag(f, empty, BUCKET_LIVE);
    key_slots(r)[empty] = position;
    r->count++;
    return position;
}

}  // namespace

uint32_t find_symbol(node table, const uint8_t* name, uint32_t length, int mode) {
    uint32_t hash = hash_name(name, length);
    record* r = rec(table);
    int32_t empty;
    int32_t b = probe_names(r, hash, name, length, mode == 1, &empty);
    if (b >= 0) {
        uint32_t id = uint32_t(key_slots(r)[b]) + 1;
        return mode == 1 ? symbol::resolve(id) : id;
    }
    // A case variant of a known name becomes an alias of its canonical
    // symbol (resolving guarantees that aliases never point at aliases).
    int32_t alias = -1;
    if (mode == 0) {
        int32_t unused;
        int32_t v = probe_names(r, hash, name, length, true, &unused);
        if (v >= 0) alias = int32_t(symbol::resolve(uint32_t(key_slots(r)[v]) + 1));
    }

    node name_node = memory::alloc_bytes(int64_t(length) + 1);
    memory::series_buffer* nb = memory::buffer(name_node);
    std::memcpy(nb->data(), name, length);
    nb->data()[length] = 0;
    nb->tail = length;

    return uint32_t(append_key(table, hash, empty, cell{TYPE_SYMBOL, uint32_t(alias), 0, name_node})) + 1;
}

int32_t put_symbol(node table, uint32_t symbol_id, bool alias, node context, int32_t* out) {
    uint32_t canonical = symbol::resolve(symbol_id);
    uint32_t hash = mix(canonical);
    record* r = rec(table);
    probe pr(hash, r->size);
    const cell* words = data_cells(r);
    const uint32_t* f = flag_words(r);
    int32_t empty = -1;
    do {
        uint32_t state = flag_of(f, pr.bucket);
        if (state == BUCKET_EMPTY) {
            empty = pr.bucket;
            break;
        }
        if (state != BUCKET_LIVE) continue;
        int32_t position = key_slots(r)[pr.bucket];
        uint32_t s = word_symbol(&words[position]);
        if (s == symbol_id || (alias && symbol::resolve(s) == canonical)) {
            if (out) *out = position;
            return position;
        }
    } while (pr.next());
    if (!context) return -1;

    int32_t position = data_length(r);
    append_key(table, hash, empty, cell{TYPE_WORD, context, symbol_id, uint32_t(position)});
    if (out) *out = position;
    return -1;
}

}  // namespace zef::hashtable
