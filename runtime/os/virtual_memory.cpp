#include "runtime/os/virtual_memory.h"

#include <sys/mman.h>

namespace zef::platform {

void* virtual_alloc(size_t size, bool executable) {
    int prot = PROT_READ | PROT_WRITE | (executable ? PROT_EXEC : 0);
    void* p = mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool virtual_free(void* address, size_t size) { return munmap(address, size) == 0; }

// The first commit step is usable at once, as a reservation that starts
// with its first page committed.
void* virtual_reserve(size_t size) {
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    size_t first = size < COMMIT_STEP ? size : COMMIT_STEP;
    if (mprotect(p, first, PROT_READ | PROT_WRITE) != 0) {
        munmap(p, size);
        return nullptr;
    }
    return p;
}

bool virtual_commit(void* address, size_t size) {
    return mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

bool virtual_decommit(void* address, size_t size) {
    // Dropping the pages first gives the memory back; PROT_NONE then makes a
    // stale access fault instead of reading zeros.
    return madvise(address, size, MADV_DONTNEED) == 0 && mprotect(address, size, PROT_NONE) == 0;
}

}  // namespace zef::platform
