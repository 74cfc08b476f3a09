// Virtual memory from the operating system: whole pages, read-write. A
// refusal is answered (null or false), never raised: the memory manager
// turns it into internal/no-memory (or internal/wrong-mem on release).
#pragma once

#include <cstddef>

namespace zef::platform {

// The size of the first commitment of a reserved range.
constexpr size_t COMMIT_STEP = 4096;

// Null when the system refused.
void* virtual_alloc(size_t size, bool executable);
bool virtual_free(void* address, size_t size);
// Reserves address space whose first COMMIT_STEP bytes are usable; the
// rest becomes usable through virtual_commit. Null when refused.
void* virtual_reserve(size_t size);
bool virtual_commit(void* address, size_t size);
bool virtual_decommit(void* address, size_t size);

}  // namespace zef::platform
