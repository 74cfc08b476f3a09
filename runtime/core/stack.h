// The evaluation stack: the argument stack, where every call finds its
// arguments in its frame (cell 0 is the result slot and also the first
// argument) and leaves its result, and the call stack, whose records say
// which call owns which stretch of the argument stack.
//
// Both live in fixed buffers allocated once at start-up, so addresses into
// them stay valid for the whole run: C++ code may keep a pointer to a stack
// cell across evaluation, never a pointer into a series buffer.
//
// Frame records hold indexes and node handles, not addresses: the caller's
// base as a cell index from the bottom, the naming word's context and the
// function context as nodes, and the function context's saved values word.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"

namespace zef::stack {

constexpr uint32_t ARGUMENT_CELLS = 20000;
constexpr uint32_t CALL_FRAMES = 12000;
constexpr uint32_t CALL_STACK_CELLS = 15000;  // 12,000 records of 20 bytes

// Frame kinds (header bits 24-27).
enum frame_kind : uint32_t {
    FRAME_FUNC = 1,     // function call that owns a context
    FRAME_NATIVE = 2,   // native, action, routine or other call
    FRAME_TRY = 4,      // target of error unwinding
    FRAME_BARRIER = 5,  // try/all: stops every unroll
    FRAME_CATCH = 6,    // target of throw
    FRAME_BLOCK = 7,    // block being interpreted
    FRAME_LOOP = 8,     // target of break and continue
    FRAME_KIND9 = 9,    // reserved
};

constexpr uint32_t SYMBOL_MASK = 0x00FFFFFFu;
constexpr uint32_t KIND_SHIFT = 24;
constexpr uint32_t KIND_MASK = 0x0Fu << KIND_SHIFT;
constexpr uint32_t FLAG_RETURNABLE = 1u << 28;  // a target of return and exit
constexpr uint32_t FLAG_INTERP = 1u << 31;      // opened by the interpreter

// Header bits of each opener, as the record stores them.
constexpr uint32_t BITS_FUNC = 0x01u << KIND_SHIFT;
constexpr uint32_t BITS_INTERP_FUNC = 0x81u << KIND_SHIFT;
constexpr uint32_t BITS_NATIVE = 0x02u << KIND_SHIFT;
constexpr uint32_t BITS_INTERP_NATIVE = 0x82u << KIND_SHIFT;
constexpr uint32_t BITS_FUNC_BODY = 0x12u << KIND_SHIFT;
constexpr uint32_t BITS_TRY = 0x04u << KIND_SHIFT;
constexpr uint32_t BITS_BARRIER = 0x05u << KIND_SHIFT;
constexpr uint32_t BITS_CATCH = 0x06u << KIND_SHIFT;
constexpr uint32_t BITS_INTERP_BLOCK = 0x87u << KIND_SHIFT;
constexpr uint32_t BITS_LOOP = 0x08u << KIND_SHIFT;
constexpr uint32_t BITS_KIND9 = 0x09u << KIND_SHIFT;

struct frame {
    uint32_t header;
    uint32_t saved_args;    // the caller's base, in cells from the bottom
    node name_ctx;          // context of the word naming the call
    node func_ctx;          // function context (frames of mark_func), else 0
    uint32_t saved_values;  // that context's values word when the frame opened
};
static_assert(sizeof(frame) == 20, "a call-frame record is five 32-bit words");
static_assert(CALL_FRAMES * sizeof(frame) <= CALL_STACK_CELLS * sizeof(cell));

inline uint32_t kind_of(const frame* f) { return (f->header & KIND_MASK) >> KIND_SHIFT; }
inline uint32_t symbol_of(const frame* f) { return f->header & SYMBOL_MASK; }

struct state {
    cell* bottom;
    cell* end;        // just past the last cell
    cell* top;        // next free cell
    cell* arguments;  // base of the current frame
    frame* frame_bottom;
    frame* frame_end;
    frame* frame_top;  // next free record
    frame* pending_throw_frame;  // where a throw began its search, or null
    uint32_t body_symbol;        // <body>
    uint32_t anon_symbol;        // <anon>
    uint32_t not_found_symbol;   // <not-found>
    uint32_t self_symbol;        // self: such a record's name context is a block
};

extern state st;

// Sets both stacks over their fixed blocks. The symbols of the frame names
// are taken when the interpreter starts, once the symbol table exists.
void init(cell* cells, uint32_t count, void* records, uint32_t record_bytes);

[[noreturn]] void overflow();
[[noreturn]] void frame_overflow();

// --- Stack contexts --------------------------------------------------------
// A function context keeps its values on the argument stack: word 2 of its
// context cell refers to the running call's first argument cell, as that
// cell's index from the bottom plus one; 0 means no call is running.
inline uint32_t values_ref(const cell* first) { return uint32_t(first - st.bottom) + 1; }
inline cell* values_at(uint32_t ref) { return st.bottom + (ref - 1); }
inline cell* context_cell(node ctx) { return memory::buffer(ctx)->cells(); }

// --- Raw positions -----------------------------------------------------------
inline cell* arguments() { return st.arguments; }
inline cell* arg(int i) { return st.arguments + i; }
inline cell* top() { return st.top; }
inline cell* bottom() { return st.bottom; }
inline uint32_t index_of(const cell* c) { return uint32_t(c - st.bottom); }
inline cell* cell_at_index(uint32_t i) { return st.bottom + i; }

inline frame* top_frame() { return st.frame_top - 1; }
inline bool frames_empty() { return st.frame_top <= st.frame_bottom; }
inline uint32_t frame_depth() { return uint32_t(st.frame_top - st.frame_bottom); }
// The base of the frame a record opened: the saved arguments of the record
// pushed just above it while it was current.
inline cell* base_of_record_above(const frame* f) { return st.bottom + (f + 1)->saved_args; }

// --- Opening frames ----------------------------------------------------------
inline void push_frame(uint32_t symbol, node name_ctx, uint32_t bits) {
    frame* f = st.frame_top;
    if (f >= st.frame_end) [[unlikely]] frame_overflow();
    f->header = symbol | bits;
    f->saved_args = uint32_t(st.arguments - st.bottom);
    f->name_ctx = name_ctx;
    f->func_ctx = 0;
    f->saved_values = 0;
    st.frame_top = f + 1;
    st.arguments = st.top;
}
// The word cell naming a call: its symbol and context.
inline void push_frame(const cell* name, uint32_t bits) {
    push_frame(word_symbol(name), word_context(name), bits);
}

inline void mark_native(const cell* name) { push_frame(name, BITS_NATIVE); }
inline void mark_try(const cell* name) { push_frame(name, BITS_TRY); }
inline void mark_barrier(const cell* name) { push_frame(name, BITS_BARRIER); }
inline void mark_catch(const cell* name) { push_frame(name, BITS_CATCH); }
inline void mark_loop(const cell* name) { push_frame(name, BITS_LOOP); }
inline void mark_interp_block(const cell* name) { push_frame(name, BITS_INTERP_BLOCK); }
inline void mark_interp_native(const cell* name) { push_frame(name, BITS_INTERP_NATIVE); }
inline void mark_interp_func(const cell* name) { push_frame(name, BITS_INTERP_FUNC); }
// Opens a kind-1 frame that records the function context (0 for none) and
// its current values word, so that the restoring closers put it back.
void mark_func(const cell* name, node func_ctx);
// Points the context's values at the current frame (the caller's pushed
// arguments become the function's variables), then opens a returnable
// kind-2 frame.
void mark_func_body(const cell* name, node func_ctx);

// --- Closing frames ----------------------------------------------------------
// Each pops the current record; the restoring ones put a recorded function
// context's values back.
inline void restore_context(const frame* f) {
    if (f->func_ctx) set_context_values(context_cell(f->func_ctx), f->saved_values);
}

// Keeps the call's result as the caller's last pushed cell.
inline void unwind() {
    frame* f = --st.frame_top;
    st.top = st.arguments + 1;
    st.arguments = st.bottom + f->saved_args;
}
inline void unwind_func() {
    frame* f = st.frame_top - 1;
    restore_context(f);
    unwind();
}
// The same, and the result also becomes the caller's result.
inline void unwind_last() {
    frame* f = --st.frame_top;
    cell* base = st.arguments;
    st.top = base + 1;
    st.arguments = st.bottom + f->saved_args;
    *st.arguments = *base;
}
// Discards the call's cells, result included.
void drop_frame();
// Ends a statement made of a call: the caller's pushed cells go too.
void pop_frame();

// --- Cell operations ---------------------------------------------------------
// Reserves the cell at the top; the caller writes it. The last cell is never
// handed out, so 19,999 cells are usable.
inline cell* push_star() {
    cell* c = st.top;
    if (c + 1 >= st.end) [[unlikely]] overflow();
    st.top = c + 1;
    return c;
}
// The copy is made before the capacity test: the last cell absorbs it.
[[gnu::always_inline]] inline cell* push(const cell* value) {
    *st.top = *value;
    return push_star();
}
// Whether `frames` more frames and `cells` more cells above `from` fit: a
// path that does in place what a call would do in frames of its own takes
// that way only when the frames and cells the call would lay down fit,
// and otherwise lets the call run and meet the limit where it lies.
inline bool room_q(uint32_t frames, const cell* from, uint32_t cells) {
    return st.frame_top + frames <= st.frame_end && from + cells < st.end;
}
inline void pop(uint32_t n) {
    st.top = (st.top - st.bottom) > int64_t(n) ? st.top - n : st.bottom;
}
inline void reset() { st.top = st.arguments; }
inline void keep() { st.top = st.arguments + 1; }
inline cell* set_last(const cell* value) { return copy_cell(value, st.arguments); }
inline cell* reset_to_last(const cell* value) {
    cell tmp = *value;  // the value may lie in the cells being dropped
    st.top = st.arguments + 1;
    *st.arguments = tmp;
    return st.arguments;
}
inline cell* last_pushed() { return st.top > st.arguments ? st.top - 1 : st.bottom; }

// Optional arguments of typed entries (refinement arguments) are passed as
// null when the refinement was not given.
inline bool given(const cell* c) { return c != nullptr; }

// --- Frame flags and inspection ----------------------------------------------
inline void set_returnable(bool on) {
    frame* f = top_frame();
    f->header = on ? (f->header | FLAG_RETURNABLE) : (f->header & ~FLAG_RETURNABLE);
}
inline void set_interp_flag() { top_frame()->header |= FLAG_INTERP; }
// Marks the frame below the current one returnable and answers it, or null
// when it already was (the caller then leaves it alone).
frame* claim_returnable();
inline void clear_returnable(frame* f) { f->header &= ~FLAG_RETURNABLE; }
// Whether an interpreter frame lies below the record (or the top).
bool eval_q(const frame* from, bool only_next);

// The collector's root group of the call frames: the records' context nodes
// and, for heap function contexts, the saved values block (the argument
// stack's cells bottom..top are marked by the collector itself).
void mark_for_gc();

}  // namespace zef::stack
