// The interpreter: evaluates blocks of values from left to right, one
// expression at a time, keeping the value of the last one. An expression is
// one value, a word's value, a call with its arguments, a path, a set-word
// or set-path with the expression that gives its value, any of these
// followed by infix operators (applied strictly left to right: an
// operator's right argument is one value, a prefix call's last argument
// takes the operators that follow it).
//
// Positions are cell indexes into the code block's buffer, never addresses:
// evaluation may grow or move any series, and the collector runs between
// expressions. The code block is always a cell the collector sees (a block
// being evaluated is kept in the evaluation chain below).
//
// Results: at statement level (sub off) an expression's value becomes the
// current frame's result (cell 0); at argument level (sub on) it is pushed
// as one new cell. Functions answering a position answer
// exits::NO_POSITION while a pending exit travels (eval/exits.h).
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::interpreter {

// A block being evaluated, with the position it saved: the chain of them is
// a root of the collector, so code blocks stay alive and their nodes stay
// current while C++ frames refer to them by index.
struct chain_entry {
    cell block;
    cell saved_position;
    chain_entry* previous;
};

struct state {
    // The block and index of the expression being evaluated: every new
    // error copies it as its `near`.
    cell position;
    chain_entry* chain;
    // Frame names: word cells of the runtime's word table (the collector
    // keeps their bindings current there).
    const cell* body_word;      // <body>
    const cell* anon_word;      // <anon>
    const cell* set_path_word;  // set-path
};

extern state in;

void init();

// Evaluates the block from its index to its tail in a kind-7 frame; the
// value is left as the caller's last pushed cell and, with copy_result,
// also made the caller's result. Answers 0 or a pending exit code.
uint32_t eval_block(const cell* block, bool copy_result);
// The same for blocks evaluated over and over (loop bodies and
// conditions, function bodies): the statements from the head that need no
// evaluator (values, words holding them, operators on numbers, set-words
// taking such values, and in a function's body `return` with such a value)
// are done without the block's frame, which nothing in them could see.
uint32_t eval_repeated_block(const cell* block, bool copy_result, bool function_body);

// Evaluates one expression of `code` (a block cell the collector sees) at
// index pc, not reading at or past `end`; answers the index after it.
int32_t eval_expression(const cell* code, int32_t pc, int32_t end, bool no_look_ahead, bool sub,
                        bool functions_as_data);

// One expression with look-ahead in a kind-2 frame named <body>.
int32_t eval_one(const cell* code, int32_t pc, int32_t end, bool sub);
// do/next: the index after the next expression of the block (unset! and the
// index unchanged at its tail), the value being the current result.
int32_t eval_next(const cell* block);

// How a function value is called.
struct call_options {
    bool sub = false;            // the result is pushed, not made the caller's
    const cell* path = nullptr;  // the path whose items after path_index are refinements
    int32_t path_index = 0;
    const cell* name = nullptr;  // names the frame (else the cell before pc); not in a series
    uint32_t mode = 0;           // apply's argument-fetch mode
    bool infix = false;          // the first argument sits where the frame begins already
};

// Calls a function value (native!, action!, function! or routine!) whose
// arguments start at pc. Leaves exactly one new cell: the result, pushed
// (sub) or also made the caller's result.
int32_t eval_code(const cell* fn, int32_t pc, int32_t end, const cell* code,
                  const call_options& how);

// The call of a function value that a word holds, `name` being a copy of
// that word: the untraced calls with plain evaluated arguments are made
// here directly, every other one by eval_code.
int32_t eval_call(const cell* fn, const cell* name, const cell* code, int32_t pc, int32_t end,
                  bool sub);

// Runs a function! whose arguments (and locals) are already in the current
// frame. `category` is the callback category of runtime callers (0 for the
// interpreter's own calls). Answers 0 or a pending exit that is not the
// function's own (return and exit end here).
uint32_t call_function(const cell* fn, const cell* name, uint32_t category);
// The same for callers that cannot hand on a pending exit (datatypes'
// callbacks): a break or continue leaving the function is raised as the
// C++ exception instead.
void call_callback(const cell* fn, const cell* name, uint32_t category);

// The node of the cached argument spec of a function value, made at the
// first call.
node cached_spec(const cell* fn);

// Evaluates a path (selectors, paren selectors, functions called with the
// rest as refinements). With `set` the value to
// store is the current frame's cell 0; with `get` a function is returned,
// not called. `code`, pc and end describe what follows the path (null and
// -1 for get and set). Answers the position after the path and after any
// arguments a called function took.
int32_t eval_path(const cell* path, int32_t pc, int32_t end, const cell* code, bool set, bool get,
                  bool sub, bool case_);

}  // namespace zef::interpreter
