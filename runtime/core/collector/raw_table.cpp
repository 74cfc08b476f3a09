// The raw address table: old node number to new node number while the
// collector compacts node frames. It lives in the tracked process heap,
// never in the managed one that is being rearranged.
#include <cstring>

#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/hashtable_internal.h"

namespace zef::hashtable {

using namespace detail;

namespace {

constexpr double LOAD = 0.77;

void allocate(raw_table* t, int32_t size) {
    t->size = size;
    t->flags = static_cast<uint32_t*>(memory::tracked_alloc(size_t(size < 16 ? 16 : size) / 4));
    std::memset(t->flags, 0xAA, size_t(size < 16 ? 16 : size) / 4);
    t->pairs = static_cast<uint32_t*>(memory::tracked_alloc(size_t(size) * 8));
    t->count = 0;
    t->occupied = 0;
}

int32_t find(const raw_table* t, uint32_t key, bool* found) {
    probe pr(mix(key), t->size);
    do {
        uint32_t f = flag_of(t->flags, pr.bucket);
        if (f == BUCKET_EMPTY) break;
        if (f == BUCKET_LIVE && t->pairs[pr.bucket * 2] == key) {
            *found = true;
            return pr.bucket;
        }
    } while (pr.next());
    *found = false;
    return pr.bucket;
}

void regrow(raw_table* t, int32_t n) {
    raw_table old = *t;
    int32_t rounded = round_pow2(n);
    allocate(t, rounded < 4 ? 4 : rounded);
    t->upper = int32_t(rounded * LOAD + 0.5);
    for (int32_t b = 0; b < old.size; b++)
        if (flag_of(old.flags, b) == BUCKET_LIVE) raw_put(t, old.pairs[b * 2], old.pairs[b * 2 + 1]);
    memory::tracked_free(old.flags);
    memory::tracked_free(old.pairs);
}

}  // namespace

raw_table* new_raw_table(int32_t keys) {
    auto* t = static_cast<raw_table*>(memory::tracked_alloc(sizeof(raw_table)));
    int32_t size = round_pow2(int32_t((keys < 4 ? 4 : keys) / LOAD));
    allocate(t, size);
    t->upper = int32_t(size * LOAD);
    return t;
}

void raw_put(raw_table* t, uint32_t key, uint32_t value) {
    bool found;
    int32_t b = find(t, key, &found);
    if (found) {
        t->pairs[b * 2 + 1] = value;
        return;
    }
    if (t->occupied >= t->upper) {
        regrow(t, 2 * t->count < t->size ? t->size - 1 : t->size + 1);
        b = find(t, key, &found);
    }
    set_flag(t->flags, b, BUCKET_LIVE);
    t->pairs[b * 2] = key;
    t->pairs[b * 2 + 1] = value;
    t->count++;
    t->occupied++;
}

uint32_t* raw_get_slot(raw_table* t, uint32_t key) {
    bool found;
    int32_t b = find(t, key, &found);
    return found ? &t->pairs[b * 2 + 1] : nullptr;
}

void free_raw_table(raw_table* t) {
    memory::tracked_free(t->flags);
    memory::tracked_free(t->pairs);
    memory::tracked_free(t);
}

}  // namespace zef::hashtable
