// User functions that the runtime calls with arguments it hands over
// itself: sort comparators, the lexer's trace callback and the functions
// of codec objects. Each runs in a kind-1 frame of its own, named by its
// kind (<compare-callback>, <lexer-callback>) or by the caller's word,
// holding one cell per word of the function's context, and is traced only
// when its category is asked for while tracing.
#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/words.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/function.h"
#include "runtime/datatypes/objects/port.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/eval/callbacks.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/support.h"
#include "runtime/eval/trace.h"
#include "runtime/lexer/lexer.h"

namespace zef::callbacks {

namespace {

// Fills the frame of a function from the given cells: its arguments in
// order (none past the given ones), false and none for its refinements and
// their arguments, then its locals.
void push_frame_cells(const cell* fn, const cell* args, uint32_t n) {
    memory::series_buffer* spec = memory::buffer(interpreter::cached_spec(fn));
    uint32_t given = 0;
    bool refinements = false;
    for (uint32_t i = 0; i < spec->length(); i++) {
        const cell* e = memory::buffer(interpreter::cached_spec(fn))->cells() + i;
        uint32_t t = type_of(e);
        if (t == TYPE_REFINEMENT) {
            refinements = true;
            stack::push(&FALSE_CELL);
        } else if (t == TYPE_TYPESET) {
            if (((e->header >> 20) & 3) == 3) continue;  // return:
            if (!refinements && given < n) stack::push(args + given++);
            else stack::push(&NONE_CELL);
        } else if (t == TYPE_INTEGER) {
            function::init_locals(cell_ops::get_int(e));
        }
    }
}

// The first argument against its entry in the cached spec (a function
// whose spec opens with a refinement has none to check).
void check_first_argument(const cell* fn, const cell* value) {
    memory::series_buffer* spec = memory::buffer(interpreter::cached_spec(fn));
    for (uint32_t i = 0; i < spec->length(); i++) {
        const cell* e = spec->cells() + i;
        if (type_of(e) != TYPE_TYPESET) return;
        if (((e->header >> 20) & 3) == 3) continue;  // return:
        runtime::check_arg_type(e, 0, value);
        return;
    }
}

// Words of a body's leading event block, as a mask of the named events.
uint32_t leading_block_mask(const cell* fn, const char* const* names, uint32_t count,
                            uint32_t all) {
    if (type_of(fn) != TYPE_FUNCTION) return all;
    const cell* body = function::more_cell(fn, function::MORE_BODY);
    if (type_of(body) != TYPE_BLOCK || block::zs_length(body) <= 0) return all;
    const cell* first = block::zs_abs_at(body, uint32_t(series_head(body)));
    if (type_of(first) != TYPE_BLOCK) return all;
    uint32_t mask = 0;
    for (int32_t i = 0; i < block::zs_length(first); i++) {
        const cell* w = block::zs_abs_at(first, uint32_t(series_head(first) + i));
        if (type_of(w) != TYPE_WORD) continue;
        uint32_t s = symbol::resolve(word_symbol(w));
        for (uint32_t k = 0; k < count; k++)
            if (symbol::resolve(symbol::make(names[k])) == s) mask |= 1u << k;
    }
    return mask;
}

void compare(const cell* fn, const cell* first, const cell* second, cell* result) {
    const cell args[2] = {*first, *second};
    run(fn, words::global(words::W_COMPARE_CALLBACK), args, 2, result, trace::CAT_SORT);
}

bool lexer_callback(const cell* fn, cell* args) {
    cell result;
    collector::root_guard guard(&result);
    result = UNSET_CELL;
    run(fn, words::global(words::W_LEXER_CALLBACK), args, lexer::CALLBACK_ARGS, &result,
        trace::CAT_LEXER, lexer::ARG_INPUT, &args[lexer::ARG_INPUT]);
    return truthy(&result);
}

const char* const LEXER_EVENTS[] = {"prescan", "scan", "load", "open", "close", "error"};

uint32_t lexer_mask(const cell* fn) {
    return leading_block_mask(fn, LEXER_EVENTS, 6, lexer::EVENT_ALL);
}

}  // namespace

uint32_t call(const cell* fn_in, const cell* name_in, const cell* args, uint32_t n, cell* result,
              const call_options& options) {
    if (type_of(fn_in) != TYPE_FUNCTION) fire(err::internal_not_done);
    cell fn = *fn_in;
    cell name = *name_in;
    collector::root_guard fn_guard(&fn);
    collector::root_guard name_guard(&name);
    cell* saved_top = stack::top();
    stack::mark_func(&name, function_context(&fn));
    cell* base = stack::arguments();
    push_frame_cells(&fn, args, n);
    if (options.check_first) check_first_argument(&fn, base);
    if (uint32_t code = interpreter::call_function(&fn, &name, options.category)) return code;
    *result = *base;
    if (options.read_back >= 0) *options.read_back_into = base[options.read_back];
    stack::unwind_func();
    stack::st.top = saved_top;
    return 0;
}

void run(const cell* fn, const cell* name, const cell* args, uint32_t n, cell* result,
         uint32_t category, int32_t read_back, cell* read_back_into) {
    call_options options{.category = category,
                         .read_back = read_back,
                         .read_back_into = read_back_into};
    if (uint32_t code = call(fn, name, args, n, result, options)) exits::raise(code);
}

void install() {
    block::hooks.compare_callback = compare;
    lexer::callbacks.run_callback = lexer_callback;
    lexer::callbacks.event_mask = lexer_mask;
    port::hooks.run_callback = [](const cell* fn, const cell* name, const cell* args, uint32_t n,
                                  cell* result, uint32_t category) {
        run(fn, name, args, n, result, category);
    };
}

}  // namespace zef::callbacks
