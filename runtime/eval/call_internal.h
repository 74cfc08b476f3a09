// What function application shares with the plan runner: the layout of a
// function value's more block and cached spec, and the steps of a call
// that both lay down the same way.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"

namespace zef::interpreter {

inline cell* more_block(const cell* fn) { return memory::buffer(function_more(fn))->cells(); }

// The summary of a cached spec, kept in word 3 of its block cell in the
// more block, for the calls that need none of the general machinery: only
// evaluated arguments, no refinements, no return: entry.
constexpr uint32_t SUMMARY_SIMPLE = 1u << 30;
constexpr uint32_t SUMMARY_ANY = 1u << 29;    // every argument takes any value but unset!
// The arguments counted come before the refinements (a native's or an
// action's, of which there are at most MAX_REFINEMENTS_OFF, or a
// function's); the summary has no locals count.
constexpr uint32_t SUMMARY_LEAD = 1u << 28;
constexpr uint32_t MAX_REFINEMENTS_OFF = 32;
// The refinement integers of a call that gives none.
inline constexpr int32_t no_refinements[MAX_REFINEMENTS_OFF] = {
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr uint32_t SUMMARY_ARGS = 0xFFu;      // the argument count
constexpr uint32_t SUMMARY_LOCALS_SHIFT = 8;  // the locals count, 16 bits

// The summary of a function value's cached spec; 0 before its first call
// made the cached spec.
inline uint32_t summary_of(const cell* fn) {
    const cell* slot = more_block(fn) + 1;
    return type_of(slot) == TYPE_BLOCK ? series_extra(slot) : 0;
}

inline const cell* spec_entry(const cell* fn, uint32_t i) {
    return memory::buffer(series_node(more_block(fn) + 1))->cells() + i;
}

// The word naming the current call, from its frame record: a name cell
// held in C++ across an evaluation may carry a context node that the
// collector has since renumbered; the record's is kept current.
cell frame_name();
// The word of the function's context at the index: an argument's name.
cell* argument_word(const cell* fn, uint32_t index);

// Pushes the locals of a function frame: false for /local, none for the
// others.
inline void push_locals(int32_t count) {
    if (count <= 0) return;
    stack::push(&FALSE_CELL);
    for (int32_t i = 1; i < count; i++) stack::push(&NONE_CELL);
}

// The modes of the arguments a call of the function takes, in order (0
// evaluated, 1 a get-argument, 2 a literal one): its leading arguments, then
// those of each refinement the path after its head names. False when that
// is not known: the function was never called, or the path names something
// else than its refinements.
bool argument_modes(const cell* fn, const cell* path, std::vector<uint8_t>& modes);

// Ends a call whose frame is open above its function's cell (for an
// operator, above its left operand), as a traced call ends: the frame
// closed, its return reported when traced, the result in the function's
// cell.
void end_call(const cell* code, int32_t pc, const cell* name, bool sub, bool infix);

// A native's or action's call by a path naming some of its refinements:
// the spec entry of each argument it takes, in the order they are taken,
// and for each refinement named its number and how many arguments come
// before its own.
struct refined_call {
    std::vector<uint32_t> entries;
    std::vector<std::pair<uint32_t, uint32_t>> given;
};
// False when the path names anything but refinements, or one twice, or an
// argument is not an evaluated one: the evaluator then takes the call.
bool refined_arguments(const cell* fn, const cell* path, refined_call& call);

// Runs a routine's entry on the arguments of the current frame.
void call_routine(const cell* fn);

// The cells of a function called by a word that follow its `args`
// arguments: each refinement off, its arguments none, then the locals.
void push_refinements_off(const cell* fn, uint32_t args);

// The cells of a function's frame after its arguments when called by a
// word: its locals, counted in a simple summary, or for a lead summary its
// refinements off and then its locals.
inline void push_tail(const cell* fn, uint32_t summary) {
    if (summary & SUMMARY_LEAD) [[unlikely]] push_refinements_off(fn, summary & SUMMARY_ARGS);
    else push_locals(int32_t((summary >> SUMMARY_LOCALS_SHIFT) & 0xFFFF));
}

// Ends a call opened by pushing the function's cell and a frame above it:
// the frame's cell 0 holds the result, which takes the function's cell.
[[gnu::always_inline]] inline void close_call(cell* fn, bool sub) {
    cell* result = stack::arguments();
    stack::frame* f = --stack::st.frame_top;
    stack::st.arguments = stack::st.bottom + f->saved_args;
    *fn = *result;
    stack::st.top = fn + 1;
    if (!sub) *stack::arguments() = *fn;
}

// Runs the body of a function! whose frame holds its arguments and locals:
// 0, or a pending exit that is not the function's own.
uint32_t run_function_body(const cell* fn, const cell* name);

}  // namespace zef::interpreter
