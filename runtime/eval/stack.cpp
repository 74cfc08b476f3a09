/*
 * Keeps two stacks in the shared `st`, cells for values and records for calls, and init has to set
 * their pointers before anything else here runs. A record holds the caller's argument base as an
 * offset from the bottom, which the closers turn back into a pointer. The remaining functions walk
 * the records to name calls in errors and reports and to mark contexts for the collector.
 */
#include "runtime/eval/stack.h"

#include "runtime/collector.h"
#include "runtime/block.h"
#include "runtime/context.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/string.h"
#include "runtime/fire.h"
#include "runtime/mold.h"
#include "runtime/word.h"

namespace zef::stack {

state st;

void init(cell* cells, uint32_t count, void* records, uint32_t record_bytes) {
    st.bottom = st.arguments = st.top = cells;
    st.end = cells + count;
    st.frame_bottom = st.frame_top = static_cast<frame*>(records);
    uint32_t n = record_bytes / sizeof(frame);
    st.frame_end = st.frame_bottom + (n < CALL_FRAMES ? n : CALL_FRAMES);
    st.pending_throw_frame = nullptr;
    collector::set_root_group(collector::ROOT_CALL_FRAMES, mark_for_gc);
}


// Both overflows leave free cells below the end before raising, so that
// the error value, the caller-name word and the error's printing fit.
void overflow() {
    // Gives up the top four cells: with 10 in use the top falls to 6, with 4 or fewer to the
    // bottom.
    st.top = (st.top - st.bottom) > 4 ? st.top - 4 : st.bottom;
    mold::cycle_reset();
    fire(err::internal_stack_overflow);
}

void frame_overflow() {
    st.top = (st.top - st.bottom) > 5 ? st.top - 5 : st.bottom;
    mold::cycle_reset();
    fire(err::internal_stack_overflow);
}

void mark_func(const cell* name, node func_ctx) {
    push_frame(name, BITS_FUNC);
    frame* f = top_frame();
    if (func_ctx) {
        f->func_ctx = func_ctx;
        // Read here because mark_func_body overwrites data2; drop_frame hands the record to
        // restore_context when the function's frame closes.
        f->saved_values = context_cell(func_ctx)->data2;
    }
}

void mark_func_body(const cell* name, node func_ctx) {
    // Comes before the push, so that the context's values are the cells at the current argument
    // base and not at that of the new frame.
    context_cell(func_ctx)->data2 = values_ref(st.arguments);
    push_frame(name, BITS_FUNC_BODY);
}

namespace {

// Where the closers leave the stacks once the call stack is empty.
inline void settle_if_empty() {
    if (frames_empty()) st.arguments = st.top = st.bottom;
}

}  // namespace

// Lowers the top to the closed frame's base and restores the caller's: with bases 3 and 7 and top
// 9, top ends at 7 and arguments at 3.
void drop_frame() {
    frame* f = --st.frame_top;
    if (kind_of(f) == FRAME_FUNC) restore_context(f);
    st.top = st.arguments;
    st.arguments = st.bottom + f->saved_args;
    settle_if_empty();
}

// Drops the caller's cells as well: with the same bases, both top and arguments end at 3.
void pop_frame() {
    frame* f = --st.frame_top;
    st.arguments = st.top = st.bottom + f->saved_args;
}

// Flags the record just below the innermost one. Null means that there are fewer than two records
// or that the flag is already set.
frame* claim_returnable() {
    if (st.frame_top - st.frame_bottom < 2) return nullptr;
    frame* f = st.frame_top - 2;
    if (f->header & FLAG_RETURNABLE) return nullptr;
    f->header |= FLAG_RETURNABLE;
    return f;
}

bool eval_q(const frame* from, bool only_next) {
    // frame_top points past the last record, so without `from` the walk starts at the innermost
    // one; a given `from` is itself not tested.
    const frame* f = from ? from : st.frame_top;
    for (f--; f >= st.frame_bottom; f--) {
        if (f->header & FLAG_INTERP) return true;
        if (only_next) break;
    }
    return false;
}

bool anonymous_q(const frame* f) {
    uint32_t s = symbol_of(f);
    return s == st.body_symbol || s == st.anon_symbol;
}

cell* caller_name(cell* out) {
    frame* f = st.pending_throw_frame ? st.pending_throw_frame : st.frame_top;
    // Good for one lookup: the next one starts from the innermost record again.
    st.pending_throw_frame = nullptr;
    for (f--; f >= st.frame_bottom; f--)
        if (!anonymous_q(f)) break;
    if (f < st.frame_bottom) {
        *out = *_context::add_global(st.not_found_symbol);
    } else {
        node c = f->name_ctx ? f->name_ctx : _context::ctx.global;
        *out = *_context::word_of_symbol(c, symbol_of(f));
    }
    out->header = TYPE_WORD;
    return out;
}

namespace {

// The word naming a record's call, bound to its name context (or the
// global context when the record has none).
cell name_word(const frame* f) {
    node c = f->name_ctx ? f->name_ctx : _context::ctx.global;
    cell w = *_context::word_of_symbol(c, symbol_of(f));
    w.header = TYPE_WORD;
    return w;
}

// Whether a listing of the given level names the record's call: every
// named call above level 1, only calls of function! values at level 1.
bool listed(int level, const frame* f) {
    if (anonymous_q(f)) return false;
    if (level > 1) return true;
    cell w = name_word(f);
    if (!w.data1 || int32_t(w.data3) < 0) return false;
    const cell* values = _context::values(w.data1);
    return values && type_of(values + int32_t(w.data3)) == TYPE_FUNCTION;
}

}  // namespace

void collect_calls(cell* block) {
    // Stops short of frame_bottom, so the outermost record is not listed: of three records, only
    // the upper two are looked at.
    for (const frame* f = st.frame_top - 1; f > st.frame_bottom; f--) {
        if (anonymous_q(f)) continue;
        uint32_t symbol = symbol_of(f);
        int32_t i = f->func_ctx ? _context::find_symbol(f->func_ctx, symbol, false) : -1;
        cell name = i >= 0 ? *_context::word_at(f->func_ctx, i)
                           : *_context::word_of_symbol(_context::ctx.global, symbol);
        name.header = TYPE_WORD;
        block::append_copy(block, &name);
        cell base{TYPE_INTEGER, 0, f->saved_args, 0};
        block::append_copy(block, &base);
    }
}

void trace_to_block(int level, cell* block, const frame* end) {
    for (const frame* f = st.frame_bottom; f < end && f < st.frame_end; f++) {
        if (!listed(level, f)) continue;
        cell w = *_context::add_global(symbol_of(f));
        w.header = TYPE_WORD;
        block::append_copy(block, &w);
    }
}

int32_t trace_to_string(int level, const cell* stack_field, cell* string, int32_t limit) {
    // The field holds a count of records. The walk is bounded by frame_end and not frame_top, so
    // records closed since the error can still be named.
    const frame* end = st.frame_bottom + cell_ops::get_int(stack_field);
    stack::push(&NONE_CELL);  // scratch for the forming
    for (const frame* f = st.frame_bottom; f < end && f < st.frame_end; f++) {
        if (!listed(level, f)) continue;
        cell w = name_word(f);
        limit = word::form(&w, string, nullptr, limit);
        string::append_char(string, ' ');
        limit--;
    }
    stack::pop(1);
    return limit;
}

void mark_for_gc() {
    for (frame* f = st.frame_bottom; f < st.frame_top; f++) {
        if (f->name_ctx) {
            if (symbol_of(f) == st.self_symbol) collector::mark_block(&f->name_ctx);
            else collector::mark_context(&f->name_ctx);
        }
        if (f->func_ctx) {
            collector::mark_context(&f->func_ctx);
            bool on_stack = (context_cell(f->func_ctx)->header & collector::CONTEXT_STACK_VALUES) != 0;
            // With CONTEXT_STACK_VALUES set, the values are stack cells and not a block, so they
            // must not be marked as one.
            if (f->saved_values && !on_stack) collector::mark_block(&f->saved_values);
        }
    }
}

}  // namespace zef::stack
