// The value-slot table: cells the collector keeps alive, addressed by small
// 1-based handles, for native code that must hold a value across calls.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::slots {

constexpr uint32_t FIRST_CAPACITY = 100;

struct state {
    cell table;  // a block whose whole capacity is in use
    int32_t free_head;
};

extern state sl;

void init();
uint32_t store(const cell* value);
cell* get(uint32_t handle);
void free(uint32_t handle);

}  // namespace zef::slots
