// The DEFLATE encoder (RFC 1951): a whole buffer into one raw stream in one
// pass, the same bytes for the same input and level on every run.
//
// Matches are found through hash chains over three-byte prefixes with lazy
// evaluation and a nine-row level table; the symbols are cut into blocks of
// 16,384, and each block is written stored, with the fixed codes or with
// its own codes, whichever costs the fewest bits, counted exactly. Every
// choice below (the hash, the chain walk, the tie rules of the Huffman
// lengths, the run-length rules) is part of the output's definition: a
// change to any of them changes the bytes.
//
// Output past the capacity is counted and not written, so one call always
// answers the exact size needed.
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/codecs/compression.h"
#include "runtime/codecs/deflate_tables.h"

namespace zef::compression {

namespace {

using namespace tables;

constexpr int WINDOW = 32768;
constexpr int WINDOW_MASK = WINDOW - 1;
constexpr int MAX_DISTANCE = WINDOW - 1;
constexpr int MIN_MATCH = 3;
constexpr int MAX_MATCH = 258;
// A three-byte match farther back than this costs more than its literals.
constexpr int FAR_SHORT_MATCH = 4096;
constexpr int BLOCK_SYMBOLS = 16384;
constexpr int STORED_PIECE = 65535;

// Frequency, length and code layout: literal/length symbols at 0, distance
// symbols at 288, code-length symbols at 320.
constexpr int DISTANCES_AT = 288;
constexpr int CODE_LENGTHS_AT = 320;
constexpr int TABLE_SIZE = 340;
constexpr int LITERAL_SYMBOLS = 286;
constexpr int DISTANCE_SYMBOLS = 30;
constexpr int CODE_LENGTH_SYMBOLS = 19;
constexpr int END_OF_BLOCK = 256;

struct level_row {
    int good, lazy, nice, chain;
};
constexpr level_row levels[9] = {
    {4, 4, 8, 4},       {4, 5, 16, 8},      {4, 6, 32, 32},     {4, 4, 16, 16},    {8, 16, 32, 32},
    {8, 16, 128, 128},  {8, 32, 128, 256},  {32, 128, 258, 1024}, {32, 258, 258, 4096},
};


inline int floor_log2(uint32_t x) { return 31 - __builtin_clz(x); }

// x = length - 3: RFC 1951's length code, 0 to 28.
inline int length_code(int x) {
    if (x < 8) return x;
    if (x == 255) return 28;
    int b = floor_log2(uint32_t(x)) - 2;
    return (x >> b) + 4 * b;
}
// y = distance - 1: RFC 1951's distance code, 0 to 29.
inline int distance_code(int y) {
    if (y < 4) return y;
    int b = floor_log2(uint32_t(y)) - 1;
    return (y >> b) + 2 * b;
}

uint32_t reverse_bits(uint32_t code, int length) {
    uint32_t r = 0;
    for (int k = 0; k < length; k++) r |= ((code >> k) & 1) << (length - 1 - k);
    return r;
}

// Optimal code lengths for `n` symbols, none longer than `limit`:
// Moffat-Katajainen in place over the used symbols sorted by frequency
// (equal frequencies in symbol order; a leaf before an internal node of the
// same weight), then lengths over the limit folded back by the Kraft count,
// and the lengths handed out from the most frequent end, so that of equal
// frequencies the higher symbol gets the shorter code. Fewer than two used
// symbols still give a complete two-code set.
void code_lengths(const uint32_t* freq, int n, int limit, uint8_t* lengths) {
    std::memset(lengths, 0, size_t(n));
    int order[LITERAL_SYMBOLS];
    uint32_t a[LITERAL_SYMBOLS];
    int used = 0;
    for (int s = 0; s < n; s++) {
        if (freq[s] == 0) continue;
        int j = used++;
        while (j > 0 && freq[order[j - 1]] > freq[s]) {
            order[j] = order[j - 1];
            j--;
        }
        order[j] = s;
    }
    if (used < 2) {
        lengths[0] = 1;
        if (used == 1 && order[0] >= 2) {
            lengths[order[0]] = 1;
        } else {
            lengths[1] = 1;
        }
        return;
    }
    for (int j = 0; j < used; j++) a[j] = freq[order[j]];

    // First pass: pairs from the left; a[] holds weights, then parents.
    int root = 0, leaf = 2;
    a[0] += a[1];
    for (int next = 1; next < used - 1; next++) {
        if (leaf >= used || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = uint32_t(next);
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= used || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = uint32_t(next);
        } else {
            a[next] += a[leaf++];
        }
    }
    // Second pass: parent links into internal depths.
    a[used - 2] = 0;
    for (int next = used - 3; next >= 0; next--) a[next] = a[a[next]] + 1;
    // Third pass: leaf depths from the right.
    int available = 1, taken = 0, depth = 0, next = used - 1;
    root = used - 2;
    while (available > 0) {
        while (root >= 0 && int(a[root]) == depth) {
            taken++;
            root--;
        }
        while (available > taken) {
            a[next--] = uint32_t(depth);
            available--;
        }
        available = 2 * taken;
        depth++;
        taken = 0;
    }

    int count[16] = {};
    for (int j = 0; j < used; j++) count[int(a[j]) > limit ? limit : int(a[j])]++;
    int64_t kraft = 0;
    for (int l = 1; l <= limit; l++) kraft += int64_t(count[l]) << (limit - l);
    while (kraft > (int64_t(1) << limit)) {
        count[limit]--;
        int l = limit - 1;
        while (count[l] == 0) l--;
        count[l]--;
        count[l + 1] += 2;
        kraft--;
    }
    int j = used - 1;
    for (int l = 1; l <= limit; l++)
        for (int k = 0; k < count[l]; k++) lengths[order[j--]] = uint8_t(l);
}

// RFC 1951 3.2.2's codes, each stored reversed in its length so that it is
// written least significant bit first like every other field.
void canonical_codes(const uint8_t* lengths, int n, uint16_t* codes) {
    int count[16] = {};
    for (int s = 0; s < n; s++) count[lengths[s]]++;
    count[0] = 0;
    uint32_t next_code[16] = {};
    uint32_t code = 0;
    for (int l = 1; l < 16; l++) {
        code = (code + uint32_t(count[l - 1])) << 1;
        next_code[l] = code;
    }
    for (int s = 0; s < n; s++)
        if (lengths[s]) codes[s] = uint16_t(reverse_bits(next_code[lengths[s]]++, lengths[s]));
}

struct fixed_code {
    uint8_t lengths[TABLE_SIZE];
    uint16_t codes[TABLE_SIZE];
    fixed_code() : lengths{}, codes{} {
        for (int s = 0; s < 288; s++) lengths[s] = fixed_literal_length(s);
        for (int s = 0; s < 32; s++) lengths[DISTANCES_AT + s] = FIXED_DISTANCE_LENGTH;
        canonical_codes(lengths, 288, codes);
        canonical_codes(lengths + DISTANCES_AT, 32, codes + DISTANCES_AT);
    }
};

const fixed_code& fixed() {
    static const fixed_code code;
    return code;
}

// Least significant bit first; whole words go out as soon as 32 bits are
// held, and a byte at or past the capacity is counted, not written.
struct bit_writer {
    uint8_t* destination;
    size_t capacity;
    size_t written = 0;
    uint64_t buffer = 0;
    int held = 0;

    void emit(uint32_t bytes, int count) {
        if (written + size_t(count) <= capacity) {
            std::memcpy(destination + written, &bytes, size_t(count));
        } else {
            for (int k = 0; k < count; k++)
                if (written + size_t(k) < capacity) destination[written + size_t(k)] = uint8_t(bytes >> (8 * k));
        }
        written += size_t(count);
    }
    void put(uint32_t value, int count) {
        buffer |= uint64_t(value) << held;
        held += count;
        if (held >= 32) {
            emit(uint32_t(buffer), 4);
            buffer >>= 32;
            held -= 32;
        }
    }
    // Bits waiting for a whole byte.
    int pending_bits() const { return held & 7; }
    // Zero bits up to the byte boundary, and every whole byte out.
    void align() {
        held = (held + 7) & ~7;
        while (held > 0) {
            emit(uint32_t(buffer & 0xFF), 1);
            buffer >>= 8;
            held -= 8;
        }
        buffer = 0;
    }
    void copy(const uint8_t* bytes, size_t n) {
        if (written < capacity) std::memcpy(destination + written, bytes, capacity - written < n ? capacity - written : n);
        written += n;
    }
};

struct encoder {
    const uint8_t* source;
    int n;
    level_row level;
    int mask;
    std::vector<int32_t> head, chain;
    int32_t symbols[BLOCK_SYMBOLS];
    int count = 0;
    uint32_t freq[TABLE_SIZE] = {};
    uint8_t lengths[TABLE_SIZE] = {};
    uint16_t codes[TABLE_SIZE] = {};
    int match_distance = 0;
    bit_writer out;

    encoder(uint8_t* destination, size_t capacity, const uint8_t* s, int length, int lvl)
        : source(s), n(length), out{destination, capacity} {
        level = levels[(lvl < 1 ? 6 : lvl > 9 ? 9 : lvl) - 1];
        int bits = 8;
        while (bits < 15 && (1 << bits) < n) bits++;
        mask = (1 << bits) - 1;
        head.assign(size_t(1) << bits, 0);
        chain.assign(size_t(n < WINDOW ? n + 1 : WINDOW), 0);
    }

    void literal(int byte) {
        symbols[count++] = byte;
        freq[byte]++;
    }
    void match(int distance, int length) {
        symbols[count++] = distance * 256 + (length - MIN_MATCH);
        freq[257 + length_code(length - MIN_MATCH)]++;
        freq[DISTANCES_AT + distance_code(distance - 1)]++;
    }

    // The longest match at 1-based position i that beats `best`, walking
    // the chain from `candidate`; records its distance in match_distance.
    int longest_match(int i, int candidate, int best, int max_length) {
        if (best >= max_length) return best;
        int chain_left = level.chain;
        if (best >= level.good) chain_left >>= 2;
        int nice = level.nice < max_length ? level.nice : max_length;
        int lowest = i > WINDOW ? i - WINDOW : 0;
        const uint8_t* here = source + i - 1;
        int c = candidate;
        do {
            const uint8_t* there = source + c - 1;
            // The third byte is equal when the first two are: the hash of
            // three bytes keeps the third whole.
            if (there[best] == here[best] && there[best - 1] == here[best - 1] && there[0] == here[0] &&
                there[1] == here[1]) {
                int length = 3;
                while (length < max_length && there[length] == here[length]) length++;
                if (length > best) {
                    match_distance = i - c;
                    best = length;
                    if (length >= nice) break;
                }
            }
            c = chain[c & WINDOW_MASK];
        } while (c > lowest && --chain_left != 0);
        return best;
    }

    void run() {
        int previous_length = 2, previous_distance = 0, skip = 0;
        bool literal_pending = false;
        int block_start = 1, block_end = 1;
        uint32_t h = n - 2 >= 1 ? uint32_t(source[0]) * 32 ^ source[1] : 0;
        for (int i = 1; i <= n; i++) {
            int candidate = 0;
            if (i <= n - 2) {
                h = ((h * 32) ^ source[i + 1]) & uint32_t(mask);
                candidate = head[h];
                head[h] = i;
                chain[i & WINDOW_MASK] = candidate;
            }
            if (skip > 0) {
                skip--;
                continue;
            }
            int length = 2;
            if (candidate != 0 && i - candidate <= MAX_DISTANCE && previous_length < level.lazy) {
                int max_length = n - i + 1 < MAX_MATCH ? n - i + 1 : MAX_MATCH;
                length = longest_match(i, candidate, previous_length, max_length);
                if (length == MIN_MATCH && match_distance > FAR_SHORT_MATCH) length = 2;
            }
            if (previous_length >= MIN_MATCH && length <= previous_length) {
                match(previous_distance, previous_length);
                block_end = i - 1 + previous_length;
                skip = previous_length - 2;
                previous_length = 2;
                literal_pending = false;
            } else {
                if (literal_pending) {
                    literal(source[i - 2]);
                    block_end = i;
                }
                literal_pending = true;
                previous_length = length;
                previous_distance = match_distance;
            }
            if (count == BLOCK_SYMBOLS) {
                flush_block(block_start, block_end, false);
                count = 0;
                block_start = block_end;
            }
        }
        if (literal_pending) literal(source[n - 1]);
        block_end = n + 1;
        flush_block(block_start, block_end, true);
        out.align();
    }

    // The run-length symbols of a sequence of code lengths: counted when
    // `send` is false, written with the code-length codes when true.
    void code_length_runs(const uint8_t* seq, int n_lengths, bool send) {
        int previous = -1;
        int next = seq[0];
        int run = 0;
        int max_run = next == 0 ? 138 : 7, min_run = next == 0 ? 3 : 4;
        for (int k = 0; k < n_lengths; k++) {
            int current = next;
            next = k + 1 < n_lengths ? seq[k + 1] : -1;
            if (++run < max_run && current == next) continue;
            if (run < min_run) {
                for (int r = 0; r < run; r++) code_length_symbol(current, 0, 0, send);
            } else if (current != 0) {
                if (current != previous) {
                    code_length_symbol(current, 0, 0, send);
                    run--;
                }
                code_length_symbol(16, run - 3, 2, send);
            } else if (run <= 10) {
                code_length_symbol(17, run - 3, 3, send);
            } else {
                code_length_symbol(18, run - 11, 7, send);
            }
            run = 0;
            previous = current;
            if (next == 0) {
                max_run = 138;
                min_run = 3;
            } else if (current == next) {
                max_run = 6;
                min_run = 3;
            } else {
                max_run = 7;
                min_run = 4;
            }
        }
    }
    void code_length_symbol(int symbol, int extra, int extra_bits, bool send) {
        if (!send) {
            freq[CODE_LENGTHS_AT + symbol]++;
            return;
        }
        out.put(codes[CODE_LENGTHS_AT + symbol], lengths[CODE_LENGTHS_AT + symbol]);
        if (extra_bits) out.put(uint32_t(extra), extra_bits);
    }

    void put_symbols(const uint8_t* lens, const uint16_t* cods) {
        for (int k = 0; k < count; k++) {
            int s = symbols[k];
            if (s < 256) {
                out.put(cods[s], lens[s]);
                continue;
            }
            int distance = s >> 8, length = (s & 255) + MIN_MATCH;
            int lc = length_code(length - MIN_MATCH);
            out.put(cods[257 + lc], lens[257 + lc]);
            if (length_extra[lc]) out.put(uint32_t(length - length_base[lc]), length_extra[lc]);
            int dc = distance_code(distance - 1);
            out.put(cods[DISTANCES_AT + dc], lens[DISTANCES_AT + dc]);
            if (distance_extra[dc]) out.put(uint32_t(distance - distance_base[dc]), distance_extra[dc]);
        }
        out.put(cods[END_OF_BLOCK], lens[END_OF_BLOCK]);
    }

    // Writes the symbols gathered for source positions [start, end) as the
    // cheapest of a stored, a fixed-code and a dynamic-code block.
    void flush_block(int start, int end, bool final_block) {
        freq[END_OF_BLOCK] = 1;
        code_lengths(freq, LITERAL_SYMBOLS, 15, lengths);
        code_lengths(freq + DISTANCES_AT, DISTANCE_SYMBOLS, 15, lengths + DISTANCES_AT);
        int hlit = LITERAL_SYMBOLS;
        while (lengths[hlit - 1] == 0) hlit--;
        int hdist = DISTANCE_SYMBOLS;
        while (lengths[DISTANCES_AT + hdist - 1] == 0) hdist--;
        code_length_runs(lengths, hlit, false);
        code_length_runs(lengths + DISTANCES_AT, hdist, false);
        code_lengths(freq + CODE_LENGTHS_AT, CODE_LENGTH_SYMBOLS, 7, lengths + CODE_LENGTHS_AT);
        int hclen = CODE_LENGTH_SYMBOLS;
        while (hclen > 4 && lengths[CODE_LENGTHS_AT + code_length_order[hclen - 1]] == 0) hclen--;

        const fixed_code& fx = fixed();
        int64_t extra = 0, dynamic = 17 + 3 * hclen, fixed_cost = 3;
        for (int s = 0; s < LITERAL_SYMBOLS; s++) {
            dynamic += int64_t(freq[s]) * lengths[s];
            fixed_cost += int64_t(freq[s]) * fx.lengths[s];
        }
        for (int c = 0; c < 29; c++) extra += int64_t(freq[257 + c]) * length_extra[c];
        for (int d = 0; d < DISTANCE_SYMBOLS; d++) {
            uint32_t f = freq[DISTANCES_AT + d];
            dynamic += int64_t(f) * lengths[DISTANCES_AT + d];
            fixed_cost += int64_t(f) * FIXED_DISTANCE_LENGTH;
            extra += int64_t(f) * distance_extra[d];
        }
        for (int s = 0; s < CODE_LENGTH_SYMBOLS; s++)
            dynamic += int64_t(freq[CODE_LENGTHS_AT + s]) * lengths[CODE_LENGTHS_AT + s];
        dynamic += extra + int64_t(freq[CODE_LENGTHS_AT + 16]) * 2 + int64_t(freq[CODE_LENGTHS_AT + 17]) * 3 +
                   int64_t(freq[CODE_LENGTHS_AT + 18]) * 7;
        fixed_cost += extra;
        int64_t m = end - start;
        int64_t pieces = m == 0 ? 1 : (m + STORED_PIECE - 1) / STORED_PIECE;
        int b = out.pending_bits();
        int64_t stored = (((b + 10) & ~7) - b) + 32 + 40 * (pieces - 1) + 8 * m;

        if (stored <= dynamic && stored <= fixed_cost) {
            const uint8_t* bytes = source + start - 1;
            int64_t left = m;
            do {
                int64_t piece = left < STORED_PIECE ? left : STORED_PIECE;
                left -= piece;
                out.put(final_block && left == 0 ? 1 : 0, 3);
                out.align();
                out.put(uint32_t(piece), 16);
                out.put(uint32_t(~piece & 0xFFFF), 16);
                out.align();
                out.copy(bytes, size_t(piece));
                bytes += piece;
            } while (left > 0);
        } else if (dynamic < fixed_cost) {
            canonical_codes(lengths, LITERAL_SYMBOLS, codes);
            canonical_codes(lengths + DISTANCES_AT, DISTANCE_SYMBOLS, codes + DISTANCES_AT);
            canonical_codes(lengths + CODE_LENGTHS_AT, CODE_LENGTH_SYMBOLS, codes + CODE_LENGTHS_AT);
            out.put(final_block ? 1 : 0, 1);
            out.put(2, 2);
            out.put(uint32_t(hlit - 257), 5);
            out.put(uint32_t(hdist - 1), 5);
            out.put(uint32_t(hclen - 4), 4);
            for (int k = 0; k < hclen; k++) out.put(lengths[CODE_LENGTHS_AT + code_length_order[k]], 3);
            code_length_runs(lengths, hlit, true);
            code_length_runs(lengths + DISTANCES_AT, hdist, true);
            put_symbols(lengths, codes);
        } else {
            out.put(final_block ? 1 : 0, 1);
            out.put(1, 2);
            put_symbols(fx.lengths, fx.codes);
        }
        std::memset(freq, 0, sizeof freq);
    }
};

}  // namespace

int deflate_compress(uint8_t* destination, size_t capacity, const uint8_t* source, size_t length,
                     int level, size_t* size) {
    if (length > OUTPUT_LIMIT) {
        *size = 0;
        return MALFORMED;
    }
    auto e = std::make_unique<encoder>(destination, capacity, source, int(length), level);
    e->run();
    *size = e->out.written;
    return e->out.written > capacity ? TOO_SMALL : DONE;
}

}  // namespace zef::compression
