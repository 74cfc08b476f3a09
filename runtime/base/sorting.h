// Generic sorting: a stable natural merge sort (Powersort) and an unstable
// adaptive quicksort over n elements of a fixed width, in place, through a
// caller's compare function. Neither knows what the elements are; the block,
// string and vector sorts prepare the width and pack their options into the
// two words handed on to the compare function.
//
// The compare function may run user code, and user code may let a series
// buffer move. So the routines never hold an element's address across a
// compare call: an `area` is resolved again before every access, and the
// compare function gets addresses that are good only until it evaluates
// anything (it copies what it needs first).
#pragma once

#include <cstdint>

#include "runtime/base/memory.h"
#include "runtime/base/value.h"

namespace zef::sorting {

// Negative when x belongs before y, 0 when they are equal for sorting,
// positive when x belongs after y. Only the sign is used; it may be called
// many times on the same pair and it may throw.
using compare_fn = int (*)(const uint8_t* x, const uint8_t* y, uintptr_t a, uintptr_t b);

// Where the elements lie: a fixed address (a C++ array, or a series buffer
// that cannot move while the sort runs because the compare function never
// evaluates), or the series of a value cell, `offset` bytes from its first
// unit in use. The cell must be a root (on the argument stack, say): the
// collector may move the buffer and renumber the node while user code runs,
// and it corrects the node only where a root holds it.
struct area {
    uint8_t* address;
    const cell* holder;
    uint32_t offset;

    static area fixed(void* p) { return area{static_cast<uint8_t*>(p), nullptr, 0}; }
    static area in_series(const cell* holder, uint32_t byte_offset) {
        return area{nullptr, holder, byte_offset};
    }
    uint8_t* at() const {
        return holder ? series_buffer_of(holder)->head_ptr() + offset : address;
    }
};

constexpr uint32_t MIN_MERGE_RUN = 24;
constexpr uint32_t INSERTION_CUTOFF = 7;
constexpr uint32_t SAMPLE_WINDOW = 63;
constexpr uint32_t SAMPLE_WINDOW_FROM = 512;
constexpr uint32_t SAMPLE_GROWTH = 16;
constexpr uint32_t SAMPLE_FRACTION = 256;
constexpr uint32_t PROBE_STRIDE = 97;
constexpr uint32_t PRESORTED_FRACTION = 512;
constexpr uint32_t PROBE_GAP = 10;
constexpr uint32_t MIN_STRETCH = 4;

// Exchanges two elements: by 32-bit words when the width allows it, else
// byte by byte.
void swap(uint8_t* x, uint8_t* y, uint32_t width, bool bytewise);

// Stable. Needs a temporary area of n / 2 elements: the caller's, or one
// allocated outside the managed heap for the call (script/too-long when its
// size passes 32 bits, internal/no-memory when it cannot be had).
void merge_sort(area base, uint32_t n, uint32_t width, uintptr_t a, uintptr_t b, compare_fn cmp,
                const area* temporary = nullptr);

// Unstable; allocates nothing. Detects presorted and reverse-sorted input
// and hands the rest to the core.
void quick_sort(area base, uint32_t n, uint32_t width, uintptr_t a, uintptr_t b, compare_fn cmp);

// The core on its own: |k| elements already sorted lie at the front (k > 0)
// or at the back (k < 0) of the range and serve as the pivot sample.
void quick_sort_core(area base, int64_t k, uint32_t n, uint32_t width, uintptr_t a, uintptr_t b,
                     compare_fn cmp);

}  // namespace zef::sorting
