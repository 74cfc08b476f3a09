#include "runtime/base/sorting.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/base/fire.h"

namespace zef::sorting {

void swap(uint8_t* x, uint8_t* y, uint32_t width, bool bytewise) {
    if (bytewise) {
        for (uint32_t i = 0; i < width; i++) {
            uint8_t t = x[i];
            x[i] = y[i];
            y[i] = t;
        }
        return;
    }
    for (uint32_t i = 0; i < width; i += 4) {
        uint32_t t, u;
        std::memcpy(&t, x + i, 4);
        std::memcpy(&u, y + i, 4);
        std::memcpy(x + i, &u, 4);
        std::memcpy(y + i, &t, 4);
    }
}

namespace {

// Positions are element indexes from the start of the range being sorted;
// every access goes through the area again, so nothing goes stale while the
// compare function runs.
class sorter {
public:
    sorter(area base, uint32_t width, uintptr_t a, uintptr_t b, compare_fn cmp)
        : base_(base), width_(width), bytewise_(width % 4 != 0), a_(a), b_(b), cmp_(cmp) {}

    uint8_t* at(int64_t i) const { return base_.at() + uint64_t(i) * width_; }
    int compare(int64_t i, int64_t j) const { return cmp_(at(i), at(j), a_, b_); }
    void exchange(int64_t i, int64_t j) const {
        if (i != j) swap(at(i), at(j), width_, bytewise_);
    }
    void reverse(int64_t lo, int64_t hi) const {  // [lo, hi)
        for (hi--; lo < hi; lo++, hi--) exchange(lo, hi);
    }
    // Moves count elements from src to dst by sequential swaps, in the
    // direction that never swaps an element already placed: the elements
    // displaced end up in the positions the moved ones left.
    void move_block(int64_t dst, int64_t src, int64_t count) const {
        if (dst < src) {
            for (int64_t t = 0; t < count; t++) exchange(dst + t, src + t);
        } else if (dst > src) {
            for (int64_t t = count - 1; t >= 0; t--) exchange(dst + t, src + t);
        }
    }
    // Each element from `from` on moves left by adjacent swaps while the one
    // before it compares greater.
    void insertion(int64_t lo, int64_t from, int64_t hi) const {
        for (int64_t i = from; i < hi; i++)
            for (int64_t j = i; j > lo && compare(j - 1, j) > 0; j--) exchange(j - 1, j);
    }

    void merge_sort(int64_t n, area temporary);
    void quick_sort(int64_t n);
    int64_t grow_prefix(int64_t n, int& d, int64_t walked, int64_t score) const;
    void core(int64_t lo, int64_t k, int64_t n);

private:
    int64_t find_run(int64_t start, int64_t end) const;
    int64_t next_run(int64_t start, int64_t n) const;
    void merge(int64_t s1, int64_t e1, int64_t e2, area temporary) const;
    void partition_window(int64_t pivot, int64_t unsorted_end, int64_t& less_end,
                          int64_t& greater_start) const;

    area base_;
    uint32_t width_;
    bool bytewise_;
    uintptr_t a_;
    uintptr_t b_;
    compare_fn cmp_;
};

// A non-descending run, or a strictly descending one reversed in place;
// equal elements are never reversed, which keeps the merge sort stable.
int64_t sorter::find_run(int64_t start, int64_t end) const {
    if (end - start <= 1) return end;
    int64_t i = start + 2;
    if (compare(start, start + 1) <= 0) {
        while (i < end && compare(i - 1, i) <= 0) i++;
        return i;
    }
    while (i < end && compare(i - 1, i) > 0) i++;
    reverse(start, i);
    return i;
}

int64_t sorter::next_run(int64_t start, int64_t n) const {
    int64_t end = find_run(start, n);
    int64_t wanted = start + MIN_MERGE_RUN < n ? start + MIN_MERGE_RUN : n;
    if (end < wanted) {
        insertion(start, end, wanted);
        end = wanted;
    }
    return end;
}

// Merges [s1, e1) and [e1, e2) through a copy of the shorter run; ties keep
// the left element first in both directions. While the merge runs, the
// elements still in the temporary area fill exactly the gap between the
// output and the unread part of the run left in place; the guard copies
// them back when the compare function throws, so every element stays in
// the array exactly once.
void sorter::merge(int64_t s1, int64_t e1, int64_t e2, area temporary) const {
    const size_t w = width_;
    struct pending {
        const sorter& s;
        area temporary;
        size_t width;
        int64_t from = 0, to = 0;  // temporary elements [from, to) not yet written back
        int64_t gap = 0;           // where they belong
        ~pending() {
            if (to > from)
                std::memcpy(s.at(gap), temporary.at() + uint64_t(from) * width,
                            size_t(to - from) * width);
        }
    } rest{*this, temporary, w};
    auto tmp = [&](int64_t i) { return temporary.at() + uint64_t(i) * w; };
    int64_t n1 = e1 - s1, n2 = e2 - e1;
    if (n1 <= n2) {
        std::memcpy(tmp(0), at(s1), size_t(n1) * w);
        int64_t& i = rest.from;
        int64_t& k = rest.gap;
        rest.to = n1;
        k = s1;
        int64_t j = e1;
        while (i < n1 && j < e2) {
            if (cmp_(tmp(i), at(j), a_, b_) <= 0) std::memcpy(at(k++), tmp(i++), w);
            else std::memcpy(at(k++), at(j++), w);
        }
        return;  // the guard writes back what is left
    }
    std::memcpy(tmp(0), at(e1), size_t(n2) * w);
    int64_t i = e1 - 1, k = e2 - 1;
    int64_t& j_end = rest.to;  // temporary elements [0, j_end) remain
    j_end = n2;
    rest.gap = e1;
    while (i >= s1 && j_end > 0) {
        if (cmp_(at(i), tmp(j_end - 1), a_, b_) > 0) {
            std::memcpy(at(k--), at(i--), w);
        } else {
            std::memcpy(at(k--), tmp(j_end - 1), w);
            j_end--;
        }
        rest.gap = i + 1;
    }
}

// The power of the boundary between [s1, e1) and [e1, e2): the depth at
// which the midpoints of the two runs first fall into different halves.
int node_power(int64_t s1, int64_t e1, int64_t e2, int64_t n) {
    uint64_t a = uint64_t(s1 + e1), b = uint64_t(e1 + e2), un = uint64_t(n);
    int p = 0;
    while ((un <= a) == (un <= b)) {
        p++;
        if (un <= a) {
            a -= un;
            b -= un;
        }
        a *= 2;
        b *= 2;
    }
    return p + 1;
}

void sorter::merge_sort(int64_t n, area temporary) {
    struct run {
        int64_t start;
        int power;
    };
    run stack[64];
    int depth = 0;
    int64_t s1 = 0;
    int64_t e1 = next_run(0, n);
    while (e1 < n) {
        int64_t s2 = e1;
        int64_t e2 = next_run(s2, n);
        int p = node_power(s1, e1, e2, n);
        while (depth > 0 && stack[depth - 1].power > p) {
            int64_t start = stack[--depth].start;
            merge(start, s1, e1, temporary);
            s1 = start;
        }
        stack[depth++] = run{s1, p};
        s1 = s2;
        e1 = e2;
    }
    while (depth > 0) {
        int64_t start = stack[--depth].start;
        merge(start, s1, e1, temporary);
        s1 = start;
    }
}

// Three-way partition of [pivot + 1, unsorted_end) against the element at
// `pivot`. Equal elements gather in a zone right after the pivot while the
// scans run, and that zone is swapped into the middle at the end. Leaves
// the less part ending at less_end, the equal zone, and the greater part
// from greater_start.
void sorter::partition_window(int64_t pivot, int64_t unsorted_end, int64_t& less_end,
                              int64_t& greater_start) const {
    int64_t equal_end = pivot + 1;  // the equal zone is [pivot + 1, equal_end)
    int64_t i = pivot + 1;
    int64_t j = unsorted_end - 1;
    for (;;) {
        while (i <= j) {
            int c = compare(i, pivot);
            if (c > 0) break;
            if (c == 0) exchange(equal_end++, i);
            i++;
        }
        int right = 1;
        while (i <= j) {
            right = compare(j, pivot);
            if (right <= 0) break;
            j--;
        }
        if (i > j) break;
        exchange(i, j);  // a greater element on the left, a not-greater one on the right
        if (right == 0) exchange(equal_end++, i);
        i++;
        j--;
    }
    // [pivot, equal_end) equal, [equal_end, i) less, [i, ...) greater.
    int64_t equal = equal_end - pivot;
    int64_t less = i - equal_end;
    int64_t moved = equal < less ? equal : less;
    for (int64_t t = 0; t < moved; t++) exchange(pivot + t, i - moved + t);
    less_end = pivot + less;
    greater_start = i;
}

void sorter::core(int64_t lo, int64_t k, int64_t n) {
    while (n > int64_t(INSERTION_CUTOFF)) {
        int64_t ks = k < 0 ? -k : k;
        int64_t m = n;
        int64_t pivot, lower_count, upper_count;
        if (ks < 3) {
            if (n >= int64_t(SAMPLE_WINDOW_FROM)) m = SAMPLE_WINDOW;
            // Median of three: the pivot at 1, one element below it at 0
            // and one above at m - 1, outside the partition.
            exchange(lo + 1, lo + m / 2);
            if (compare(lo, lo + 1) > 0) exchange(lo, lo + 1);
            if (compare(lo + 1, lo + m - 1) > 0) {
                exchange(lo + 1, lo + m - 1);
                if (compare(lo, lo + 1) > 0) exchange(lo, lo + 1);
            }
            pivot = lo + 1;
            lower_count = 1;
            upper_count = 1;
        } else {
            if (ks <= n / int64_t(SAMPLE_FRACTION)) m = int64_t(SAMPLE_GROWTH) * ks - 1;
            int64_t upper = ks / 2;
            int64_t lower = ks - upper;
            if (k < 0) {
                // A sample at the back comes to the front: all of it when the
                // window is smaller than the range, else its lower half.
                move_block(lo, lo + n - ks, m < n ? ks : lower);
            }
            if (m < n) {
                int64_t stride = n / m;
                for (int64_t t = 0; t < m - ks; t++) exchange(lo + ks + t, lo + ks + t * stride);
            }
            if (k > 0 || m < n) move_block(lo + m - upper, lo + lower, upper);
            pivot = lo + (ks - 1) / 2;
            lower_count = pivot - lo;
            upper_count = upper;
        }
        int64_t window_end = lo + m;
        int64_t less_end, greater_start;
        partition_window(pivot, window_end - upper_count, less_end, greater_start);

        int64_t greater = window_end - greater_start;
        if (greater > upper_count) core(greater_start, -upper_count, greater);

        int64_t less = less_end - lo;
        if (m < n) {
            if (less > lower_count) core(lo, lower_count, less);
            k = m;  // the sorted window samples the whole range next
            continue;
        }
        if (less <= lower_count) return;
        n = less;
        k = lower_count;
    }
    insertion(lo, lo + 1, lo + n);
}

// Nearly sorted input: probes every few elements past the prefix find
// monotonic stretches and pull them onto the prefix, giving up the few
// elements where the two overlap, so the core starts from a long sorted
// sample. A stretch that overlaps too much is left alone.
int64_t sorter::grow_prefix(int64_t n, int& d, int64_t walked, int64_t score) const {
    int64_t prefix = walked;
    if (d * score < 0) {
        prefix = 1;
        d = -d;
    }
    auto in_order = [&](int64_t i, int64_t j) {
        int c = compare(i, j);
        return d > 0 ? c <= 0 : c >= 0;
    };
    auto beyond = [&](int64_t i, int64_t j) {
        int c = compare(i, j);
        return d > 0 ? c > 0 : c < 0;
    };
    int64_t examined = prefix - 1;
    for (;;) {
        int64_t probe = examined + PROBE_GAP;
        if (probe >= n) break;
        int64_t hi = probe;
        while (hi + 1 < n && in_order(hi, hi + 1)) hi++;
        int64_t lo = probe;
        while (lo - 1 >= prefix - 1 && in_order(lo - 1, lo)) lo--;
        examined = hi;
        if (hi - lo + 1 < int64_t(MIN_STRETCH)) continue;
        int64_t kept = 0, from = lo;
        if (prefix > 1) {
            int64_t half = (hi - lo + 1) / 2, quarter = (prefix - 1) / 4;
            int64_t limit = half < quarter ? half : quarter;
            int64_t overlap = 0;
            bool too_much = false;
            while (beyond(prefix - 1 - overlap, lo + overlap)) {
                if (++overlap > limit) {
                    too_much = true;
                    break;
                }
            }
            if (too_much) continue;
            kept = prefix - overlap;
            from = lo + overlap;
        }
        if (from <= kept) {
            prefix = hi + 1;
        } else {
            move_block(kept, from, hi + 1 - from);
            prefix = kept + hi + 1 - from;
        }
    }
    return prefix;
}

void sorter::quick_sort(int64_t n) {
    // The initial monotonic walk: equal pairs never end it.
    int d = 0;
    int64_t r = 1;
    while (r < n) {
        int c = compare(r - 1, r);
        if (c != 0) {
            int dir = c < 0 ? 1 : -1;
            if (d == 0) d = dir;
            else if (dir != d) break;
        }
        r++;
    }
    int64_t prefix = r;
    if (r < n) {
        int64_t score = int64_t(d) * r;
        for (int64_t p = r + PROBE_STRIDE; p < n; p += PROBE_STRIDE) {
            int c = compare(p - 1, p);
            score += c < 0 ? 1 : c > 0 ? -1 : 0;
        }
        if ((score < 0 ? -score : score) > n / int64_t(PRESORTED_FRACTION))
            prefix = grow_prefix(n, d, r, score);
    }
    if (d < 0) reverse(0, prefix);
    if (prefix < n) core(0, prefix, n);
}

// The merge sort's own temporary area, returned on every exit, a throwing
// compare function included.
struct heap_area {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

void merge_sort(area base, uint32_t n, uint32_t width, uintptr_t a, uintptr_t b, compare_fn cmp,
                const area* temporary) {
    if (n <= 1) return;
    std::unique_ptr<void, heap_area> own;
    area tmp;
    if (temporary) {
        tmp = *temporary;
    } else {
        uint64_t bytes = uint64_t(n / 2) * width;
        if (bytes > 0xFFFFFFFFu) fire(err::script_too_long);
        own.reset(std::malloc(bytes == 0 ? 1 : size_t(bytes)));
        if (!own) fire(err::internal_no_memory);
        tmp = area::fixed(own.get());
    }
    sorter(base, width, a, b, cmp).merge_sort(n, tmp);
}

void quick_sort(area base, uint32_t n, uint32_t width, uintptr_t a, uintptr_t b, compare_fn cmp) {
    if (n <= 1) return;
    sorter(base, width, a, b, cmp).quick_sort(n);
}

void quick_sort_core(area base, int64_t k, uint32_t n, uint32_t width, uintptr_t a, uintptr_t b,
                     compare_fn cmp) {
    sorter(base, width, a, b, cmp).core(0, k, n);
}

}  // namespace zef::sorting
