// Word lookups in a context's word table (the kind-2 table that binding
// and the interpreter search) holding 1e3 and then 1e6 words: lookups per
// second at each size and their ratio (1.0 is a perfectly flat cost).
// Two orders: scattered over every word, where the large table pays a
// memory miss per lookup, and over a hot set of 1e3 of its words, which
// shows the cost of the probing itself as the table grows.
#include <chrono>
#include <cstdio>
#include <vector>

#include "runtime/base/init.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"

using namespace zef;

namespace {

constexpr uint32_t LOOKUPS = 4000000;

struct rates {
    double scattered;
    double hot;
};

double time_lookups(node c, const std::vector<uint32_t>& order) {
    double best = 1e30;
    int64_t sum = 0;
    for (int round = 0; round < 5; round++) {
        auto t0 = std::chrono::steady_clock::now();
        for (uint32_t id : order) sum += _context::find_symbol(c, id, true);
        auto t1 = std::chrono::steady_clock::now();
        double s = std::chrono::duration<double>(t1 - t0).count();
        if (s < best) best = s;
    }
    if (sum < 0) std::puts("a word was not found");
    return double(order.size()) / best;
}

// A fixed scattered order over the first `span` words: a multiplicative
// step coprime to the span.
std::vector<uint32_t> scattered(const std::vector<uint32_t>& ids, uint32_t span) {
    std::vector<uint32_t> order(LOOKUPS);
    uint64_t at = 0;
    for (uint32_t i = 0; i < LOOKUPS; i++) {
        at = (at + 2654435761u) % span;
        order[i] = ids[at * (ids.size() / span)];
    }
    return order;
}

rates lookups_per_second(uint32_t words) {
    node c = _context::make(1, false, true, 0, _context::KIND_OBJECT);
    std::vector<uint32_t> ids(words);
    char name[32];
    for (uint32_t i = 0; i < words; i++) {
        std::snprintf(name, sizeof name, "bench-%u-%u", words, i);
        ids[i] = symbol::make(name);
        cell w{TYPE_WORD, 0, ids[i], uint32_t(-1)};
        _context::find_or_add(c, &w);
    }
    return rates{time_lookups(c, scattered(ids, words)), time_lookups(c, scattered(ids, 1000))};
}

}  // namespace

int main() {
    runtime::init();
    rates small = lookups_per_second(1000);
    rates large = lookups_per_second(1000000);
    std::printf("word lookups per second, scattered: %.3g at 1e3 words, %.3g at 1e6 words, ratio %.2f\n",
                small.scattered, large.scattered, large.scattered / small.scattered);
    std::printf("word lookups per second, hot set of 1e3: %.3g at 1e3 words, %.3g at 1e6 words, ratio %.2f\n",
                small.hot, large.hot, large.hot / small.hot);
    return 0;
}
