/*
 * Reads the call-frame records to tell who is running. Walks from the top find the call an error
 * blames or gather calls with base positions; walks from the bottom list names into a block or
 * string, and all of them skip <body> and <anon> frames. argument_word builds on caller_name,
 * looking up the blamed word's value and searching its spec. Because caller_name uses up the
 * pending throw mark, a second query starts at the top frame.
 */
#include "runtime/core/stack_report.h"

#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/core/text.h"

namespace zef::stack {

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
    // Level 1 goes by the value the word holds now, not by the frame kind, so a name given another
    // value since the call opened drops out.
    cell w = name_word(f);
    if (!word_context(&w) || word_index(&w) < 0) return false;
    const cell* values = _context::values(word_context(&w));
    return values && type_of(values + word_index(&w)) == TYPE_FUNCTION;
}

}  // namespace

bool anonymous_q(const frame* f) {
    uint32_t s = symbol_of(f);
    return s == st.body_symbol || s == st.anon_symbol;
}

cell* caller_name(cell* out) {
    frame* f = st.pending_throw_frame ? st.pending_throw_frame : st.frame_top;
    st.pending_throw_frame = nullptr;
    // Steps down before looking: frame_top is a free slot, and a pending frame is itself passed
    // over.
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

void collect_calls(cell* block) {
    // The strict bound leaves out the lowest record.
    for (const frame* f = st.frame_top - 1; f > st.frame_bottom; f--) {
        if (anonymous_q(f)) continue;
        uint32_t symbol = symbol_of(f);
        int32_t i = f->func_ctx ? _context::find_symbol(f->func_ctx, symbol, false) : -1;
        cell name = i >= 0 ? *_context::word_at(f->func_ctx, i)
                           : *_context::word_of_symbol(_context::ctx.global, symbol);
        name.header = TYPE_WORD;
        block::append_copy(block, &name);
        // The integer is the caller's base index saved at opening, not the base of the call's own
        // cells.
        cell base{TYPE_INTEGER, 0, f->saved_args, 0};
        block::append_copy(block, &base);
    }
}

void trace_to_block(int level, cell* block, const frame* end) {
    // Bounded by the end record and the buffer, not by frame_top: unwind pops a record without
    // clearing it, so it stays readable until another push overwrites it.
    for (const frame* f = st.frame_bottom; f < end && f < st.frame_end; f++) {
        if (!listed(level, f)) continue;
        cell w = *_context::add_global(symbol_of(f));
        w.header = TYPE_WORD;
        block::append_copy(block, &w);
    }
}

int32_t trace_to_string(int level, const cell* stack_field, cell* string, int32_t limit) {
    // The field counts records from the bottom: 3 covers records 0, 1 and 2.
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

}  // namespace zef::stack

namespace zef::error {

cell argument_word(uint32_t n) {
    cell name;
    stack::caller_name(&name);
    cell anon = *words::global(words::W_ANON);
    if (word_context(&name) == 0) return anon;
    int32_t i = _context::find_symbol(word_context(&name), word_symbol(&name), true);
    if (i < 0) return anon;
    const cell* value = _context::values(word_context(&name));
    if (!value) return anon;
    cell fn = value[i];
    switch (type_of(&fn)) {
        case TYPE_FUNCTION: case TYPE_ACTION: case TYPE_NATIVE: case TYPE_OP: case TYPE_ROUTINE:
            break;
        default:
            return anon;
    }
    memory::series_buffer* spec = memory::buffer(function_spec(&fn));
    uint32_t k = 0;
    for (uint32_t j = 0; j < spec->length(); j++) {
        const cell* c = spec->cells() + j;
        uint32_t t = type_of(c);
        if (t != TYPE_WORD && t != TYPE_LIT_WORD && t != TYPE_GET_WORD && t != TYPE_REFINEMENT)
            continue;
        // Only the four word kinds advance k: in a spec of a, a string, /only and b, n = 2 answers
        // b.
        if (k++ == n) return *c;
    }
    return anon;
}

}  // namespace zef::error
