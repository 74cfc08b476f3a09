// Huge pages for large buffers that are written from end to end at once
// (a decoder's destination): one page fault, and one clearing by the
// kernel, per 2 MiB instead of per 4 KiB. Only an advice: where the kernel
// has no huge pages to give, the buffer keeps its small ones.
#pragma once

#include <cstddef>

namespace zef::platform {

// Below this a buffer is not worth the advice: it would hold no whole
// huge page, or a few faults at most.
constexpr size_t HUGE_PAGE_WORTH = size_t(4) << 20;

// Advises the whole pages within the range; nothing for a smaller one.
void advise_huge_pages(void* start, size_t length);

}  // namespace zef::platform
