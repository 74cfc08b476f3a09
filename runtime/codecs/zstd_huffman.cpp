#include "runtime/codecs/zstd_huffman.h"

#include <algorithm>

#include "runtime/codecs/zstd_bits.h"

namespace zef::zstd::huffman {

namespace {

uint32_t highest_bit(uint32_t v) { return 31 - uint32_t(__builtin_clz(v)); }

// The weights' two states take turns from one stream; when a state's
// update runs past the stream's start (reading zeros), the other state's
// symbol is the last weight.
size_t read_fse_weights(tables& t, fse::scratch& s, const uint8_t* p, size_t n) {
    uint32_t symbols = 0, log = 0;
    size_t used = fse::read_counts(s, &symbols, &log, p, n, MAX_LOG, WEIGHTS_LOG);
    if (used == 0) return 0;
    fse::build_table(t.weights_fse, s, symbols, log);
    backward_reader r;
    if (!r.init(p + used, n - used)) return 0;
    uint32_t state1 = fse::init_state(r, log);
    uint32_t state2 = fse::init_state(r, log);
    size_t count = 0;
    // One state's turn: its symbol, then its update; false once the update
    // ran past the start and the other state's symbol ended the weights.
    auto turn = [&](uint32_t& state, uint32_t other) {
        uint32_t e = t.weights_fse[state];
        t.weights[count++] = uint8_t(fse::entry_symbol(e));
        r.refill();
        state = fse::next_state(r, e);
        if (r.remaining() >= 0) return true;
        t.weights[count++] = uint8_t(fse::entry_symbol(t.weights_fse[other]));
        return false;
    };
    for (;;) {
        if (count + 2 > 255) return 0;
        if (!turn(state1, state2) || !turn(state2, state1)) break;
    }
    return count;
}

inline uint8_t decode_symbol(backward_reader& r, const uint16_t* table, uint32_t log) {
    uint16_t e = table[r.peek(log)];
    r.skip(e >> 8);
    return uint8_t(e);
}

inline uint8_t decode_symbol_fast(backward_reader& r, const uint16_t* table, uint32_t log) {
    uint16_t e = table[r.peek_fast(log)];
    r.skip(e >> 8);
    return uint8_t(e);
}

// The end of a stream, one symbol per refill, then the exact-end check.
bool finish_stream(backward_reader& r, uint8_t* out, uint8_t* end, const uint16_t* table,
                   uint32_t log) {
    while (out < end) {
        r.refill();
        *out++ = decode_symbol(r, table, log);
    }
    return r.exhausted_exactly();
}

}  // namespace

// The last symbol's weight is implied: it brings the total of 2^(w-1)
// to the next power of two, which must be exact.
size_t read_table(tables& t, fse::scratch& s, uint32_t* log, const uint8_t* p, size_t n) {
    if (n < 1) return 0;
    uint32_t header = p[0];
    size_t count, used;
    if (header < 128) {
        if (header + 1 > n) return 0;
        count = read_fse_weights(t, s, p + 1, header);
        if (count == 0) return 0;
        used = 1 + header;
    } else {
        count = header - 127;
        used = 1 + (count + 1) / 2;
        if (used > n) return 0;
        for (size_t i = 0; i < count; i++) {
            uint8_t b = p[1 + i / 2];
            t.weights[i] = (i & 1) ? (b & 15) : (b >> 4);
        }
    }
    uint32_t total = 0;
    for (size_t i = 0; i < count; i++) {
        if (t.weights[i] > MAX_LOG) return 0;
        if (t.weights[i]) total += 1u << (t.weights[i] - 1);
    }
    if (total == 0) return 0;
    uint32_t table_log = highest_bit(total) + 1;
    if (table_log > MAX_LOG) return 0;
    uint32_t rest = (1u << table_log) - total;
    if (rest & (rest - 1)) return 0;
    t.weights[count] = uint8_t(highest_bit(rest) + 1);
    size_t symbols = count + 1;
    uint32_t ones = 0;
    for (size_t i = 0; i < symbols; i++) ones += t.weights[i] == 1;
    if (ones < 2 || (ones & 1)) return 0;
    // By ascending weight, symbol order within a weight: the longest codes
    // take the lowest entries.
    uint32_t at = 0;
    for (uint32_t w = 1; w <= table_log; w++) {
        uint16_t length = uint16_t(table_log + 1 - w);
        uint32_t span = 1u << (w - 1);
        for (size_t sym = 0; sym < symbols; sym++) {
            if (t.weights[sym] != w) continue;
            uint16_t e = uint16_t(length << 8 | sym);
            for (uint32_t i = 0; i < span; i++) t.decode[at++] = e;
        }
    }
    *log = table_log;
    return used;
}

bool decode_stream(uint8_t* out, size_t count, const uint16_t* table, uint32_t log,
                   const uint8_t* p, size_t n) {
    backward_reader r;
    if (!r.init(p, n)) return false;
    uint8_t* end = out + count;
    while (end - out >= 4 && r.far_from_start()) {
        r.refill();
        out[0] = decode_symbol_fast(r, table, log);
        out[1] = decode_symbol_fast(r, table, log);
        out[2] = decode_symbol_fast(r, table, log);
        out[3] = decode_symbol_fast(r, table, log);
        out += 4;
    }
    return finish_stream(r, out, end, table, log);
}

namespace {

// Rounds of four symbols a stream can take with fast refills: each round
// takes at most 4 * 12 bits, so its next refill moves at most 6 bytes.
inline size_t fast_rounds(const backward_reader& r) {
    size_t ahead = size_t(r.ptr - r.start);
    return ahead < 8 ? 0 : (ahead - 8) / 6 + 1;
}

// The four streams advance together for as many rounds as every one of
// them can take with fast refills and the output has room for, counted
// before the rounds so that none checks anything: the interleaving keeps
// four independent chains of loads in flight. The fourth stream is never
// longer than the others, so its room bounds all four.
[[gnu::always_inline]] inline bool four_streams(uint8_t* out, size_t count, const uint16_t* table,
                                                uint32_t log, const uint8_t* p, size_t n) {
    if (n < 10) return false;
    size_t size1 = read_u16(p), size2 = read_u16(p + 2), size3 = read_u16(p + 4);
    if (6 + size1 + size2 + size3 + 1 > n) return false;
    size_t size4 = n - 6 - size1 - size2 - size3;
    const uint8_t* s1 = p + 6;
    const uint8_t* s2 = s1 + size1;
    const uint8_t* s3 = s2 + size2;
    const uint8_t* s4 = s3 + size3;
    backward_reader r1, r2, r3, r4;
    if (!r1.init(s1, size1) || !r2.init(s2, size2) || !r3.init(s3, size3) || !r4.init(s4, size4))
        return false;
    size_t segment = (count + 3) / 4;
    uint8_t* o1 = out;
    uint8_t* o2 = out + segment;
    uint8_t* o3 = o2 + segment;
    uint8_t* o4 = o3 + segment;
    uint8_t* end = out + count;
    // In the rounds each stream's container holds its window shifted left
    // by the bits taken, over a marker bit, so that the bits taken are
    // the count of trailing zeros and a symbol costs a shift.
    const uint32_t shift = 64 - log;
    backward_reader* readers[4] = {&r1, &r2, &r3, &r4};
    uint8_t* outs[4] = {o1, o2, o3, o4};
    for (;;) {
        size_t rounds = std::min({size_t(end - outs[3]) / 4, fast_rounds(r1), fast_rounds(r2),
                                  fast_rounds(r3), fast_rounds(r4)});
        if (rounds == 0) break;
        const uint8_t* ip[4];
        uint64_t bits[4];
        for (int s = 0; s < 4; s++) {
            ip[s] = readers[s]->ptr;
            bits[s] = (readers[s]->bits | 1) << readers[s]->consumed;
        }
        uint8_t* op0 = outs[0];
        uint8_t* op1 = outs[1];
        uint8_t* op2 = outs[2];
        uint8_t* op3 = outs[3];
        for (; rounds > 0; rounds--) {
            for (int s = 0; s < 4; s++) {
                uint32_t taken = uint32_t(__builtin_ctzll(bits[s]));
                ip[s] -= taken >> 3;
                bits[s] = (read_u64(ip[s]) | 1) << (taken & 7);
            }
            for (int i = 0; i < 4; i++) {
                uint16_t e0 = table[bits[0] >> shift];
                uint16_t e1 = table[bits[1] >> shift];
                uint16_t e2 = table[bits[2] >> shift];
                uint16_t e3 = table[bits[3] >> shift];
                op0[i] = uint8_t(e0);
                op1[i] = uint8_t(e1);
                op2[i] = uint8_t(e2);
                op3[i] = uint8_t(e3);
                bits[0] <<= e0 >> 8;
                bits[1] <<= e1 >> 8;
                bits[2] <<= e2 >> 8;
                bits[3] <<= e3 >> 8;
            }
            op0 += 4;
            op1 += 4;
            op2 += 4;
            op3 += 4;
        }
        outs[0] = op0;
        outs[1] = op1;
        outs[2] = op2;
        outs[3] = op3;
        for (int s = 0; s < 4; s++) {
            readers[s]->ptr = ip[s];
            readers[s]->bits = read_u64(ip[s]);
            readers[s]->consumed = uint32_t(__builtin_ctzll(bits[s]));
        }
    }
    o1 = outs[0];
    o2 = outs[1];
    o3 = outs[2];
    o4 = outs[3];
    return finish_stream(r1, o1, out + segment, table, log) &&
           finish_stream(r2, o2, out + 2 * segment, table, log) &&
           finish_stream(r3, o3, out + 3 * segment, table, log) &&
           finish_stream(r4, o4, end, table, log);
}

// Compiled for processors with BMI2 too, as the sequences are.
[[gnu::target("bmi2")]] bool four_streams_bmi2(uint8_t* out, size_t count, const uint16_t* table,
                                               uint32_t log, const uint8_t* p, size_t n) {
    return four_streams(out, count, table, log, p, n);
}

bool four_streams_plain(uint8_t* out, size_t count, const uint16_t* table, uint32_t log,
                        const uint8_t* p, size_t n) {
    return four_streams(out, count, table, log, p, n);
}

}  // namespace

bool decode_four_streams(uint8_t* out, size_t count, const uint16_t* table, uint32_t log,
                         const uint8_t* p, size_t n) {
    return has_bmi2() ? four_streams_bmi2(out, count, table, log, p, n)
                      : four_streams_plain(out, count, table, log, p, n);
}

}  // namespace zef::zstd::huffman
