// Data for the Zstandard tests and benchmark, made the same on every run:
// text, records, structured binary, noise, runs and short periods, so that
// frames hold raw, RLE and compressed blocks with every kind of literals
// section and table. Also the zstd command as the oracle.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace zef::zstd_corpus {

using bytes = std::vector<uint8_t>;

inline void append(bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Words of a small vocabulary, frequent ones more often, on lines of
// varying length.
inline bytes text(size_t n, uint32_t seed) {
    static const char* const WORDS[] = {
        "the",    "of",      "and",     "a",        "to",      "in",     "is",       "you",
        "that",   "it",      "he",      "was",      "for",     "on",     "are",      "as",
        "with",   "his",     "they",    "series",   "value",   "block",  "context",  "word",
        "frame",  "literal", "sequence", "offset",  "window",  "buffer", "decoder",  "stream",
        "return", "binary",  "compress", "language", "symbol", "table",  "function", "object"};
    std::mt19937 rng(seed);
    std::geometric_distribution<int> pick(0.12);
    bytes b;
    b.reserve(n + 64);
    int on_line = 0;
    while (b.size() < n) {
        append(b, WORDS[pick(rng) % 40]);
        if (++on_line > int(rng() % 14) + 4) {
            b.push_back(rng() % 7 == 0 ? '.' : ',');
            b.push_back('\n');
            on_line = 0;
        } else {
            b.push_back(' ');
        }
    }
    b.resize(n);
    return b;
}

// Comma-separated records of dates, counts and amounts.
inline bytes records(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    bytes b;
    char line[96];
    for (uint32_t i = 0; b.size() < n; i++) {
        std::snprintf(line, sizeof line, "%u,2024-%02u-%02u,%u,%u.%02u,item-%u\n", i, unsigned(rng() % 12 + 1),
                      unsigned(rng() % 28 + 1), unsigned(rng() % 1000), unsigned(rng() % 100000),
                      unsigned(rng() % 100), unsigned(rng() % 500));
        append(b, line);
    }
    b.resize(n);
    return b;
}

// Little-endian counters with noise in their low byte: long matches at
// small distances, literals the Huffman tables like.
inline bytes structured(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    bytes b(n);
    for (size_t i = 0; i + 4 <= n; i += 4) {
        uint32_t v = uint32_t(i / 4) * 3 + (rng() % 4);
        for (int k = 0; k < 4; k++) b[i + k] = uint8_t(v >> (8 * k));
    }
    return b;
}

inline bytes noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    bytes b(n);
    for (auto& c : b) c = uint8_t(rng());
    return b;
}

// Runs of one byte and short periods (1 to 7 bytes) with noise between,
// the overlapping matches.
inline bytes periods(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    bytes b;
    while (b.size() < n) {
        size_t period = rng() % 8 + 1;
        size_t run = rng() % 3000 + 20;
        bytes unit(period);
        for (auto& c : unit) c = uint8_t(rng() % 16 + 'a');
        for (size_t i = 0; i < run; i++) b.push_back(unit[i % period]);
        for (int i = rng() % 40; i > 0; i--) b.push_back(uint8_t(rng()));
    }
    b.resize(n);
    return b;
}

// Bytes below 16, skewed: a small alphabet whose Huffman weights are
// stored directly rather than FSE-coded.
inline bytes nibbles(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::geometric_distribution<int> pick(0.3);
    bytes b(n);
    for (auto& c : b) c = uint8_t(pick(rng) % 16);
    return b;
}

// One random phrase again and again with a separator byte somewhere in
// each copy: past the first block the only literals are separators, an
// RLE literals section.
inline bytes pieces(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    bytes phrase = noise(300, seed);
    bytes b = phrase;
    while (b.size() < n) {
        size_t cut = rng() % phrase.size();
        b.insert(b.end(), phrase.begin(), phrase.begin() + long(cut));
        b.push_back('|');
        b.insert(b.end(), phrase.begin() + long(cut), phrase.end());
    }
    b.resize(n);
    return b;
}

struct named {
    std::string name;
    bytes data;
};

// The test corpus, about 1.3 MB; `scale` multiplies the sizes.
inline std::vector<named> files(double scale = 1) {
    auto sized = [scale](size_t n) { return size_t(double(n) * scale); };
    bytes mixed = text(sized(150000), 7);
    bytes more = structured(sized(120000), 8);
    mixed.insert(mixed.end(), more.begin(), more.end());
    more = noise(sized(30000), 9);
    mixed.insert(mixed.end(), more.begin(), more.end());
    return {{"empty", {}},
            {"one", {'x'}},
            {"short", {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'd'}},
            {"text", text(sized(300000), 1)},
            {"records", records(sized(200000), 2)},
            {"structured", structured(sized(150000), 3)},
            {"noise", noise(sized(70000), 4)},
            {"zeros", bytes(sized(400000), 0)},
            {"periods", periods(sized(200000), 5)},
            {"nibbles", nibbles(sized(60000), 6)},
            {"pieces", pieces(sized(300000), 10)},
            {"mixed", mixed}};
}

// Runs a shell command and gives what it printed (and its status).
inline bytes run(const std::string& command, int* status = nullptr) {
    bytes out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.insert(out.end(), buffer, buffer + n);
    int s = pclose(p);
    if (status) *status = s;
    return out;
}

inline bool write_file(const std::string& path, const bytes& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    return std::fclose(f) == 0 && ok;
}

inline bytes read_file(const std::string& path) {
    bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

}  // namespace zef::zstd_corpus
