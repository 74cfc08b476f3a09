/*
 * Runs two stacks side by side: value cells, and call frames that remember where the caller's
 * arguments began. Opening a function call saves its context's values in the frame, the body frame
 * points the context at the arguments on the stack, and drop_frame puts the saved values back.
 * Frames store the arguments position as an offset from the bottom. The collector reaches what the
 * frames hold through mark_for_gc, which init registers.
 */
#include "runtime/core/stack.h"

#include "runtime/base/fire.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/mold.h"

namespace zef::stack {

state st;

void init(cell* cells, uint32_t count, void* records, uint32_t record_bytes) {
    st.bottom = st.arguments = st.top = cells;
    st.end = cells + count;
    st.frame_bottom = st.frame_top = static_cast<frame*>(records);
    uint32_t n = record_bytes / sizeof(frame);
    // The frame limit is the smaller of what the memory holds and CALL_FRAMES.
    st.frame_end = st.frame_bottom + (n < CALL_FRAMES ? n : CALL_FRAMES);
    st.pending_throw_frame = nullptr;
    collector::set_root_group(collector::ROOT_CALL_FRAMES, mark_for_gc);
}


// Both overflows leave free cells below the end before raising, so that
// the error value, the caller-name word and the error's printing fit.
void overflow() {
    st.top = (st.top - st.bottom) > 4 ? st.top - 4 : st.bottom;
    // fire doesn't come back, so the state of a molding under way is reset before it.
    mold::cycle_reset();
    fire(err::internal_stack_overflow);
}

void frame_overflow() {
    // Makes room in the value cells, not in the frames; with five or fewer cells in use, the value
    // stack is emptied.
    st.top = (st.top - st.bottom) > 5 ? st.top - 5 : st.bottom;
    mold::cycle_reset();
    fire(err::internal_stack_overflow);
}

// Saves the context's current values before mark_func_body redirects them, so an outer call of the
// same function gets its own back. With no context, nothing is saved.
void mark_func(const cell* name, node func_ctx) {
    push_frame(name, BITS_FUNC);
    frame* f = top_frame();
    if (func_ctx) {
        f->func_ctx = func_ctx;
        f->saved_values = context_values(context_cell(func_ctx));
    }
}

void mark_func_body(const cell* name, node func_ctx) {
    // Done before the push, while st.arguments is still the start of this call's arguments.
    set_context_values(context_cell(func_ctx), values_ref(st.arguments));
    push_frame(name, BITS_FUNC_BODY);
}

namespace {

// Where the closers leave the stacks once the call stack is empty.
inline void settle_if_empty() {
    if (frames_empty()) st.arguments = st.top = st.bottom;
}

}  // namespace

// Gives up the cells from the current arguments on, then returns to the caller's arguments. With
// arguments at cell 10, top at 14 and a saved offset of 6, top becomes 10 and arguments 6, so top
// must be set first.
void drop_frame() {
    frame* f = --st.frame_top;
    if (kind_of(f) == FRAME_FUNC) restore_context(f);
    st.top = st.arguments;
    st.arguments = st.bottom + f->saved_args;
    settle_if_empty();
}

// Sets both pointers to the saved offset, so the caller's cells from there on go too: with an
// offset of 6, both end at 6. It restores no function context.
void pop_frame() {
    frame* f = --st.frame_top;
    st.arguments = st.top = st.bottom + f->saved_args;
}

// Marks the frame just below the top one. Null means there are fewer than two frames or that frame
// was marked already, so only one claim on it succeeds.
frame* claim_returnable() {
    if (st.frame_top - st.frame_bottom < 2) return nullptr;
    frame* f = st.frame_top - 2;
    if (f->header & FLAG_RETURNABLE) return nullptr;
    f->header |= FLAG_RETURNABLE;
    return f;
}

// Looks for an interpreter frame strictly below from, or from the top frame down when from is
// null; only_next limits the search to a single frame.
bool eval_q(const frame* from, bool only_next) {
    const frame* f = from ? from : st.frame_top;
    for (f--; f >= st.frame_bottom; f--) {
        if (f->header & FLAG_INTERP) return true;
        if (only_next) break;
    }
    return false;
}

void mark_for_gc() {
    for (frame* f = st.frame_bottom; f < st.frame_top; f++) {
        if (f->name_ctx) {
            // For a frame named self, the node is marked as a block rather than as a context.
            if (symbol_of(f) == st.self_symbol) collector::mark_block(&f->name_ctx);
            else collector::mark_context(&f->name_ctx);
        }
        if (f->func_ctx) {
            collector::mark_context(&f->func_ctx);
            // Saved values are marked as a block only when the context isn't flagged as having its
            // values on the stack.
            bool on_stack = (context_cell(f->func_ctx)->header & collector::CONTEXT_STACK_VALUES) != 0;
            if (f->saved_values && !on_stack) collector::mark_block(&f->saved_values);
        }
    }
}

}  // namespace zef::stack
