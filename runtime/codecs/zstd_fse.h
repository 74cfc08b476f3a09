// Finite-state entropy tables of the Zstandard decoder: the table
// descriptions that sequences and Huffman weights carry, and the decoding
// tables built from them. A table entry is one 32-bit word: the new state's
// baseline in bits 16 to 31, the bits to read for the next state in bits 8
// to 15, the symbol in bits 0 to 7; an RLE table is the one entry of its
// symbol with no bits to read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/codecs/zstd_bits.h"

namespace zef::zstd::fse {

// The largest table of any kind (literal and match lengths, log 9).
constexpr uint32_t MAX_LOG = 9;
// Room for the normalized counts and the next-state counters of any table.
constexpr uint32_t MAX_SYMBOLS = 260;

inline uint32_t entry_symbol(uint32_t e) { return e & 0xFF; }
inline uint32_t entry_bits(uint32_t e) { return (e >> 8) & 0xFF; }
inline uint32_t entry_baseline(uint32_t e) { return e >> 16; }

// The scratch a table is built in, kept by the caller with the tables.
struct scratch {
    int16_t counts[MAX_SYMBOLS];
    uint16_t next[MAX_SYMBOLS];
};

// Reads a table description from the bytes at p (n of them): the accuracy
// log (5 + the low 4 bits, at most largest_log) and a normalized count per
// symbol up to the last one described. Gives the bytes the description
// took, or 0 when it is malformed: a symbol past largest_symbol, counts
// that do not add up to the table size exactly, or a description longer
// than the n bytes.
size_t read_counts(scratch& s, uint32_t* symbols, uint32_t* log, const uint8_t* p, size_t n,
                   uint32_t largest_symbol, uint32_t largest_log);

// Spreads the symbols of s.counts (symbols of them) over a table of 2^log
// entries, then fills in each entry's baseline and bit count; build_table
// does both.
void spread_symbols(uint32_t* table, scratch& s, uint32_t symbols, uint32_t log);
void build_decode_table(uint32_t* table, scratch& s, uint32_t symbols, uint32_t log);
void build_table(uint32_t* table, scratch& s, uint32_t symbols, uint32_t log);

// The table of one of the predefined distributions.
enum class predefined { literal_lengths, offsets, match_lengths };
void build_predefined(uint32_t* table, scratch& s, predefined which, uint32_t* log);

// The state the stream starts with: its first log bits.
inline uint32_t init_state(backward_reader& r, uint32_t log) { return uint32_t(r.read(log)); }
// The state after the current one's symbol.
inline uint32_t next_state(backward_reader& r, uint32_t entry) {
    return entry_baseline(entry) + uint32_t(r.read(entry_bits(entry)));
}

}  // namespace zef::zstd::fse
