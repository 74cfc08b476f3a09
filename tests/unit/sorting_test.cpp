/*
 * Checks the runtime's merge sort and quick sort against the standard library over many shapes and
 * sizes of input. An element holds its key and its starting index, so the tests can check order,
 * the order of ties, and whether an element was lost or doubled. The sorts see raw bytes: they get
 * an element width, two words for the compare function, and the function itself. That function
 * shares two globals with the tests, a call counter and a limit at which it throws. The fixture
 * resets both before each test, and a test that measures cost must zero the counter again before
 * each sort.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/base/sorting.h"
#include "runtime/base/unwind.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;

namespace {

// Elements carry a key and their original position, so stability can be
// checked; the compare function sees only the key and counts its calls.
struct item {
    // Must stay the first field, because by_key reads the four bytes at the start of an element.
    int32_t key;
    int32_t origin;
};

// Counts completed comparisons; a call that throws is not added.
int calls = 0;
// Number of comparisons allowed before by_key throws: 0 stops the very first one, and a negative
// value turns the limit off.
int throw_after = -1;

// Copies the keys out with memcpy because elements of odd width need not be aligned. It compares
// rather than subtracts, since the difference of two random 32-bit keys can overflow. A nonzero
// first compare word flips the sign and so gives descending order.
int by_key(const uint8_t* x, const uint8_t* y, uintptr_t reverse, uintptr_t) {
    if (throw_after >= 0 && calls >= throw_after) throw unwind{THROW_ERROR};
    calls++;
    int32_t a, b;
    std::memcpy(&a, x, 4);
    std::memcpy(&b, y, 4);
    int r = a < b ? -1 : a > b ? 1 : 0;
    return reverse ? -r : r;
}

enum class shape { random, few_keys, sorted, reversed, nearly_sorted, nearly_reversed, organ_pipe,
                   sawtooth, all_equal, sorted_then_random };

// Builds n items whose content depends only on shape, size and seed, so a failing case can be
// repeated. The two nearly ordered shapes start out fully ordered and are disturbed after the
// loop.
std::vector<item> make_items(shape s, size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<item> v(n);
    for (size_t i = 0; i < n; i++) {
        int32_t k = 0;
        switch (s) {
            case shape::random: k = int32_t(gen()); break;
            case shape::few_keys: k = int32_t(gen() % 5); break;
            case shape::sorted: k = int32_t(i); break;
            case shape::reversed: k = int32_t(n - i); break;
            case shape::nearly_sorted: k = int32_t(i); break;
            case shape::nearly_reversed: k = int32_t(n - i); break;
            // Rises, then falls: for n = 8 the keys are 0 1 2 3 4 3 2 1.
            case shape::organ_pipe: k = int32_t(i < n / 2 ? i : n - i); break;
            case shape::sawtooth: k = int32_t(i % 37); break;
            case shape::all_equal: k = 7; break;
            // The first three quarters ascend and the rest are random below n; for n = 8, items 0
            // to 5 are in order.
            case shape::sorted_then_random: k = i < n * 3 / 4 ? int32_t(i) : int32_t(gen() % n); break;
        }
        v[i] = item{k, int32_t(i)};
    }
    // Swaps one random pair per 50 items plus one, so 100 items get 3 swaps. The size check keeps
    // the modulo away from zero and skips lists that have nothing to swap.
    if ((s == shape::nearly_sorted || s == shape::nearly_reversed) && n > 1)
        for (size_t t = 0; t < n / 50 + 1; t++) std::swap(v[gen() % n], v[gen() % n]);
    return v;
}

class sorting_test : public ::testing::Test {
protected:
    void SetUp() override {
        zef::test_support::ensure_runtime();
        calls = 0;
        throw_after = -1;
    }
};

// Takes the input by value because it sorts its own copy. Only keys are compared, since quick sort
// may put equal keys in another order. Both vectors must have the same length.
bool same_keys_sorted(const std::vector<item>& got, std::vector<item> input) {
    std::stable_sort(input.begin(), input.end(),
                     [](const item& a, const item& b) { return a.key < b.key; });
    for (size_t i = 0; i < got.size(); i++)
        if (got[i].key != input[i].key) return false;
    return true;
}

}  // namespace

TEST_F(sorting_test, both_sorts_agree_with_the_standard_library_on_every_shape) {
    const shape shapes[] = {shape::random, shape::few_keys, shape::sorted, shape::reversed,
                            shape::nearly_sorted, shape::nearly_reversed, shape::organ_pipe,
                            shape::sawtooth, shape::all_equal, shape::sorted_then_random};
    // Covers the empty and one-element cases as well as close neighbours such as 7, 8 and 9; eight
    // is where the quick sort core begins to partition.
    const size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 23, 24, 25, 63, 64, 100, 511, 512, 1000, 4097,
                            20000, 120000};
    // The seed grows with each combination, so random shapes get different data each time.
    uint32_t seed = 1;
    for (shape s : shapes) {
        for (size_t n : sizes) {
            std::vector<item> input = make_items(s, n, seed++);
            std::vector<item> expected = input;
            std::stable_sort(expected.begin(), expected.end(),
                             [](const item& a, const item& b) { return a.key < b.key; });

            std::vector<item> stable = input;
            sorting::merge_sort(sorting::area::fixed(stable.data()), uint32_t(n), sizeof(item), 0,
                                0, by_key);
            for (size_t i = 0; i < n; i++) {
                ASSERT_EQ(stable[i].key, expected[i].key) << "merge, shape " << int(s) << " n " << n;
                // Comparing with a stable sort of the same input also works for shapes whose items
                // were swapped, where the origins of ties need not ascend.
                ASSERT_EQ(stable[i].origin, expected[i].origin) << "merge keeps ties in order";
            }

            std::vector<item> quick = input;
            sorting::quick_sort(sorting::area::fixed(quick.data()), uint32_t(n), sizeof(item), 0,
                                0, by_key);
            ASSERT_TRUE(same_keys_sorted(quick, input)) << "quick, shape " << int(s) << " n " << n;
            // There are n items and n flags, so if all flags are set, no item can be missing or
            // present twice.
            std::vector<bool> seen(n);
            for (const item& it : quick) seen[size_t(it.origin)] = true;
            ASSERT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
        }
    }
}

TEST_F(sorting_test, descending_order_through_the_compare_words) {
    std::vector<item> v = make_items(shape::random, 5000, 42);
    // The 1 is the first compare word, which by_key receives as its reverse flag.
    sorting::quick_sort(sorting::area::fixed(v.data()), 5000, sizeof(item), 1, 0, by_key);
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end(),
                               [](const item& a, const item& b) { return a.key > b.key; }));
}

TEST_F(sorting_test, comparison_counts_on_trivial_inputs) {
    struct row {
        size_t n;
        shape s;
        int quick_calls;
        int merge_calls;
    };
    // When the whole input is one run, a single scan of neighbours is enough, which costs n - 1
    // comparisons: 999 for 1000 items. The reversed shape runs strictly from 1000 down to 1, so it
    // counts as one run too.
    const row rows[] = {
        {0, shape::random, 0, 0},        {1, shape::random, 0, 0},
        {10, shape::all_equal, 9, 9},    {1000, shape::all_equal, 999, 999},
        {1000, shape::reversed, 999, 999}, {1000, shape::sorted, 999, 999},
    };
    for (const row& r : rows) {
        std::vector<item> v = make_items(r.s, r.n, 3);
        std::vector<item> w = v;
        calls = 0;
        sorting::quick_sort(sorting::area::fixed(v.data()), uint32_t(r.n), sizeof(item), 0, 0, by_key);
        EXPECT_EQ(calls, r.quick_calls) << r.n;
        // The counter must restart here, or the merge sort would be charged for the quick sort's
        // calls.
        calls = 0;
        sorting::merge_sort(sorting::area::fixed(w.data()), uint32_t(r.n), sizeof(item), 0, 0, by_key);
        EXPECT_EQ(calls, r.merge_calls) << r.n;
        if (r.s == shape::all_equal) {  // no swap: every element kept its place
            for (size_t i = 0; i < r.n; i++) EXPECT_EQ(v[i].origin, int32_t(i));
        }
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end(),
                                   [](const item& a, const item& b) { return a.key < b.key; }));
    }
}

TEST_F(sorting_test, a_strictly_descending_run_is_reversed_but_equal_keys_keep_their_order) {
    // 5 4 3 3 2 1: the descending run stops at the tie, so the two 3s are
    // never reversed against each other.
    std::vector<item> v{{5, 0}, {4, 1}, {3, 2}, {3, 3}, {2, 4}, {1, 5}};
    sorting::merge_sort(sorting::area::fixed(v.data()), 6, sizeof(item), 0, 0, by_key);
    const int32_t keys[] = {1, 2, 3, 3, 4, 5};
    for (int i = 0; i < 6; i++) EXPECT_EQ(v[size_t(i)].key, keys[i]);
    // The two 3s fill slots 2 and 3, and the one that came first in the input must still come
    // first.
    EXPECT_EQ(v[2].origin, 2);
    EXPECT_EQ(v[3].origin, 3);
}

TEST_F(sorting_test, the_core_partitions_from_eight_elements) {
    for (uint32_t n : {7u, 8u}) {
        std::vector<item> v = make_items(shape::sorted, n, 0);
        calls = 0;
        // The 0 says that no part of the data is known to be sorted. Called directly, the core
        // does not settle for one scan of ordered input as quick_sort does.
        sorting::quick_sort_core(sorting::area::fixed(v.data()), 0, n, sizeof(item), 0, 0, by_key);
        // Insertion sort of sorted input costs exactly n - 1 comparisons;
        // the partition path costs more.
        if (n == 7) {
            EXPECT_EQ(calls, 6);
        } else {
            EXPECT_GT(calls, 7);
        }
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end(),
                                   [](const item& a, const item& b) { return a.key < b.key; }));
    }
}

TEST_F(sorting_test, the_core_uses_a_sorted_sample_at_either_end) {
    std::mt19937 gen(9);
    for (int64_t k : {5, -5, 40, -40, 600, -600}) {
        const uint32_t n = 50000;
        // The seed stays positive: the lowest k, -600, gives 400.
        std::vector<item> v = make_items(shape::random, n, uint32_t(k + 1000));
        int64_t ks = k < 0 ? -k : k;
        // A positive k promises that the first k elements are sorted, a negative one that the last
        // -k are. The sort below makes that promise true before the core relies on it.
        auto first = k > 0 ? v.begin() : v.end() - ks;
        std::sort(first, first + ks, [](const item& a, const item& b) { return a.key < b.key; });
        sorting::quick_sort_core(sorting::area::fixed(v.data()), k, n, sizeof(item), 0, 0, by_key);
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end(),
                                   [](const item& a, const item& b) { return a.key < b.key; }))
            << k;
    }
}

TEST_F(sorting_test, odd_widths_swap_bytewise_and_wide_elements_by_words) {
    // Six bytes are not a whole number of four-byte words. The last two bytes are derived from the
    // key, so an exchange that missed them would show: key 300 gives 0x2C and 0xD3.
    struct six {
        uint8_t b[6];
    };
    std::vector<six> v(300);
    std::mt19937 gen(5);
    for (six& e : v) {
        int32_t k = int32_t(gen() % 1000);
        std::memcpy(e.b, &k, 4);
        e.b[4] = uint8_t(k);
        e.b[5] = uint8_t(~k);
    }
    sorting::quick_sort(sorting::area::fixed(v.data()), 300, 6, 0, 0, by_key);
    sorting::merge_sort(sorting::area::fixed(v.data()), 300, 6, 0, 0, by_key);
    // Keys run from 0 to 999, so -1 is below the first one.
    int32_t prev = -1;
    for (const six& e : v) {
        int32_t k;
        std::memcpy(&k, e.b, 4);
        EXPECT_LE(prev, k);
        EXPECT_EQ(e.b[4], uint8_t(k));  // the trailing bytes travelled with their key
        EXPECT_EQ(e.b[5], uint8_t(~k));
        prev = k;
    }

    uint8_t x[16], y[16];
    for (int i = 0; i < 16; i++) {
        x[i] = uint8_t(i);
        y[i] = uint8_t(100 + i);
    }
    // The two arrays share no values, so a byte left behind in either one is noticed.
    sorting::swap(x, y, 16, false);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(x[i], 100 + i);
        EXPECT_EQ(y[i], i);
    }
}

// An exception from the compare function may leave the data unsorted, but it must not lose or
// double an element. A sort therefore cannot have an element missing from the array while it calls
// compare.
TEST_F(sorting_test, a_throwing_compare_leaves_every_element_in_place_once) {
    // Random order of 3000 items takes a comparison sort about 30000 comparisons, so even the
    // limit of 9000 is reached before the sort can finish.
    for (int stop : {0, 1, 5, 40, 300, 2000, 9000}) {
        for (bool stable : {false, true}) {
            std::vector<item> v = make_items(shape::random, 3000, uint32_t(stop));
            calls = 0;
            throw_after = stop;
            auto base = sorting::area::fixed(v.data());
            if (stable) {
                EXPECT_THROW(sorting::merge_sort(base, 3000, sizeof(item), 0, 0, by_key), unwind);
            } else {
                EXPECT_THROW(sorting::quick_sort(base, 3000, sizeof(item), 0, 0, by_key), unwind);
            }
            throw_after = -1;
            std::vector<bool> seen(3000);
            for (const item& it : v) {
                // With 3000 items and 3000 possible origins, no repeat also means none is missing.
                ASSERT_FALSE(seen[size_t(it.origin)]) << stop << (stable ? " merge" : " quick");
                seen[size_t(it.origin)] = true;
            }
        }
    }
}
