// What the interpreter's files share: reading the code block by index, the
// evaluation chain's RAII link, and the calls between the expression
// evaluator and function application.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/series.h"
#include "runtime/core/names/binding.h"
#include "runtime/core/stack.h"
#include "runtime/eval/infix_fast.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/trace.h"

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

// Values that evaluate to themselves: pushed as they stand.
constexpr bool inert_type(uint32_t t) {
    switch (t) {
        case TYPE_WORD: case TYPE_SET_WORD: case TYPE_GET_WORD: case TYPE_LIT_WORD:
        case TYPE_PAREN: case TYPE_PATH: case TYPE_LIT_PATH: case TYPE_SET_PATH: case TYPE_GET_PATH:
        case TYPE_NATIVE: case TYPE_ACTION: case TYPE_FUNCTION: case TYPE_ROUTINE: case TYPE_OP:
        case TYPE_ISSUE: case TYPE_UNSET:
            return false;
        default:
            return t != 0;
    }
}
struct inert_table {
    bool inert[256];
    constexpr inert_table() : inert() {
        for (uint32_t t = 0; t < 256; t++) inert[t] = inert_type(t);
    }
};
inline constexpr inert_table INERT;
inline bool inert_q(uint32_t type) { return INERT.inert[type & 0xFF]; }

// The values that a word evaluated delivers as they stand: every one but
// those it calls, raises an error for or treats apart (a lit-word).
constexpr uint64_t SPECIAL_WORD_VALUES =
    (1ull << 0) | (1ull << TYPE_UNSET) | (1ull << TYPE_LIT_WORD) | (1ull << TYPE_NATIVE) |
    (1ull << TYPE_ACTION) | (1ull << TYPE_FUNCTION) | (1ull << TYPE_ROUTINE) | (1ull << TYPE_OP);
inline bool plain_value_q(uint32_t type) {
    return type < 64 && !((SPECIAL_WORD_VALUES >> type) & 1);
}

// An operator on numbers done in place into its left operand: false when
// the operands or the operator need its call. Two integers are done here,
// the rest by the shared code.
[[gnu::always_inline]] inline bool operate(const cell* opv, cell* left, const cell* right) {
    bool arith;
    int op = infix::operator_fast_code(opv, arith);
    if (op < 0) return false;
    if (type_of(left) == TYPE_INTEGER && type_of(right) == TYPE_INTEGER &&
        (!arith || op <= fastops::ARITH_MUL)) {
        int32_t x = cell_ops::get_int(left), y = cell_ops::get_int(right);
        *left = arith ? integer::fast_arith(op, x, y)
                      : fastops::logic_cell(fastops::int_compare(op, x, y));
        return true;
    }
    cell result;
    if (!infix::compute(op, arith, left, right, &result)) return false;
    *left = result;
    return true;
}

// A value that needs no evaluation, or a word holding one, followed (with
// look-ahead) by operators done in place on numbers: "n", "2", "n - 1",
// "x * 2 + 1". Its value goes to `out` and the answer is the position after
// it, or -1 when any part needs the general evaluator. Nothing in it can
// fail, collect or change anything, so declining half-way loses nothing.
// Only for untraced evaluation: it fires no events.
int32_t quick_operators(const cell* code, int32_t pc, int32_t end, cell* out, const cell* opv);
// The same on the code's cells read through one address, `limit` being the
// end or the code's length, whichever comes first.
int32_t quick_operators_at(const cell* cells, int32_t pc, int32_t limit, cell* out,
                           const cell* opv);

// The operator value of the word at pc, or null when pc holds no word
// bound to an op!.
inline const cell* operator_at(const cell* code, int32_t pc, int32_t end) {
    if (!more(code, pc, end)) return nullptr;
    const cell* next = code_at(code, pc);
    if (type_of(next) != TYPE_WORD) return nullptr;
    const cell* opv = binding::operator_value(next);
    return opv && type_of(opv) == TYPE_OP ? opv : nullptr;
}

// The same on the code's cells read through one address, `limit` being
// the end or the code's length, whichever comes first; `first` is the
// value at pc, already found inert.
[[gnu::always_inline]] inline int32_t quick_chain_from(const cell* cells, int32_t pc,
                                                       int32_t limit, bool look_ahead,
                                                       const cell* first, cell* out) {
    *out = *first;
    pc++;
    if (!look_ahead || pc >= limit || type_of(cells + pc) != TYPE_WORD) return pc;
    const cell* opv = binding::operator_value(cells + pc);
    if (!opv || type_of(opv) != TYPE_OP) return pc;
    return quick_operators_at(cells, pc, limit, out, opv);
}

[[gnu::always_inline]] inline int32_t quick_chain_at(const cell* cells, int32_t pc, int32_t limit,
                                                     bool look_ahead, cell* out) {
    const cell* a = cells + pc;
    if (type_of(a) == TYPE_WORD) {
        a = binding::operator_value(a);
        if (!a) return -1;
    }
    if (!inert_q(type_of(a))) return -1;
    return quick_chain_from(cells, pc, limit, look_ahead, a, out);
}

inline int32_t quick_chain(const cell* code, int32_t pc, int32_t end, bool look_ahead, cell* out) {
    memory::series_buffer* b = series_buffer_of(code);
    int32_t length = int32_t(cell_count(b));
    return quick_chain_at(b->cells(), pc, end < length ? end : length, look_ahead, out);
}

// Delivering a value: pushed at argument level, made the result (dropping
// the expression's cells) at statement level.
inline void deliver(const cell* v, bool sub) {
    if (sub) stack::push(v);
    else stack::reset_to_last(v);
}

// The expression's value when quick_chain took it: pushed at argument
// level, made the result at statement level (cell 0 of the frame).
inline void deliver_quick(const cell* v, bool sub, cell* start) {
    stack::st.top = start;
    stack::push(v);
    if (!sub && stack::arguments() != start) *stack::arguments() = *v;
}

// A set-word whose value is a quick chain, assigned without a frame, its
// value delivered; -1 when the general way must run.
int32_t quick_set(const cell* code, int32_t pc, int32_t end, bool sub, cell* start);

// The statements at the head of a block evaluated again and again that
// need none of the frames the general evaluation lays (nothing in them can
// fail, exit, collect or be traced), done without them: answers where the
// block's evaluation goes on, or QUICK_DONE when they were the whole block
// (its value then pushed, and with copy_result the frame's result).
constexpr int32_t QUICK_DONE = -1;
int32_t quick_head(const cell* block, bool copy_result, bool function_body);
// eval_block from the position pc (the statements before it were done).
uint32_t eval_block_at(const cell* block, int32_t pc, bool copy_result);

// One infix call: the left operand (pushed at `start`, or the result slot
// at statement level, which is `start` too) becomes the operator's first
// argument. Integer and float arithmetic and integer comparisons whose
// right operand is a literal or a word's value are done in place.
int32_t infix_call(const cell* code, int32_t pc, int32_t end, bool sub, cell* start);

// An operator after an expression: done in place when its right operand is
// a number literal or a word's number, else called.
inline int32_t apply_infix(const cell* opv, const cell* code, int32_t pc, int32_t end, bool sub,
                           cell* start) {
    // In place only where the operator's frame and right operand fit.
    if (!trace::tr.tracing && more(code, pc + 1, end) && stack::room_q(1, start, 2)) {
        bool arith;
        int op = infix::operator_fast_code(opv, arith);
        if (op >= 0) {
            const cell* right = code_at(code, pc + 1);
            if (type_of(right) == TYPE_WORD) right = binding::operator_value(right);
            cell result;
            if (right && infix::compute(op, arith, start, right, &result)) {
                deliver_quick(&result, sub, start);
                return pc + 2;
            }
        }
    }
    return infix_call(code, pc, end, sub, start);
}

// return and exit are as frequent as calls: their frame is opened and the
// value evaluated in it as the native's call would, then the exit taken,
// without the general call's work.
int32_t leave_function(const cell* fn, const cell* word, bool with_value, const cell* code,
                       int32_t pc, int32_t end);

// An operator on numbers whose right operand is an expression of its own
// (a call, a paren, a path), evaluated in the operator's frame and done in
// place when the operands allow (number operands are taken before this, by
// the expression evaluator): the answer is the position after the right
// argument, NO_POSITION for a pending exit, or FAST_DECLINED when the
// general call must run.
constexpr int32_t FAST_DECLINED = -2;
int32_t fast_infix(const cell* fn, const cell* opword, const cell* code, int32_t pc, int32_t end,
                   bool sub);

}  // namespace zef::interpreter
