/*
 * Keeps records of outside resources in one array, threaded by index into a used list and a free
 * list that both end at -1. A record's index is its handle and survives growth, since the links
 * are indices and not pointers. Each collection marks the records to keep, then sweep runs the
 * callbacks of the rest and recycles them. init comes first, as it also clears the registered
 * kinds.
 */
#include "runtime/base/externals.h"

#include "runtime/base/memory.h"

namespace zef::externals {

state ext;

namespace {

void chain_free(uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; i++) {
        ext.records[i] = record{FREE_RECORD, 0, i + 1 < to ? int32_t(i + 1) : -1};
    }
}

void grow() {
    uint32_t old = ext.capacity;
    ext.capacity = old * 2;
    ext.records = static_cast<record*>(memory::tracked_resize(ext.records, ext.capacity * sizeof(record)));
    chain_free(old, ext.capacity);
    // The last free record of the old array is the free head; it now leads
    // into the new half.
    ext.records[ext.free_head].next = int32_t(old);
}

}  // namespace

void init() {
    ext = state{};
    ext.capacity = FIRST_CAPACITY;
    ext.records = static_cast<record*>(memory::tracked_alloc(ext.capacity * sizeof(record)));
    chain_free(0, ext.capacity);
    ext.used_head = -1;
    ext.free_head = 0;
}

uint32_t register_kind(const char* name, release_fn callback) {
    ext.kind_names[ext.kind_count] = name;
    ext.kind_release[ext.kind_count] = callback;
    // Kinds count from 1, so the callback of kind k sits in slot k - 1.
    return ++ext.kind_count;
}

int32_t add(node owner, uint32_t kind) {
    // Growing while one free record is left keeps free_head valid: at 1000 records the last free
    // one is linked to 1000, the first of the new half. The array may move, so the reference below
    // is taken afterwards.
    if (ext.records[ext.free_head].next == -1) grow();
    int32_t i = ext.free_head;
    record& r = ext.records[i];
    ext.free_head = r.next;
    r = record{kind, owner, ext.used_head};
    ext.used_head = i;
    return i;
}

void release(int32_t index) {
    const record& r = ext.records[index];
    // The mask drops the mark bit and turns FREE_RECORD into 0, which runs no callback.
    uint32_t kind = r.value & 0xFF;
    if (kind >= 1 && kind <= ext.kind_count && ext.kind_release[kind - 1])
        ext.kind_release[kind - 1](r.owner);
}

namespace {

// Unlinks a used record (its predecessor given, -1 for the head) and puts
// it at the front of the free list.
void unlink_free(int32_t prev, int32_t index) {
    record& r = ext.records[index];
    if (prev < 0) ext.used_head = r.next;
    else ext.records[prev].next = r.next;
    r = record{FREE_RECORD, 0, ext.free_head};
    ext.free_head = index;
}

}  // namespace

void remove(int32_t index, bool release_first) {
    if (release_first) release(index);
    // The list is singly linked, so the walk finds the predecessor; an index not in use leaves
    // both lists unchanged.
    int32_t prev = -1;
    for (int32_t i = ext.used_head; i != -1; prev = i, i = ext.records[i].next) {
        if (i == index) {
            unlink_free(prev, index);
            return;
        }
    }
}

bool mark(int32_t index, node new_owner) {
    record& r = ext.records[index];
    bool was_marked = (r.value & MARK) != 0;
    r.value |= MARK;
    if (new_owner) r.owner = new_owner;
    return !was_marked;
}

void forward_owners(node (*forward)(node)) {
    for (int32_t i = ext.used_head; i != -1; i = ext.records[i].next)
        if (ext.records[i].owner) ext.records[i].owner = forward(ext.records[i].owner);
}

void sweep() {
    int32_t prev = -1;
    for (int32_t i = ext.used_head; i != -1;) {
        record& r = ext.records[i];
        // Read before unlink_free, which redirects the record's next into the free list.
        int32_t next = r.next;
        if (r.value & MARK) {
            r.value &= ~MARK;
            prev = i;
        } else {
            // The callback needs the kind and owner that unlinking wipes; prev stays put, as the
            // record leaves the list.
            release(i);
            unlink_free(prev, i);
        }
        i = next;
    }
}

}  // namespace zef::externals
