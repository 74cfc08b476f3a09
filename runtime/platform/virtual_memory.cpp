#include "runtime/platform/virtual_memory.h"

#include <sys/mman.h>

#include "runtime/fire.h"

namespace zef::platform {

void* virtual_alloc(size_t size, bool executable) {
    int prot = PROT_READ | PROT_WRITE | (executable ? PROT_EXEC : 0);
    void* p = mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) fire(err::internal_no_memory);
    return p;
}

void virtual_free(void* address, size_t size) {
    if (munmap(address, size) != 0) fire(err::internal_wrong_mem);
}

// The first commit step is usable at once, as a reservation that starts
// with its first page committed.
void* virtual_reserve(size_t size) {
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) fire(err::internal_no_memory);
    size_t first = size < COMMIT_STEP ? size : COMMIT_STEP;
    if (mprotect(p, first, PROT_READ | PROT_WRITE) != 0) {
        munmap(p, size);
        fire(err::internal_no_memory);
    }
    return p;
}

void virtual_commit(void* address, size_t size) {
    if (mprotect(address, size, PROT_READ | PROT_WRITE) != 0) fire(err::internal_no_memory);
}

void virtual_decommit(void* address, size_t size) {
    // Dropping the pages first gives the memory back; PROT_NONE then makes a
    // stale access fault instead of reading zeros.
    if (madvise(address, size, MADV_DONTNEED) != 0 || mprotect(address, size, PROT_NONE) != 0)
        fire(err::internal_wrong_mem);
}

}  // namespace zef::platform
