#include "runtime/codecs/zstd_fse.h"

#include <cstring>

namespace zef::zstd::fse {

namespace {

// Forward reading of a description: bit `at` of the n bytes, zeros past
// their end (the caller then finds the description too long).
uint32_t bits_at(const uint8_t* p, size_t n, uint64_t at) {
    size_t byte = size_t(at >> 3);
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && byte + i < n; i++) v |= uint32_t(p[byte + i]) << (8 * i);
    return v >> (at & 7);
}

uint32_t highest_bit(uint32_t v) { return 31 - uint32_t(__builtin_clz(v)); }

// RFC 8878's predefined distributions, -1 being a count below one.
const int16_t LITERAL_LENGTHS[36] = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2, 2,
                                     2, 2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
const int16_t MATCH_LENGTHS[53] = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};
const int16_t OFFSETS[29] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1,
                             1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};

}  // namespace

// Each count takes the fewest bits that can hold every value still
// possible: with `remaining` points left (plus one), the small values
// below `low` need one bit less than the rest.
size_t read_counts(scratch& s, uint32_t* symbols, uint32_t* log, const uint8_t* p, size_t n,
                   uint32_t largest_symbol, uint32_t largest_log) {
    if (n < 1) return 0;
    uint32_t accuracy = (p[0] & 15) + 5;
    if (accuracy > largest_log) return 0;
    uint64_t at = 4;
    int32_t remaining = (1 << accuracy) + 1;
    int32_t threshold = 1 << accuracy;
    uint32_t width = accuracy + 1;
    uint32_t symbol = 0;
    bool after_zero = false;
    while (remaining > 1) {
        if (after_zero) {
            // Runs of zero counts: 2-bit repeat fields, 3 meaning more follow.
            for (;;) {
                uint32_t repeat = bits_at(p, n, at) & 3;
                at += 2;
                if (symbol + repeat > largest_symbol + 1) return 0;
                for (uint32_t i = 0; i < repeat; i++) s.counts[symbol++] = 0;
                if (repeat != 3) break;
                if (at > uint64_t(n) * 8) return 0;
            }
        }
        if (symbol > largest_symbol) return 0;
        int32_t low = 2 * threshold - 1 - remaining;
        uint32_t v = bits_at(p, n, at);
        int32_t value;
        if (int32_t(v & uint32_t(threshold - 1)) < low) {
            value = int32_t(v & uint32_t(threshold - 1));
            at += width - 1;
        } else {
            value = int32_t(v & uint32_t(2 * threshold - 1));
            if (value >= threshold) value -= low;
            at += width;
        }
        int32_t count = value - 1;
        remaining -= count < 0 ? -count : count;
        if (remaining < 1) return 0;
        s.counts[symbol++] = int16_t(count);
        after_zero = count == 0;
        while (remaining < threshold) {
            width--;
            threshold >>= 1;
        }
        if (at > uint64_t(n) * 8) return 0;
    }
    if (remaining != 1) return 0;
    size_t used = size_t((at + 7) >> 3);
    if (used > n) return 0;
    *symbols = symbol;
    *log = accuracy;
    return used;
}

// Symbols below one count take the last entries, one each; the others are
// spread by RFC 8878's fixed step, which visits every entry once. Only the
// symbol byte of each entry is set here.
void spread_symbols(uint32_t* table, scratch& s, uint32_t symbols, uint32_t log) {
    uint32_t size = 1u << log;
    uint32_t high = size - 1;
    for (uint32_t sym = 0; sym < symbols; sym++)
        if (s.counts[sym] == -1) table[high--] = sym;
    uint32_t step = (size >> 1) + (size >> 3) + 3;
    uint32_t mask = size - 1;
    uint32_t at = 0;
    for (uint32_t sym = 0; sym < symbols; sym++) {
        for (int32_t i = 0; i < s.counts[sym]; i++) {
            table[at] = sym;
            do at = (at + step) & mask;
            while (at > high);
        }
    }
}

// Entry k of a symbol's states gets the k-th value of its next-state
// counter (starting at its count, or 1 below one), from which its bit
// count and baseline follow.
void build_decode_table(uint32_t* table, scratch& s, uint32_t symbols, uint32_t log) {
    uint32_t size = 1u << log;
    for (uint32_t sym = 0; sym < symbols; sym++)
        s.next[sym] = s.counts[sym] == -1 ? 1 : uint16_t(s.counts[sym]);
    for (uint32_t u = 0; u < size; u++) {
        uint32_t sym = table[u] & 0xFF;
        uint32_t state = s.next[sym]++;
        uint32_t bits = log - highest_bit(state);
        uint32_t baseline = (state << bits) - size;
        table[u] = baseline << 16 | bits << 8 | sym;
    }
}

void build_table(uint32_t* table, scratch& s, uint32_t symbols, uint32_t log) {
    spread_symbols(table, s, symbols, log);
    build_decode_table(table, s, symbols, log);
}

void build_predefined(uint32_t* table, scratch& s, predefined which, uint32_t* log) {
    const int16_t* counts = LITERAL_LENGTHS;
    uint32_t symbols = 36;
    *log = 6;
    if (which == predefined::match_lengths) {
        counts = MATCH_LENGTHS;
        symbols = 53;
    } else if (which == predefined::offsets) {
        counts = OFFSETS;
        symbols = 29;
        *log = 5;
    }
    std::memcpy(s.counts, counts, symbols * sizeof(int16_t));
    build_table(table, s, symbols, *log);
}

}  // namespace zef::zstd::fse
