// Huffman-coded literals of the Zstandard decoder: the tree description
// (weights, direct or FSE-coded) and the decoding of one or four streams.
// A decoding table has 2^log entries (log at most 12) indexed by the next
// log bits of a stream; an entry holds the symbol in its low byte and the
// code length in its high byte, so one load gives both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/codecs/zstd_fse.h"

namespace zef::zstd::huffman {

constexpr uint32_t MAX_LOG = 12;
// The FSE table that carries the weights, at most log 6.
constexpr uint32_t WEIGHTS_LOG = 6;

struct tables {
    uint16_t decode[1u << MAX_LOG];
    uint8_t weights[256];
    uint32_t weights_fse[1u << WEIGHTS_LOG];
};

// Reads the tree description at p (n bytes) into t.decode and gives the
// bytes it took, or 0 when it is malformed; *log is the table's log.
size_t read_table(tables& t, fse::scratch& s, uint32_t* log, const uint8_t* p, size_t n);

// Decodes `count` symbols from one stream of n bytes into out; false
// unless the stream ends exactly on its padding.
bool decode_stream(uint8_t* out, size_t count, const uint16_t* table, uint32_t log,
                   const uint8_t* p, size_t n);
// The same for four streams behind their jump table: the first three give
// (count + 3) / 4 symbols each, the fourth the rest.
bool decode_four_streams(uint8_t* out, size_t count, const uint16_t* table, uint32_t log,
                         const uint8_t* p, size_t n);

}  // namespace zef::zstd::huffman
