// Block plans: a block evaluated again and again (a function's body, a
// branch, a loop body, a paren) is decoded once into a plan: a sequence of
// steps, one or a few per value, that say what the expression evaluator
// would do at each position (push this value, call the function this word
// holds with these arguments, apply this operator). The plan runner
// (plan_run.h) carries the steps out with exactly the frames, cells and
// results the expression evaluator lays down, without its dispatch.
//
// A plan holds no value and no address: only positions, kinds and counts,
// and the node handle of its block, compared, never followed. So it never
// keeps anything alive and the collector never needs to see it. What it
// decoded from words is never trusted: each step first checks the live
// value (the word still holds a function with the same argument summary,
// the operator is still an operator) and that the evaluation is at the
// position the step was decoded for. A step that finds otherwise hands
// its expression to the expression evaluator, which does what it always
// does there; so does every position the plan has no step for.
//
// A plan is found in constant time from the block's series buffer, whose
// spare header word holds its number. A block's first evaluation only
// marks the buffer; the second makes the plan. Every change of a series'
// units clears the word (series::notify_before), and growing a block moves
// it to a buffer without one: the plan is made again at a later
// evaluation. What a step takes from the plan alone, that no word follows
// an expression (so that no operator can), and for a call's arguments
// taken at once the kind of each cell they start at, is used only while
// the word still names the plan. A buffer evaluated from another head than
// its plan's runs without it.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/series.h"

namespace zef::plan {

enum opcode : uint8_t {
    OP_INERT,        // a value that evaluates to itself
    OP_WORD,         // a word holding a value that is not called
    OP_ONE,          // a get-word, lit-word or word of unknown value: one cell, taken by
                     // the evaluator without look-ahead
    OP_GENERAL,      // an expression taken whole by the evaluator (at pc, or wherever it now is)
    OP_CALL,         // a word holding a function value: `count` plain arguments (b: its summary)
    OP_INVOKE,       // the native's or action's entry, or the function run by the call machinery
    OP_IF,           // the conditionals and function bodies, run by the plan runner
    OP_UNLESS,
    OP_EITHER,
    OP_FUNCTION,
    OP_CALL_END,
    OP_SET,          // a set-word; its value's steps follow
    OP_SET_END,
    OP_PAREN,        // a paren, run as a nested block
    OP_PAREN_END,
    OP_RETURN,       // `return` and its value, taken by the exit machinery
    OP_INFIX,        // an operator at pc and the next value, done as the evaluator does
    OP_FRAMED,       // an operator at pc whose right operand is an expression whose steps follow
    OP_FRAMED_END,
    OP_STATEMENT_END,
    OP_LOOP,         // loop and repeat: their bodies run by the plan runner
    OP_REPEAT,
    OP_ALL,          // all, any and case: their blocks walked by the plan runner
    OP_ANY,
    OP_CASE,
    OP_PATH,         // a path whose head is no function: one cell, unless it calls one
    OP_SET_PATH,     // a set-path; its value's steps follow
    OP_SET_PATH_END,
    OP_CALL_PATH,    // a native or action called by a path naming refinements (spare: its record)
    OP_INVOKE_REFS,  // its entry, given the refinements its record names
    OP_COUNT,
};

// Step flags. Every step of an expression carries the expression's own
// (F_SUB, F_LOOK_AHEAD, F_ARGUMENT); F_END marks the step that completes
// it, which then takes any operator that was not one when the plan was
// made (always when a word follows, F_WORD_AFTER, else only once the
// block has changed) and checks the argument's type.
constexpr uint8_t F_SUB = 1;          // the value is pushed (argument level)
constexpr uint8_t F_LOOK_AHEAD = 2;   // the expression takes the operators after it
constexpr uint8_t F_END = 4;
constexpr uint8_t F_WORD_AFTER = 8;
constexpr uint8_t F_ARGUMENT = 16;    // the expression is argument `argument` of a call
constexpr uint8_t F_STATEMENT = 32;   // (with F_END) the statement ends too
// (on OP_CALL) the call takes arguments, and every one was a value, a word
// holding one, or either with operators on such operands: the runner may
// take them all at once from their steps, then go on at the call's
// invoking step, which follows them.
constexpr uint8_t F_SIMPLE_ARGS = 64;
// (as the count of the last step of such a call's last argument) the
// invoking step follows.
constexpr uint8_t LAST_ARGUMENT = 1;
// (on OP_SET) the value was a call or a paren, never assigned without a
// frame.
constexpr uint8_t F_FRAMED_VALUE = 64;
// (on OP_GENERAL) a word holding a function or routine that had not been
// called, so its arguments were not known: once it has been, the block is
// decoded again.
constexpr uint8_t F_UNCALLED = 128;
// How many times a plan is made again for what its calls taught it.
constexpr uint8_t MAX_REMAKES = 2;

constexpr int32_t ANY_PC = -1;  // a step for wherever the evaluation now is

// (on OP_INFIX whose operator is done in place) `b` is the operator's
// identity, `spare` its code: an arithmetic code, or COMPARE_CODES plus a
// comparison code.
constexpr uint32_t COMPARE_CODES = 32;
// (an op!'s source type and its native's or action's number).
inline uint32_t op_identity(const cell* opv) {
    return (((opv->header >> 16) & 0xFFu) << 24) | (opv->data1 & 0xFFFFFFu);
}

struct step {
    uint8_t code;
    uint8_t flags;
    uint8_t count;     // arguments of a call
    uint8_t argument;  // which argument the expression is
    int32_t pc;        // the position the step was decoded for
    uint32_t a;        // the step after the whole expression
    uint32_t b;        // the summary of the call the step makes
    uint32_t call;     // the summary of the call the expression is an argument of
    uint32_t spare;
};

struct plan {
    zef::node block;      // the buffer's handle when the plan was made
    int32_t head;         // the head it was decoded from
    int32_t length;       // cells of the block then
    bool active;          // (while a slot is sought) the runner is in it: it is not dropped
    uint8_t remakes;      // plans made before it for the same cells
    bool single;          // the block was one value with operators done in place,
    bool sets;            // or (single and sets) a set-word and such a value
    bool returns;         // the block began with `return`
    uint32_t number;
    uint32_t* statement;  // per cell: the first step of the statement starting there + 1, or 0
    step* steps;
    // The records of the path calls: the native's or action's type and
    // entry, the count of refinements named, their symbols, then for each
    // its number and the arguments before its own.
    uint32_t* records;
};

// The header word's meaning: 0 never evaluated, SEEN evaluated once, else
// FIRST_NUMBER plus the plan's number.
constexpr uint32_t SEEN = 1;
constexpr uint32_t FIRST_NUMBER = 2;
constexpr uint32_t TABLE_SIZE = 4096;

struct state {
    plan* table[TABLE_SIZE];
    uint32_t count;   // plans in the table
    uint32_t cursor;  // where the search for a slot goes on
};

extern state pl;

// The plan of a block about to be evaluated: null on its first evaluation,
// for a head other than its plan's, or when no slot is free.
plan* make_for(const cell* block, memory::series_buffer* b);
inline plan* for_block(const cell* block) {
    memory::series_buffer* b = series_buffer_of(block);
    uint32_t r = b->reserved;
    if (r >= FIRST_NUMBER) [[likely]] {
        plan* p = pl.table[r - FIRST_NUMBER];
        if (p && p->block == series_node(block)) [[likely]]
            return p->head == series_head(block) ? p : nullptr;
    }
    return make_for(block, b);
}

// A plan made again for the block, the plan in use being current, once the
// function at the step's position has been called: its calls are then
// decoded. Null when nothing changed, or the plan was made again often
// enough.
plan* remake(plan* p, const cell* block, const step* at);

// Whether the block's buffer still names the plan: its cells are those the
// plan was made from.
inline bool current_q(const plan* p, const memory::series_buffer* b) {
    return b->reserved == FIRST_NUMBER + p->number;
}

// At each collection's marking: drops the plans of blocks whose buffers
// died, and brings the others' handles up to date when the collector
// renumbers handles.
void forward_plans();

}  // namespace zef::plan
