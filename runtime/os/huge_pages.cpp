#include "runtime/os/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace zef::platform {

void advise_huge_pages(void* start, size_t length) {
    if (length < HUGE_PAGE_WORTH) return;
    constexpr uintptr_t PAGE = 4096;
    uintptr_t from = (reinterpret_cast<uintptr_t>(start) + PAGE - 1) & ~(PAGE - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(start) + length) & ~(PAGE - 1);
    // A refusal leaves the pages as they were, which is all it can do.
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace zef::platform
