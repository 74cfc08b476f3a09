// Float text conversion of a million doubles against the standard library's
// shortest to_chars and from_chars on the same values: prints the time of
// each and the ratio (ours / standard).
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/datatypes/numbers/float_text.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The best of a few runs, so that a busy machine disturbs the ratio less.
template <typename F>
double best_of(int runs, F f) {
    // Starts far above any real timing, so the first run always replaces it.
    double best = 1e300;
    for (int i = 0; i < runs; i++) {
        auto start = clock_type::now();
        f();
        best = std::min(best, seconds_since(start));
    }
    return best;
}

}  // namespace

int main() {
    const int count = 1000000;
    // The fixed seed gives the same doubles on every run, so timings and the checksum can be
    // compared between runs.
    std::mt19937_64 rng(12345);
    std::vector<double> values;
    values.reserve(count);
    // Random 64-bit patterns taken as doubles spread the values over the whole exponent range, not
    // just one magnitude. Patterns with all exponent bits set, about 1 in 2048, are infinities or
    // NaNs and are skipped, so the loop draws until `count` finite values are held.
    while (int(values.size()) < count) {
        uint64_t u = rng();
        double d;
        std::memcpy(&d, &u, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
    }

    std::vector<std::string> ours(count), theirs(count);
    // Every timed loop adds its results here and the total is printed, so the compiler can't drop
    // the conversions as unused.
    size_t sink = 0;
    double write_ours = best_of(3, [&] {
        for (int i = 0; i < count; i++) {
            const char* t = zef::dtoa::format_float(values[i], 0, true);
            sink += std::strlen(t);
        }
    });
    double write_std = best_of(3, [&] {
        // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so
        // 32 are enough. to_chars writes no terminator; the length comes from `r.ptr`.
        char buffer[32];
        for (int i = 0; i < count; i++) {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, values[i]);
            sink += size_t(r.ptr - buffer);
        }
    });

    // The texts are made outside the timing, and each parser later reads the output of its own
    // side's writer.
    for (int i = 0; i < count; i++) {
        ours[i] = zef::dtoa::format_float(values[i], 0, true);
        char buffer[32];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, values[i]);
        theirs[i].assign(buffer, r.ptr);
    }
    double read_ours = best_of(3, [&] {
        for (int i = 0; i < count; i++) {
            int32_t left;
            const std::string& s = ours[i];
            double d = zef::dtoa::parse_float(s.data(), s.data() + s.size(), 0, &left);
            sink += d > 0;
        }
    });
    double read_std = best_of(3, [&] {
        for (int i = 0; i < count; i++) {
            const std::string& s = theirs[i];
            double d = 0;
            std::from_chars(s.data(), s.data() + s.size(), d);
            sink += d > 0;
        }
    });

    std::printf("float text, %d random doubles (checksum %zu)\n", count, sink);
    // Ratios are our time over the standard library's: 0.2 s against 0.1 s prints 2.00, and below
    // 1 ours is faster.
    std::printf("write: ours %.3f s, std::to_chars %.3f s, ratio %.2f\n", write_ours, write_std,
                write_ours / write_std);
    std::printf("read:  ours %.3f s, std::from_chars %.3f s, ratio %.2f\n", read_ours, read_std,
                read_ours / read_std);
    return 0;
}
