#include "runtime/eval/trace.h"

#include "runtime/core/collector/collector.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/text/url.h"
#include "runtime/eval/callbacks.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/fastops.h"
#include "runtime/eval/interpreter.h"
#include "runtime/base/series.h"
#include "runtime/core/names/context.h"
#include "runtime/core/stack.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"

namespace zef::trace {

state tr;

namespace {

// The callback lives here, marked as a root, from the first trace on.
cell callback_cell{TYPE_UNSET, 0, 0, 0};

const char* const EVENT_NAMES[EVENT_COUNT] = {
    "init", "end", "prolog", "epilog", "enter", "exit", "open", "return",
    "fetch", "push", "set", "call", "error", "throw", "catch", "expr",
};

void mark_callback() { collector::mark_cells(&callback_cell, &callback_cell + 1); }

uint32_t event_of_symbol(uint32_t symbol) {
    uint32_t s = symbol::resolve(symbol);
    for (uint32_t i = 0; i < EVENT_COUNT; i++)
        if (symbol::resolve(tr.event_symbols[i]) == s) return 1u << i;
    return 0;
}

// The position's distance from the code's head, -1 outside head to tail.
int32_t offset_of(const cell* code, int32_t position) {
    if (!code || position < 0) return -1;
    int32_t head = series_head(code);
    int32_t len = int32_t(series_buffer_of(code)->length());
    if (position < head || position > len) return -1;
    return position - head;
}

}  // namespace

void init() {
    for (uint32_t i = 0; i < EVENT_COUNT; i++) tr.event_symbols[i] = symbol::make(EVENT_NAMES[i]);
    tr.callback = &callback_cell;
    collector::add_root_marker(mark_callback);
}

bool category_traced(uint32_t category) {
    static const char* const path[] = {"system", "state", "callbacks", "bits"};
    const cell* c = _context::global_value_cell(symbol::make(path[0]));
    for (uint32_t i = 1; i < 4; i++) {
        if (!c || type_of(c) != TYPE_OBJECT) return false;
        node ctx = object_context(c);
        int32_t k = object::find_symbol(ctx, symbol::make(path[i]));
        c = k >= 0 ? _context::values(ctx) + k : nullptr;
    }
    return c && type_of(c) == TYPE_INTEGER && (uint32_t(cell_ops::get_int(c)) & category);
}

uint32_t event_mask(const cell* callback) {
    const cell* body = memory::buffer(function_more(callback))->cells();
    if (type_of(body) != TYPE_BLOCK || series_head(body) >= int32_t(series_buffer_of(body)->length()))
        return DEFAULT_MASK;
    const cell* first = series_buffer_of(body)->cells() + series_head(body);
    if (type_of(first) != TYPE_BLOCK) return DEFAULT_MASK;
    uint32_t mask = 0;
    memory::series_buffer* b = series_buffer_of(first);
    for (uint32_t i = uint32_t(series_head(first)); i < b->length(); i++) {
        const cell* w = b->cells() + i;
        if (type_of(w) == TYPE_WORD) mask |= event_of_symbol(word_symbol(w));
    }
    return mask;
}

bool install(const cell* callback) {
    if (tr.installed) return false;
    tr.mask = event_mask(callback);
    callback_cell = *callback;
    tr.tracing = tr.installed = true;
    fire(EV_INIT, nullptr, -1, nullptr, nullptr);
    return true;
}

void remove() {
    uint32_t thrown = exits::ex.thrown;
    if (tr.tracing) fire(EV_END, nullptr, -1, nullptr, nullptr);
    exits::ex.thrown = thrown;
    callback_cell = NONE_CELL;
    tr.tracing = tr.installed = false;
}

// The callback runs in a kind-1 frame of its own above everything the
// event concerns, with tracing off; an exit leaving it ends tracing.
void fire(uint32_t ev, const cell* code, int32_t position, const cell* ref, const cell* value) {
    if (!(tr.mask & ev) || type_of(&callback_cell) != TYPE_FUNCTION) return;
    // Made now, so that nothing allocates while the arguments are unguarded.
    interpreter::cached_spec(&callback_cell);
    cell args[6];
    uint32_t bit = 0;
    while ((1u << bit) != ev) bit++;
    args[0] = *_context::add_global(tr.event_symbols[bit]);
    args[1] = code ? *code : NONE_CELL;
    args[2] = integer_cell(offset_of(code, position));
    // An event without a value or a reference gives unset, so that a none
    // that was pushed or set stays apart from no value at all.
    args[3] = value && type_of(value) != 0 ? *value : UNSET_CELL;
    args[4] = ref ? *ref : UNSET_CELL;
    args[5] = cell{TYPE_PAIR, 0, stack::index_of(stack::arguments()), stack::index_of(stack::top())};

    cell* saved_top = stack::top();
    stack::frame* saved_frames = stack::st.frame_top;
    // The cell at the top is kept below the callback's frame when it is
    // the value being reported (a result slot the top has not passed yet).
    // Any other cell there may be stale, so the callback gets a cell of its
    // own.
    if (value == saved_top)
        stack::push_star();
    else
        stack::push(&UNSET_CELL);
    tr.tracing = false;
    // An exit leaving the callback ends the events until the next trace:
    // the bodies it passes through put the tracing flag back as they found
    // it, so the mask is what stops them.
    uint32_t mask = tr.mask;
    tr.mask = 0;
    cell ignored;  // the callback's result is not used
    url::hiding_passwords hidden;  // what the callback prints is a trace
    callbacks::run(&callback_cell, words::global(words::W_INTERP_CALLBACK), args, 6, &ignored,
                   CAT_NONE);
    tr.mask = mask;
    tr.tracing = true;
    stack::st.top = saved_top;
    stack::st.frame_top = saved_frames;
}

}  // namespace zef::trace
