// The external-resource table: things outside the managed heap (platform
// bitmaps) recorded with the series that owns them and a kind whose release
// callback runs when the collector finds the owner dead.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::externals {

using release_fn = void (*)(node owner);

constexpr uint32_t FIRST_CAPACITY = 1000;
constexpr uint32_t MAX_KINDS = 20;
constexpr uint32_t FREE_RECORD = 0x40000000u;
constexpr uint32_t MARK = 0x80000000u;

struct record {
    uint32_t value;  // kind in bits 0-7, mark in bit 31; FREE_RECORD when free
    node owner;
    int32_t next;
};

struct state {
    record* records;
    uint32_t capacity;
    int32_t used_head;
    int32_t free_head;
    const char* kind_names[MAX_KINDS];
    release_fn kind_release[MAX_KINDS];
    uint32_t kind_count;
};

extern state ext;

void init();
uint32_t register_kind(const char* name, release_fn release);
int32_t add(node owner, uint32_t kind);
void release(int32_t index);
void remove(int32_t index, bool release_first);
// Marks the record (replacing its owner when one is given); true when it
// was not marked before in this collection.
bool mark(int32_t index, node new_owner);
// After marking: unmarked records are released and freed, marks cleared.
void sweep();
// After node-frame compaction: every owner renumbered, the dead ones too,
// whose release callback still reads their buffer.
void forward_owners(node (*forward)(node));

}  // namespace zef::externals
