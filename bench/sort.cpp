// Sorting a block of a million integer! values and one of a million short
// string! values through block!'s sort action, unstable and /stable,
// against std::stable_sort of the same data in a std::vector: prints the
// time of each and the ratio (ours / standard).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/base/init.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/text/string.h"

using namespace zef;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The best of a few runs, each on a fresh copy of the input.
template <typename Prepare, typename Run>
double best_of(int runs, Prepare prepare, Run run) {
    double best = 1e300;
    for (int i = 0; i < runs; i++) {
        prepare();
        auto start = clock_type::now();
        run();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

// sort or sort/stable on the block, through the action table, in a frame
// of its own.
void sort_block(cell* b, bool stable) {
    cell* saved_arguments = stack::st.arguments;
    cell* saved_top = stack::st.top;
    stack::st.arguments = stack::st.top;
    cell* series = stack::push(b);
    auto sort = datatype::implementation<action_sig::sort>(TYPE_BLOCK, ACT_SORT);
    sort(series, false, nullptr, nullptr, nullptr, false, false, stable);
    stack::st.arguments = saved_arguments;
    stack::st.top = saved_top;
}

// A fresh copy of the cells of `source` in `target`'s buffer.
void refill(cell* target, cell* source) {
    memory::series_buffer* t = series_buffer_of(target);
    memory::series_buffer* s = series_buffer_of(source);
    std::copy(s->cells(), s->cells_tail(), t->cells());
    t->tail = t->offset + s->used();
}

template <typename T>
void report(const char* what, cell* source, const std::vector<T>& data) {
    cell* work = block::make_in(&root_cell, block::zs_length(source));
    std::vector<T> copy;
    double standard = best_of(3, [&] { copy = data; },
                              [&] { std::stable_sort(copy.begin(), copy.end()); });
    double quick = best_of(3, [&] { refill(work, source); }, [&] { sort_block(work, false); });
    double stable = best_of(3, [&] { refill(work, source); }, [&] { sort_block(work, true); });
    std::printf("%-26s std::stable_sort %7.1f ms\n", what, standard * 1e3);
    std::printf("%-26s sort            %7.1f ms   ratio %.2f\n", "", quick * 1e3,
                quick / standard);
    std::printf("%-26s sort/stable     %7.1f ms   ratio %.2f\n", "", stable * 1e3,
                stable / standard);
}

}  // namespace

int main() {
    runtime::init();
    const int count = 1000000;
    std::mt19937 rng(2024);

    cell* integers = block::make_in(&root_cell, count);
    std::vector<int32_t> ints(count);
    for (int i = 0; i < count; i++) {
        ints[size_t(i)] = int32_t(rng());
        cell v{TYPE_INTEGER, 0, uint32_t(ints[size_t(i)]), 0};
        block::append_copy(integers, &v);
    }
    report("1e6 random integers", integers, ints);

    cell* strings = block::make_in(&root_cell, count);
    std::vector<std::string> texts(count);
    for (int i = 0; i < count; i++) {
        std::string& t = texts[size_t(i)];
        int length = 3 + int(rng() % 6);
        for (int k = 0; k < length; k++) t += char('a' + rng() % 26);
        cell s;
        string::make_at(&s, uint32_t(length));
        string::append_text(&s, t.c_str());
        block::append_copy(strings, &s);
    }
    report("1e6 short strings", strings, texts);
    return 0;
}
