// What the interpreter's files share: reading the code block by index, the
// evaluation chain's RAII link, and the calls between the expression
// evaluator and function application.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/eval/interpreter.h"
#include "runtime/series.h"

namespace zef::interpreter {

// The code block is re-read at every access: evaluation may have moved its
// buffer, and may have shortened it. Code is always a series of cells, so
// its length needs no division by a unit read from the buffer.
inline cell* code_at(const cell* code, int32_t i) { return series_buffer_of(code)->cells() + i; }
inline uint32_t cell_count(const memory::series_buffer* b) { return (b->tail - b->offset) / 16; }
inline int32_t code_length(const cell* code) { return int32_t(cell_count(series_buffer_of(code))); }
inline bool more(const cell* code, int32_t pc, int32_t end) {
    return pc < end && pc < code_length(code);
}

// Links a block being evaluated into the chain the collector marks, and
// puts the interpreter's position back on every way out.
struct chain_link {
    chain_entry e;
    explicit chain_link(const cell* block) {
        e.block = *block;
        e.saved_position = in.position;
        e.previous = in.chain;
        in.chain = &e;
    }
    ~chain_link() {
        in.position = e.saved_position;
        in.chain = e.previous;
    }
    chain_link(const chain_link&) = delete;
    chain_link& operator=(const chain_link&) = delete;
};

// The in-place arithmetic and comparison of an operator on numbers: the
// answer is the position after its right argument, NO_POSITION for a
// pending exit, or FAST_DECLINED when the general call must run.
constexpr int32_t FAST_DECLINED = -2;
int32_t fast_infix(const cell* fn, const cell* opword, const cell* code, int32_t pc, int32_t end,
                   bool sub, cell* start);

}  // namespace zef::interpreter
