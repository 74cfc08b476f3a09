// Virtual memory from the operating system: whole pages, read-write.
// A refusal raises internal/no-memory (or internal/wrong-mem on release).
#pragma once

#include <cstddef>

namespace zef::platform {

// The size of the first commitment of a reserved range.
constexpr size_t COMMIT_STEP = 4096;

void* virtual_alloc(size_t size, bool executable);
void virtual_free(void* address, size_t size);
// Reserves address space whose first COMMIT_STEP bytes are usable; the
// rest becomes usable through virtual_commit.
void* virtual_reserve(size_t size);
void virtual_commit(void* address, size_t size);
void virtual_decommit(void* address, size_t size);

}  // namespace zef::platform
