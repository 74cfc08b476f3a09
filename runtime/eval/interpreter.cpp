#include "runtime/eval/interpreter.h"

#include <algorithm>

#include "runtime/base/fire.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/binding.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/callbacks.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/fastops.h"
#include "runtime/eval/infix_fast.h"
#include "runtime/eval/interpreter_internal.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/plan_run.h"
#include "runtime/eval/trace.h"

namespace zef::interpreter {

state in;

namespace {

void mark_position() {
    collector::mark_cells(&in.position, &in.position + 1);
    for (chain_entry* e = in.chain; e; e = e->previous) {
        collector::mark_cells(&e->block, &e->block + 1);
        collector::mark_cells(&e->saved_position, &e->saved_position + 1);
    }
}

inline const cell* delivered(bool sub) { return sub ? stack::last_pushed() : stack::arguments(); }

// A word's value taken at statement level lies in the result slot with the
// top not above it; while tracing the slot is kept, so that the callback's
// frame opens above it.
[[gnu::noinline]] void traced_push(const cell* code, int32_t pc, bool sub) {
    if (!sub && stack::top() == stack::arguments()) stack::push_star();
    if (trace::on(trace::EV_PUSH)) trace::fire(trace::EV_PUSH, code, pc, nullptr, delivered(sub));
}
inline void fire_push(const cell* code, int32_t pc, bool sub) {
    if (trace::tr.tracing) [[unlikely]] traced_push(code, pc, sub);
}

// `#system [...]` is code for the compiler, which this system does not run.
bool system_issue_q(const cell* code, const cell* v, int32_t next, int32_t end) {
    uint32_t s = symbol::resolve(word_symbol(v));
    if (s != symbol::resolve(words::symbol(words::SYM_SYSTEM)) &&
        s != symbol::resolve(words::symbol(words::SYM_SYSTEM_GLOBAL)))
        return false;
    return more(code, next, end) && type_of(code_at(code, next)) == TYPE_BLOCK;
}

}  // namespace

int32_t infix_call(const cell* code, int32_t pc, int32_t end, bool sub, cell* start) {
    cell opword = *code_at(code, pc);
    cell fn = *binding::operator_value(&opword);  // before the fetch event, which may move it
    if (trace::on(trace::EV_FETCH)) [[unlikely]]
        trace::fire(trace::EV_FETCH, code, pc, nullptr, &opword);
    cell_ops::set_type(&fn, (fn.header >> 16) & TYPE_MASK);
    stack::st.top = start;
    if (!trace::tr.tracing) {
        int32_t r = fast_infix(&fn, &opword, code, pc + 1, end, sub);
        if (r != FAST_DECLINED) return r;
    }
    return eval_code(&fn, pc + 1, end, code, {.sub = sub, .name = &opword, .infix = true});
}

int32_t leave_function(const cell* fn, const cell* word, bool with_value, const cell* code,
                       int32_t pc, int32_t end) {
    // The native's cell, then its frame, as any call lays them: what
    // collect-calls and the trace show of the stack must not tell the
    // shortcut from the call.
    stack::push(fn);
    stack::mark_interp_native(word);
    if (with_value) {
        if (!more(code, pc, end)) {
            cell arg = *_context::add_global(symbol::make("value"));
            fire(err::script_no_arg, word, &arg);
        }
        cell quick;
        if (quick_chain(code, pc, end, true, &quick) >= 0) stack::push(&quick);
        else if (eval_expression(code, pc, end, false, true, false) < 0) [[unlikely]]
            return exits::NO_POSITION;
    }
    stack::throw_return(with_value);
    return exits::NO_POSITION;
}

void init() {
    in.position = UNSET_CELL;
    in.chain = nullptr;
    in.body_word = words::global(words::W_BODY);
    in.anon_word = words::global(words::W_ANON);
    in.set_path_word = words::global(words::W_SET_PATH);
    stack::st.body_symbol = word_symbol(in.body_word);
    stack::st.anon_symbol = word_symbol(in.anon_word);
    stack::st.not_found_symbol = word_symbol(words::global(words::W_NOT_FOUND));
    stack::st.self_symbol = words::symbol(words::SYM_SELF);
    collector::set_root_group(collector::ROOT_INTERPRETER_POSITION, mark_position);
    trace::init();
    callbacks::install();
    plan::init();
}

namespace {

// The assignment of a set-word whose value is a quick chain, made without a
// frame: words of stack contexts and of contexts other than objects (whose
// fields may have change handlers) only. The value goes to `v`; answers -1
// for the general way.
int32_t quick_assign_at(const cell* cells, int32_t pc, int32_t limit, cell* v) {
    const cell* w = cells + pc;
    int32_t i = word_index(w);
    if (!word_context(w) || i < 0) return -1;
    const cell* cc = binding::context_cell(word_context(w));
    if (!binding::stack_context_q(cc) && _context::kind_of(word_context(w)) == _context::KIND_OBJECT)
        return -1;
    cell* values = binding::values_of(cc);
    if (!values) return -1;
    int32_t next = quick_chain_at(cells, pc + 1, limit, true, v);
    if (next < 0) return -1;
    values[i] = *v;
    return next;
}

int32_t quick_assign(const cell* code, int32_t pc, int32_t end, cell* v) {
    memory::series_buffer* b = series_buffer_of(code);
    int32_t length = int32_t(cell_count(b));
    return quick_assign_at(b->cells(), pc, end < length ? end : length, v);
}

}  // namespace

int32_t quick_set(const cell* code, int32_t pc, int32_t end, bool sub, cell* start) {
    // The set-word's frame and an operator's, the set-word and two operands.
    if (!stack::room_q(2, stack::top(), 3)) return -1;
    cell v;
    int32_t next = quick_assign(code, pc, end, &v);
    if (next >= 0) deliver_quick(&v, sub, start);
    return next;
}

namespace {

inline bool return_native_q(const cell* value) {
    return type_of(value) == TYPE_NATIVE && native_entry(value) == natives::INDEX_RETURN;
}

// Whether the block's first statement may be one quick_statements takes:
// tested before anything else, so that other blocks pay little for it.
inline bool quick_start_q(const cell* block, int32_t pc, bool function_body) {
    if (pc >= code_length(block)) return false;
    const cell* first = code_at(block, pc);
    uint32_t t = type_of(first);
    if (t == TYPE_WORD) {
        const cell* value = binding::operator_value(first);
        return value && (inert_q(type_of(value)) || (function_body && return_native_q(value)));
    }
    return t == TYPE_SET_WORD || inert_q(t);
}

// The statements from `pc` that quick_chain and quick_assign take whole:
// nothing in them can fail, exit, collect or be traced, so the block's
// frame would never be seen. Answers the position of the first statement
// they cannot take (the tail when they took all), the value of the last
// one taken in `last`. Nothing here can move the code, so its cells are
// read through one address.
[[gnu::noinline]] int32_t quick_statements(const cell* block, int32_t pc, cell* last,
                                           bool function_body) {
    memory::series_buffer* b = series_buffer_of(block);
    const cell* cells = b->cells();
    int32_t tail = int32_t(cell_count(b));
    while (pc < tail) {
        const cell* value = cells + pc;
        uint32_t t = type_of(value);
        if (t == TYPE_SET_WORD) {
            int32_t next = pc + 1 < tail ? quick_assign_at(cells, pc, tail, last) : -1;
            if (next < 0) break;
            pc = next;
            continue;
        }
        if (t == TYPE_WORD) {
            value = binding::operator_value(value);
            if (!value) break;
            if (!inert_q(type_of(value))) {
                // `return` with a quick value ends the body with that value,
                // as the exit to the function's frame would.
                if (!function_body || !return_native_q(value) || pc + 1 >= tail ||
                    quick_chain_at(cells, pc + 1, tail, true, last) < 0)
                    break;
                return tail;
            }
        } else if (!inert_q(t)) {
            break;
        }
        int32_t next = quick_chain_from(cells, pc, tail, true, value, last);
        if (next < 0) break;
        pc = next;
    }
    return pc;
}

}  // namespace

namespace {

// The block loop, or the plan runner when the block has a plan and
// nothing is traced.
[[gnu::always_inline]] inline uint32_t eval_block_from(const cell* block, int32_t pc,
                                                       bool copy_result) {
    if (!trace::tr.tracing) {
        if (plan::plan* p = plan::for_block(block)) return plan::run(p, block, pc, copy_result);
    }
    chain_link link(block);
    const cell* code = &link.e.block;
    stack::mark_interp_block(in.body_word);
    if (trace::on(trace::EV_ENTER)) [[unlikely]] trace::fire(trace::EV_ENTER, code, pc, nullptr, nullptr);
    int32_t tail = code_length(code);  // after the enter event, whose callback may change the code
    if (pc >= tail) {
        *stack::arguments() = UNSET_CELL;
    } else {
        in.position = *code;
        while (pc < tail) {
            set_series_head(&in.position, uint32_t(pc));
            pc = eval_expression(code, pc, tail, false, false, false);
            if (pc < 0) [[unlikely]] return exits::ex.thrown;
            if (pc < tail) stack::reset();
            collector::safe_point();
            int32_t now = code_length(code);
            if (now < tail) tail = now;
        }
    }
    if (trace::on(trace::EV_EXIT)) [[unlikely]]
        trace::fire(trace::EV_EXIT, code, code_length(code), nullptr, stack::arguments());
    if (copy_result) stack::unwind_last();
    else stack::unwind();
    return 0;
}

}  // namespace

uint32_t eval_block(const cell* block, bool copy_result) {
    return eval_block_from(block, series_head(block), copy_result);
}

uint32_t eval_block_at(const cell* block, int32_t pc, bool copy_result) {
    return eval_block_from(block, pc, copy_result);
}

int32_t quick_head(const cell* block, bool copy_result, bool function_body) {
    int32_t pc = series_head(block);
    // The frames the quick statements do without: the block's, a
    // set-word's and an operator's, with their cells.
    if (!trace::tr.tracing && quick_start_q(block, pc, function_body) &&
        stack::room_q(3, stack::top(), 4)) {
        cell last;
        pc = quick_statements(block, pc, &last, function_body);
        if (pc >= code_length(block)) {
            cell* result = stack::push(&last);
            if (copy_result) *stack::arguments() = *result;
            return QUICK_DONE;
        }
    }
    return pc;
}

uint32_t eval_repeated_block(const cell* block, bool copy_result, bool function_body) {
    int32_t pc = quick_head(block, copy_result, function_body);
    if (pc == QUICK_DONE) return 0;
    return eval_block_from(block, pc, copy_result);
}


// The code cannot move or change while the operators run: its cells are
// read through one address.
int32_t quick_operators(const cell* code, int32_t pc, int32_t end, cell* out, const cell* opv) {
    memory::series_buffer* b = series_buffer_of(code);
    return quick_operators_at(b->cells(), pc, std::min(end, int32_t(cell_count(b))), out, opv);
}

int32_t quick_operators_at(const cell* cells, int32_t pc, int32_t limit, cell* out,
                           const cell* opv) {
    // An operator's frame, its two operands from the top.
    if (!stack::room_q(1, stack::top(), 2)) return -1;
    cell acc = *out;
    for (;;) {
        if (pc + 1 >= limit) return -1;
        const cell* right = cells + pc + 1;
        if (type_of(right) == TYPE_WORD) {
            right = binding::operator_value(right);
            if (!right) return -1;
        }
        if (!operate(opv, &acc, right)) return -1;
        pc += 2;
        if (pc >= limit || type_of(cells + pc) != TYPE_WORD) break;
        opv = binding::operator_value(cells + pc);
        if (!opv || type_of(opv) != TYPE_OP) break;
    }
    *out = acc;
    return pc;
}

namespace {

// The values less often met at the head of an expression, out of the
// common path so that it stays small. Answers the position after the
// value (the operators after it are the caller's), or NO_POSITION.
[[gnu::noinline]] int32_t eval_other(const cell* code, int32_t pc, int32_t end, bool sub,
                                     bool functions_as_data, cell* value) {
    cell& v = *value;
    switch (type_of(&v)) {
        case TYPE_PATH:
            pc = eval_path(&v, pc + 1, end, code, false, false, sub, false);
            if (pc < 0) [[unlikely]] return exits::NO_POSITION;
            break;
        case TYPE_GET_PATH:
            pc = eval_path(&v, pc + 1, end, code, false, true, sub, false);
            if (pc < 0) [[unlikely]] return exits::NO_POSITION;
            break;
        case TYPE_SET_PATH: {
            if (!more(code, pc + 1, end)) fire(err::script_need_value, &v);
            collector::root_guard guard(&v);
            stack::mark_interp_native(in.set_path_word);
            pc = eval_expression(code, pc + 1, end, false, true, false);
            if (pc < 0) [[unlikely]] return exits::NO_POSITION;
            if (trace::on(trace::EV_SET)) [[unlikely]]
                trace::fire(trace::EV_SET, code, pc, &v, stack::arg(0));
            // The frame's cell 0, the value stored, is the expression's value.
            if (eval_path(&v, 0, 0, nullptr, true, false, true, false) < 0) [[unlikely]]
                return exits::NO_POSITION;
            if (sub) stack::unwind();
            else stack::unwind_last();
            break;
        }
        case TYPE_GET_WORD:
            deliver(binding::value_cell(&v), sub);
            pc++;
            fire_push(code, pc, sub);
            break;
        case TYPE_LIT_WORD:
            v.header = TYPE_WORD;
            deliver(&v, sub);
            pc++;
            fire_push(code, pc, sub);
            break;
        case TYPE_LIT_PATH:
            v.header = (v.header & ~TYPE_MASK) | TYPE_PATH;
            set_series_extra(&v, 0);
            deliver(&v, sub);
            pc++;
            fire_push(code, pc, sub);
            break;
        case TYPE_OP:
            fire(err::internal_not_done);
        case TYPE_NATIVE: case TYPE_ACTION: case TYPE_FUNCTION: case TYPE_ROUTINE:
            if (!functions_as_data) {
                pc = eval_code(&v, pc + 1, end, code, {.sub = sub});
                if (pc < 0) [[unlikely]] return exits::NO_POSITION;
                break;
            }
            deliver(&v, sub);
            pc++;
            fire_push(code, pc, sub);
            break;
        case TYPE_ISSUE:
            if (system_issue_q(code, &v, pc + 1, end)) fire(err::internal_zef_system);
            deliver(&v, sub);
            pc++;
            fire_push(code, pc, sub);
            break;
        default:
            unreachable_switch();
    }
    return pc;
}

}  // namespace

int32_t eval_expression(const cell* code, int32_t pc, int32_t end, bool no_look_ahead, bool sub,
                        bool functions_as_data) {
    cell* start = stack::top();
    if (trace::on(trace::EV_FETCH)) [[unlikely]] {
        trace::fire(trace::EV_FETCH, code, pc, nullptr, code_at(code, pc));
        // The callback may have cut the code short: nothing is left here.
        if (!more(code, pc, end)) {
            deliver(&UNSET_CELL, sub);
            return pc;
        }
    }
    cell v = *code_at(code, pc);
    switch (type_of(&v)) {
        case TYPE_WORD: {
            const cell* value = binding::value_cell(&v);
            pc++;
            switch (type_of(value)) {
                case TYPE_UNSET:
                    fire(err::script_no_value, &v);
                case TYPE_LIT_WORD:
                    // At statement level the result slot takes it even when
                    // cells lie above it (do of a word holding a lit-word).
                    deliver(value, sub);
                    fire_push(code, pc, sub);
                    break;
                case TYPE_NATIVE:
                    if ((native_entry(value) == natives::INDEX_RETURN ||
                         native_entry(value) == natives::INDEX_EXIT) &&
                        !trace::tr.tracing)
                        return leave_function(value, &v, native_entry(value) == natives::INDEX_RETURN, code,
                                              pc, end);
                    [[fallthrough]];
                case TYPE_ACTION: case TYPE_FUNCTION: case TYPE_ROUTINE: {
                    pc = eval_call(value, &v, code, pc, end, sub);
                    if (pc < 0) [[unlikely]] return exits::NO_POSITION;
                    break;
                }
                case TYPE_OP:
                    fire(err::script_no_op_arg, &v);
                default:
                    if (sub) stack::push(value);
                    else stack::set_last(value);
                    fire_push(code, pc, sub);
                    break;
            }
            break;
        }
        case TYPE_SET_WORD: {
            if (!more(code, pc + 1, end)) {
                // The set-word's frame opens before its value is sought, so
                // that the error is the set-word's.
                stack::mark_interp_native(&v);
                stack::push(&v);
                fire_push(code, pc, true);
                fire(err::script_need_value, &v);
            }
            if (!trace::tr.tracing) {
                int32_t r = quick_set(code, pc, end, sub, start);
                if (r >= 0) return r;
            }
            stack::mark_interp_native(&v);
            stack::push(&v);
            fire_push(code, pc, true);
            pc = eval_expression(code, pc + 1, end, false, true, false);
            if (pc < 0) [[unlikely]] return exits::NO_POSITION;
            if (trace::on(trace::EV_SET)) [[unlikely]]
                trace::fire(trace::EV_SET, code, pc, stack::arg(0), stack::arg(1));
            word::set_from_stack();
            if (sub) stack::unwind();
            else stack::unwind_last();
            break;
        }
        case TYPE_PAREN:
            plan::mark_paren(in.body_word);
            if (eval_block(&v, true)) [[unlikely]] return exits::NO_POSITION;
            if (sub) stack::unwind();
            else stack::unwind_last();
            pc++;
            fire_push(code, pc, sub);
            break;
        case TYPE_PATH: case TYPE_GET_PATH: case TYPE_SET_PATH: case TYPE_GET_WORD:
        case TYPE_LIT_WORD: case TYPE_LIT_PATH: case TYPE_OP: case TYPE_NATIVE: case TYPE_ACTION:
        case TYPE_FUNCTION: case TYPE_ROUTINE: case TYPE_ISSUE:
            pc = eval_other(code, pc, end, sub, functions_as_data, &v);
            if (pc < 0) [[unlikely]] return exits::NO_POSITION;
            break;
        default:
            deliver(&v, sub);
            pc++;
            fire_push(code, pc, sub);
            break;
    }
    if (!no_look_ahead) {
        while (const cell* opv = operator_at(code, pc, end)) {
            pc = apply_infix(opv, code, pc, end, sub, start);
            if (pc < 0) [[unlikely]] return exits::NO_POSITION;
        }
    }
    if (!sub && trace::on(trace::EV_EXPR)) [[unlikely]]
        trace::fire(trace::EV_EXPR, code, pc, nullptr, stack::arguments());
    return pc;
}

int32_t eval_one(const cell* code, int32_t pc, int32_t end, bool sub) {
    stack::mark_interp_native(in.body_word);
    pc = eval_expression(code, pc, end, false, false, false);
    if (pc < 0) [[unlikely]] return exits::NO_POSITION;
    if (sub) stack::unwind();
    else stack::unwind_last();
    return pc;
}

int32_t eval_next(const cell* block) {
    chain_link link(block);
    const cell* code = &link.e.block;
    int32_t pc = series_head(code);
    int32_t tail = code_length(code);
    if (pc >= tail) {
        *stack::arguments() = UNSET_CELL;
        return pc;
    }
    // The expression is being interpreted: errors raised in it are near it.
    in.position = *code;
    return eval_one(code, pc, tail, false);
}

}  // namespace zef::interpreter
