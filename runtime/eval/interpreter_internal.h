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
// buffer, and may have shortened it.
inline cell* code_at(const cell* code, int32_t i) { return series_buffer_of(code)->cells() + i; }
inline int32_t code_length(const cell* code) { return int32_t(series_buffer_of(code)->length()); }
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

// The in-place arithmetic and comparison of an operator whose right operand
// is one literal or word value: the answer is the position after it, or -1
// when the general call must run.
int32_t fast_infix(const cell* fn, const cell* code, int32_t pc, int32_t end, bool sub,
                   cell* start);

}  // namespace zef::interpreter
