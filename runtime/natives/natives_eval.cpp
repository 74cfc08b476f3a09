// The evaluation natives: do evaluates a value of any kind, reduce every
// expression of a block into a block, compose only the parens of one.
//
// Actions called from here store their result in the current frame's cell
// 0 (the native's result slot), so what these natives keep across calls
// and evaluations lives in pushed scratch cells, never in cell 0.
#include <algorithm>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/callbacks.h"
#include "runtime/eval/interpreter_internal.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_flow.h"
#include "runtime/eval/trace.h"
#include "runtime/lexer/lexer.h"

namespace zef::natives {

namespace {

constexpr uint64_t FUNCTION_TYPES =
    types_of({TYPE_NATIVE, TYPE_ACTION, TYPE_OP, TYPE_FUNCTION, TYPE_ROUTINE});
constexpr uint64_t ANY_BLOCK = ANY_LIST | ANY_PATH;

// --- do ----------------------------------------------------------------------

// What do/trace set up and takes down on every way out: the caller's frame
// marked returnable, the callback installed. The end event may run the
// callback, so it is never sent from a destructor.
struct trace_setup {
    stack::frame* claimed = nullptr;
    bool installed = false;
    void undo() {
        if (claimed) stack::clear_returnable(claimed);
        claimed = nullptr;
        if (installed) trace::remove();
        installed = false;
    }
};

// The file and url road: the library's do-file with the file, no
// callback, the /args value, and its fifteen locals none.
uint32_t do_file(const cell* file, const cell* args) {
    cell name = *_context::add_global(symbol::make("do-file"));
    const cell* fn = word::value_cell(&name);
    if (type_of(fn) != TYPE_FUNCTION) fire(err::internal_not_done);
    const cell list[] = {*file, NONE_CELL, *args};
    callbacks::run(fn, &name, list, 3, stack::arguments(), trace::CAT_NONE);
    return 0;
}

// do/expand: the block goes through the library's preprocessor first,
// which expands its directives in place (no job, clean flag false). Without
// the library there is nothing to expand.
void expand(const cell* block) {
    cell name = *_context::add_global(symbol::make("preprocessor"));
    const cell* preprocessor = word::value_cell(&name);
    if (type_of(preprocessor) != TYPE_OBJECT) return;
    cell field{TYPE_WORD, 0, symbol::make("expand"), uint32_t(-1)};
    cell fn = *object::select_word(preprocessor, &field);
    if (type_of(&fn) != TYPE_FUNCTION) return;
    cell* result = stack::push(&NONE_CELL);
    const cell list[] = {*block, NONE_CELL, FALSE_CELL};
    callbacks::run(&fn, &field, list, 3, result, trace::CAT_NONE);
    stack::pop(1);
}

// A value that is no block is one expression whose only cell is the value:
// a word gives its value (or calls its function, which then lacks its
// arguments), a function value itself is the value. The one-cell block is
// held off the stack: at statement level the value cuts the stack back
// to the result slot, and a trace callback then runs over the cells above.
uint32_t do_one_value(const cell* value) {
    cell* pushed = block::push_only_star(1);
    block::append_copy(pushed, value);
    cell code = *pushed;
    collector::root_guard guard(&code);
    int32_t pc = interpreter::eval_expression(&code, 0, 1, true, false, true);
    return pc < 0 ? exits::ex.thrown : 0;
}

// Evaluates cell 0 by its datatype (the guarded part of do).
uint32_t do_value(const int32_t* refs) {
    cell* value = stack::arg(0);
    if (type_of(value) == TYPE_STRING) {
        cell* loaded = stack::push(&NONE_CELL);
        size_t consumed = 0;
        lexer::load_cstring(loaded, value, -1, {.consumed = &consumed});
        *value = *loaded;
        stack::pop(1);
    }
    switch (type_of(value)) {
        case TYPE_BLOCK: case TYPE_PAREN: case TYPE_HASH: {
            block::zs_head(value);
            if (refs[0] >= 0) expand(value);
            if (refs[2] < 0) return interpreter::eval_block(value, true);
            cell* code = stack::push(value);
            int32_t next = interpreter::eval_next(code);
            if (next < 0) [[unlikely]] return exits::ex.thrown;
            cell position = *code;
            set_series_head(&position, uint32_t(next));
            word::set(stack::arg(refs[2]), &position);
            return 0;
        }
        case TYPE_FILE: case TYPE_URL:
            return do_file(value, refs[1] >= 0 ? stack::arg(refs[1]) : &NONE_CELL);
        case TYPE_PATH: {
            cell* path = stack::push(value);
            return interpreter::eval_path(path, 0, 0, nullptr, false, false, false, false) < 0
                       ? exits::ex.thrown
                       : 0;
        }
        case TYPE_ERROR:
            return 0;
        default:
            return do_one_value(value);
    }
}

}  // namespace

uint32_t do_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(refs[2], 5, types_of({TYPE_WORD}));
        check_arg(refs[3], 7, types_of({TYPE_FUNCTION}));
    }
    bool raise = type_of(stack::arg(0)) == TYPE_ERROR;
    trace_setup setup;
    if (refs[3] >= 0 && !trace::tr.installed) {
        setup.claimed = stack::claim_returnable();
        setup.installed = trace::install(stack::arg(refs[3]));
    }
    uint32_t code;
    try {
        code = do_value(refs);
    } catch (const unwind& u) {
        // A return that an object's spec could only raise as the exception
        // stopped at the frame marked above, as one reported by value does.
        if (!setup.claimed || (u.code != THROW_RETURN && u.code != THROW_EXIT)) {
            setup.undo();
            throw;
        }
        exits::ex.thrown = code = u.code;
    } catch (...) {
        setup.undo();
        throw;
    }
    bool traced = setup.installed;
    // An exit has made its target's frame current with the value in its
    // cell 0 and the top on that cell: the end event's callback would
    // push over it.
    if (traced && code && stack::st.top <= stack::arguments()) stack::st.top = stack::arguments() + 1;
    setup.undo();
    if (raise) stack::throw_error(stack::arg(0));
    // A return from traced code stopped at the frame marked above; it
    // starts again from there now that the trace is gone.
    if (traced && (code == THROW_RETURN || code == THROW_EXIT)) {
        exits::clear();
        return stack::throw_return(code == THROW_RETURN);
    }
    return code;
}

// --- reduce ------------------------------------------------------------------

namespace {

// Where reduce and compose put their values: a new block, or the /into
// series, appended at its tail or inserted at its position (moving past
// each value).
struct target {
    cell* series;  // a scratch cell
    bool insert;
    int32_t start;

    // The value is pushed first: an insert may run the owner's change
    // handler, and with it a collection. A hash! takes every value through
    // the actions, which keep its table in step.
    void add(const cell* value, bool insert_action) {
        cell* v = stack::push(value);
        if (!insert) {
            if (type_of(series) == TYPE_HASH) actions::dispatch_insert(series, v, -1, true, 1, true);
            else block::append_copy(series, v);
        } else if (insert_action || type_of(series) == TYPE_HASH) {
            set_series_head(series, uint32_t(series_head(actions::dispatch_insert(series, v, -1, true, 1, false))));
        } else {
            block::insert_cell(series, v, true, false);
        }
        stack::pop(1);
    }
};

// The code to walk: the value itself, or a copy of it when the /into
// series shares its buffer, so that the values added are not met again
// (without the copy the walk would never reach the tail).
cell* push_source(const cell* value, const cell* out) {
    if (out && series_node(out) == series_node(value)) return block::clone(value, false, false);
    return stack::push(value);
}

target open_target(const cell* out, int32_t size) {
    if (out) {
        cell* s = stack::push(out);
        bool insert = !series::at_tail_q(s);
        return target{s, insert, series_head(s)};
    }
    return target{block::push_only_star(size > 0 ? size : 1), false, 0};
}

}  // namespace

uint32_t reduce_star(bool check, const int32_t* refs) {
    if (check) check_arg(refs[0], 2, ANY_BLOCK);
    const cell* out = refs[0] >= 0 ? stack::arg(refs[0]) : nullptr;
    cell* value = stack::arg(0);
    if (type_of(value) != TYPE_BLOCK) {
        if (type_in(value, FUNCTION_TYPES)) return 0;
        cell* scratch = stack::push(value);
        if (uint32_t code = do_one_value(scratch)) return code;
        if (!out) return 0;
        cell result = *stack::arguments();
        stack::st.top = scratch + 1;
        target t = open_target(out, 1);
        t.add(&result, true);
        stack::set_last(t.insert ? t.series : out);
        return 0;
    }
    cell* code = push_source(value, out);
    target t = open_target(out, block::zs_length(code));
    cell* base = stack::top();
    int32_t pc = series_head(code);
    // As in a block being evaluated, the walk ends at the tail the block
    // had when it began, or sooner when its own code shortens it: cells the
    // code inserts or appends would otherwise be walked without end.
    int32_t tail = interpreter::code_length(code);
    int32_t added = 0;
    while (pc < (tail = std::min(tail, interpreter::code_length(code)))) {
        pc = interpreter::eval_one(code, pc, tail, true);
        if (pc < 0) [[unlikely]] return exits::ex.thrown;
        cell* v = stack::last_pushed();
        cell_ops::clear_new_line(v);
        t.add(v, true);
        added++;
        stack::st.top = base;
    }
    if (out && !t.insert) {
        series::notify_once(t.series, series::change::insert, t.start, added);
        stack::set_last(out);
    } else {
        stack::set_last(t.series);
    }
    return 0;
}

// --- compose -----------------------------------------------------------------

namespace {

// Composes the block in `source` (a scratch cell) into the target. Nested
// blocks with /deep are composed into new blocks of their own. The walk
// ends at the tail as reduce's does.
uint32_t compose_block(cell* source, target& t, bool deep, bool only) {
    int32_t i = series_head(source);
    int32_t tail = interpreter::code_length(source);
    while (i < (tail = std::min(tail, interpreter::code_length(source)))) {
        cell c = *interpreter::code_at(source, i++);
        switch (type_of(&c)) {
            case TYPE_BLOCK: {
                if (!deep) {
                    t.add(&c, false);
                    break;
                }
                cell* inner_source = stack::push(&c);
                target inner = open_target(nullptr, block::zs_length(&c));
                if (uint32_t code = compose_block(inner_source, inner, deep, only)) return code;
                cell made = *inner.series;
                stack::st.top = inner_source;
                t.add(&made, false);
                break;
            }
            case TYPE_PAREN: {
                if (block::zs_length(&c) <= 0) break;
                cell* mark = stack::top();
                if (uint32_t code = interpreter::eval_block(&c, false)) return code;
                cell v = *stack::last_pushed();
                stack::st.top = mark;
                if (type_of(&v) == TYPE_UNSET) break;
                if (type_of(&v) == TYPE_BLOCK && !only) {
                    cell* spliced = stack::push(&v);
                    int32_t n = block::zs_length(spliced);
                    for (int32_t k = 0; k < n; k++)
                        t.add(block::zs_abs_at(spliced, uint32_t(series_head(spliced) + k)), false);
                    stack::st.top = mark;
                    break;
                }
                t.add(&v, false);
                break;
            }
            default:
                t.add(&c, false);
                break;
        }
    }
    return 0;
}

}  // namespace

uint32_t compose_star(bool check, const int32_t* refs) {
    if (check) check_arg(refs[2], 4, ANY_BLOCK);
    cell* value = stack::arg(0);
    if (type_of(value) != TYPE_BLOCK) {
        cell expected{TYPE_DATATYPE, TYPE_BLOCK, 0, 0};
        cell got{TYPE_DATATYPE, type_of(value), 0, 0};
        fire(err::script_expect_val, &expected, &got);
    }
    const cell* out = refs[2] >= 0 ? stack::arg(refs[2]) : nullptr;
    cell* source = push_source(value, out);
    target t = open_target(out, block::zs_length(source));
    if (uint32_t code = compose_block(source, t, refs[0] >= 0, refs[1] >= 0)) return code;
    stack::set_last(t.series);
    return 0;
}

}  // namespace zef::natives
