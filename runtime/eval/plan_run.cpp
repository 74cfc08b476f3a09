// The plan runner. Every step does what the expression evaluator, the call
// machinery and the natives it stands for would do at its position, with
// the same frames, cells and results, once it has checked on the live
// cells and values that what it was decoded for is still there; otherwise
// it hands its expression to the expression evaluator. Plans run only
// while nothing is traced (a function that turns tracing on has its body
// run by the call machinery), so no step fires events.
#include "runtime/eval/plan_run.h"

#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/binding.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/function.h"
#include "runtime/datatypes/series/typeset_bits.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/call_internal.h"
#include "runtime/eval/exits.h"
#include "runtime/eval/infix_fast.h"
#include "runtime/eval/interpreter_internal.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_flow.h"

namespace zef::plan {

namespace {

using interpreter::code_length;
using interpreter::more;

// A_LOOP: the body of a loop or repeat, evaluated again at its end until
// the count is done, as the native's iterations would. A_WALK: the block
// of all, any or case, its expressions evaluated one at a time and judged
// as the native judges them.
enum activation_kind : uint8_t { A_BLOCK, A_FUNCTION, A_LOOP, A_WALK };

constexpr zef::node NO_CONTEXT = 0xFFFFFFFFu;

// One block being evaluated; see plan_run.h. The block and the position
// it found are marked by the collector from here, as the evaluation
// chain's are from its links.
struct activation {
    cell block;
    cell saved_position;
    plan* p;
    // Where this activation goes on when the one above it ends.
    const step* resume;
    int32_t pc;
    int32_t end;
    // The innermost function body's context and first cell, while this
    // activation runs in it (NO_CONTEXT else): its words are read there
    // without the context's lookup. Set when the activation opens: with no
    // initialiser here, the runner's 12,000 activations stay untouched
    // zero pages until a depth reaches them, where a constructor would
    // write all 1.7 MB at every start.
    zef::node fn_ctx;
    cell* fn_base;
    uint32_t operators;  // framed operators held when it began
    uint8_t kind;
    bool copy_result;
    // A function body's frame and first cell; a walk's first cell above
    // its block's copy.
    stack::frame* frame;
    cell* base;
    // A walk's native (OP_ALL, OP_ANY or OP_CASE), and whether a value was
    // judged (all) or a case was taken.
    uint8_t walk;
    bool walked;
    // A loop body's native, the native frame's first cell, and its
    // iteration and count.
    loop_kind loop;
    bool quick;  // the quick statements took its whole body
    cell* loop_args;
    int64_t iteration;
    int64_t count;
};

// Every activation opens a frame, so there are never more of them than
// frames, and there is never a framed operator without its frame.
constexpr uint32_t MAX_ACTIVATIONS = stack::CALL_FRAMES + 2;
constexpr uint32_t MAX_OPERATORS = stack::CALL_FRAMES + 2;

struct runner_state {
    // The first is the runner's floor, never run: the activations opened
    // on it run in no function.
    activation acts[MAX_ACTIVATIONS + 1];
    activation* current = nullptr;  // the floor once init has run
    // The function values of the framed operators whose right operand is
    // being evaluated, as the call machinery keeps its guarded copy.
    cell operators[MAX_OPERATORS];
    uint32_t operator_count = 0;
    // A loop's own step between two evaluations of its body is running: an
    // exception it raises is the loop's, not its body's.
    bool stepping = false;
};

runner_state rs;

// Also keeps the handles the runner and the plans compare current when the
// collector renumbers handles: a stale one could name another context or
// block.
void mark_runner() {
    for (activation* x = rs.acts + 1; x <= rs.current; x++) {
        collector::mark_cells(&x->block, &x->block + 1);
        collector::mark_cells(&x->saved_position, &x->saved_position + 1);
        if (x->fn_ctx != NO_CONTEXT) collector::update_forwarded(&x->fn_ctx, &x->fn_ctx + 1);
    }
    collector::mark_cells(rs.operators, rs.operators + rs.operator_count);
    forward_plans();
}

// What the loop reads again after anything that may run code or collect
// (a nested loop uses it too, so it lives here, not in the loop's
// registers): whether the current block is still the one its plan was made
// from, and the running function's context and first cell.
struct runner_cache {
    bool fresh;
    zef::node fn_ctx;
    cell* fn_base;
};

runner_cache rc;

using interpreter::no_refinements;

// Opens an activation for the block, which it keeps. Opened by the loop
// for a paren or a branch, it runs in the function the current activation
// runs in: until it ends, no later call of that function can be running,
// so the function's context still has its values in that call's frame.
inline activation* open(const cell* block, plan* p, uint8_t kind) {
    activation* x = rs.current + 1;
    x->fn_ctx = rs.current->fn_ctx;
    x->fn_base = rs.current->fn_base;
    x->block = *block;
    x->saved_position = interpreter::in.position;
    x->p = p;
    x->kind = kind;
    x->copy_result = true;
    x->operators = rs.operator_count;
    rs.current = x;
    return x;
}

// What the evaluation chain's link and the function body's guard put
// back, in their order.
inline void close(activation* x) {
    interpreter::in.position = x->saved_position;
    rs.operator_count = x->operators;
    rs.current = x - 1;
    if (x->kind == A_FUNCTION) [[unlikely]] {
        stack::clear_returnable(x->frame);
        stack::restore_context(x->frame);
    }
}

// Opens the activation of a loop body, whose first evaluation comes next.
activation* open_loop_body(const cell* body, plan* q, loop_kind code, cell* args, int64_t count) {
    activation* x = open(body, q, A_LOOP);
    x->loop = code;
    x->loop_args = args;
    x->iteration = 1;
    x->count = count;
    x->quick = true;
    return x;
}

[[noreturn, gnu::cold]] void no_argument(const cell* fn, uint32_t i) {
    cell name = interpreter::frame_name();
    fire(err::script_no_arg, &name, interpreter::argument_word(fn, i));
}

[[noreturn, gnu::cold]] void wrong_argument(const cell* fn, uint32_t i, const cell* value) {
    cell type;
    datatype::make_at(&type, type_of(value));
    cell name = interpreter::frame_name();
    fire(err::script_expect_arg, &name, &type, interpreter::argument_word(fn, i));
}

// The entry of a native or action, or the body of a function run by the
// call machinery: 0 or a pending exit.
uint32_t invoke(cell* fn, uint32_t summary) {
    switch (type_of(fn)) {
        case TYPE_NATIVE: {
            natives::entry_fn e = natives::entry(native_entry(fn));
            if (!e) fire(err::internal_not_done);
            return e(false, no_refinements);
        }
        case TYPE_ACTION: {
            actions::stack_entry e = actions::entry(native_entry(fn));
            if (!e) fire(err::internal_not_done);
            e(no_refinements);
            return 0;
        }
        case TYPE_ROUTINE:
            interpreter::call_routine(fn);
            return 0;
        default: {
            interpreter::push_tail(fn, summary);
            cell name = interpreter::frame_name();
            return interpreter::run_function_body(fn, &name);
        }
    }
}

// Whether the native called is the one the step stands for.
inline bool stands_for_q(const cell* fn, uint8_t code) {
    uint32_t index;
    switch (code) {
        case OP_IF: index = natives::INDEX_IF; break;
        case OP_UNLESS: index = natives::INDEX_UNLESS; break;
        case OP_EITHER: index = natives::INDEX_EITHER; break;
        case OP_LOOP: index = natives::INDEX_LOOP; break;
        case OP_REPEAT: index = natives::INDEX_REPEAT; break;
        case OP_ALL: index = natives::INDEX_ALL; break;
        case OP_ANY: index = natives::INDEX_ANY; break;
        default: index = natives::INDEX_CASE; break;
    }
    return type_of(fn) == TYPE_NATIVE && native_entry(fn) == index;
}

// Whether the call machinery would take the operator at pc in its own
// frame with its right operand evaluated there (the right operand is a
// paren, a path or a word holding anything but a number; the operator
// takes two plain arguments). The block's cells up to limit are read
// through one address; `right_value` is the value of a word there.
[[gnu::always_inline]] inline bool framed_q(const cell* opv, const cell* cells, int32_t pc,
                                            int32_t limit, const cell* right_value) {
    if (pc + 1 >= limit) return false;
    bool arith;
    if (interpreter::infix::operator_fast_code(opv, arith) < 0)
        return false;
    constexpr uint32_t SHAPE = interpreter::SUMMARY_SIMPLE | interpreter::SUMMARY_ARGS;
    if ((interpreter::summary_of(opv) & SHAPE) != (interpreter::SUMMARY_SIMPLE | 2))
        return false;
    switch (type_of(cells + pc + 1)) {
        case TYPE_WORD:
            return right_value && type_of(right_value) != TYPE_INTEGER &&
                   type_of(right_value) != TYPE_FLOAT;
        case TYPE_PAREN: case TYPE_PATH:
            return true;
        default:
            return false;
    }
}

// The operation of a framed operator on the frame's two cells done in
// place, when the operands allow: nothing runs.
inline bool framed_in_place(const cell* fn) {
    cell* base = stack::arguments();
    bool arith;
    int op = interpreter::infix::fast_code(type_of(fn), fn, arith);
    cell result;
    if (op < 0 || !interpreter::infix::compute(op, arith, base, base + 1, &result)) return false;
    *base = result;
    return true;
}

// Otherwise by its entry after the argument check. Answers 0 or a pending
// exit.
uint32_t framed_operation(const cell* fn) {
    cell* base = stack::arguments();
    for (uint32_t i = 0; i < 2; i++) {
        if (typeset_has(interpreter::spec_entry(fn, i), type_of(base + i))) continue;
        cell type;
        datatype::make_at(&type, type_of(base + i));
        cell name = interpreter::frame_name();
        fire(err::script_expect_arg, &name, &type, interpreter::argument_word(fn, i));
    }
    if (type_of(fn) == TYPE_NATIVE) return natives::entry(native_entry(fn))(false, no_refinements);
    actions::entry(native_entry(fn))(no_refinements);
    return 0;
}

// The value of a word that may hold an operator: of the running function's
// context read directly, of any other through the context (null when its
// values are not at hand).
#define OPERATOR_VALUE(c)                                                               \
    (word_context(c) == rc.fn_ctx && word_index(c) >= 0 ? rc.fn_base + word_index(c) \
                                                        : binding::operator_value(c))

// Whether a word holding an operator is at pc, the block's cells up to
// limit read through one address.
[[gnu::always_inline]] inline bool operator_follows_q(const cell* cells, int32_t pc, int32_t limit) {
    if (pc >= limit || type_of(cells + pc) != TYPE_WORD) return false;
    const cell* opv = OPERATOR_VALUE(cells + pc);
    return opv && type_of(opv) == TYPE_OP;
}

// A value, or a word holding one, and the operators after it done in
// place, from q (the block's cells up to limit): its value goes to `out`
// and the answer is the position after it, or -1 where the steps must do
// it. Each operator's frame and two cells must fit above `top`, as when
// it is called. Nothing here can run code, fail or collect.
[[gnu::always_inline]] inline int32_t quick_value(const cell* cells, int32_t q, int32_t limit,
                                                  const cell* top, cell* out) {
    if (q >= limit) return -1;
    const cell* v = cells + q;
    if (type_of(v) == TYPE_WORD && !(v = OPERATOR_VALUE(v))) return -1;
    if (!interpreter::inert_q(type_of(v))) return -1;
    *out = *v;
    for (q++; q < limit && type_of(cells + q) == TYPE_WORD; q += 2) {
        const cell* opv = OPERATOR_VALUE(cells + q);
        if (!opv || type_of(opv) != TYPE_OP) break;
        if (q + 1 >= limit || !stack::room_q(1, top, 2)) return -1;
        const cell* right = cells + q + 1;
        if (type_of(right) == TYPE_WORD && !(right = OPERATOR_VALUE(right))) return -1;
        if (!interpreter::operate(opv, out, right)) return -1;
    }
    return q;
}

// An operator of a call's argument on two integers, by the code its step
// carries (see COMPARE_CODES), into the left operand: false for other
// operands, another code, or an overflow, which the operator's own way
// takes.
[[gnu::always_inline]] inline bool int_operation(uint32_t code, cell* left, const cell* right) {
    if (type_of(left) != TYPE_INTEGER || type_of(right) != TYPE_INTEGER) return false;
    int32_t x = cell_ops::get_int(left), y = cell_ops::get_int(right), r;
    switch (code) {
        case fastops::ARITH_ADD:
            if (__builtin_add_overflow(x, y, &r)) return false;
            break;
        case fastops::ARITH_SUB:
            if (__builtin_sub_overflow(x, y, &r)) return false;
            break;
        case fastops::ARITH_MUL:
            if (__builtin_mul_overflow(x, y, &r)) return false;
            break;
        case fastops::ARITH_REM:
            // A zero divisor and the one overflow are the action's errors.
            if (y == 0 || (y == -1 && x == INT32_MIN)) return false;
            r = x % y;
            break;
        case COMPARE_CODES + fastops::CMP_LT: *left = fastops::logic_cell(x < y); return true;
        case COMPARE_CODES + fastops::CMP_GT: *left = fastops::logic_cell(x > y); return true;
        case COMPARE_CODES + fastops::CMP_LE: *left = fastops::logic_cell(x <= y); return true;
        case COMPARE_CODES + fastops::CMP_GE: *left = fastops::logic_cell(x >= y); return true;
        case COMPARE_CODES + fastops::CMP_EQ: case COMPARE_CODES + fastops::CMP_STRICT:
            *left = fastops::logic_cell(x == y);
            return true;
        case COMPARE_CODES + fastops::CMP_NE: *left = fastops::logic_cell(x != y); return true;
        default: return false;
    }
    *left = integer_cell(r);
    return true;
}

// The value cell a set-word sets in place, as setting the word would set
// it: of a function's context or of a context that is not an object's
// (whose fields note their changes), whose values are at hand; else null.
inline cell* value_slot(const cell* w) {
    int32_t i = word_index(w);
    node context = word_context(w);
    if (i < 0 || !context) return nullptr;
    if (context == rc.fn_ctx) return rc.fn_base + i;
    const cell* cc = binding::context_cell(context);
    if (!binding::stack_context_q(cc) && _context::kind_of(context) == _context::KIND_OBJECT)
        return nullptr;
    cell* values = binding::values_of(cc);
    return values ? values + i : nullptr;
}

// A quick block's value pushed at `top` and made the result of the frame
// it is evaluated in.
[[gnu::always_inline]] inline void deliver_block_value(const cell* v, cell* top) {
    *top = *v;
    stack::st.top = top + 1;
    *stack::arguments() = *v;
}

// A block that is one value, or a word holding one, with operators done
// in place, evaluated without its frame, which nothing could see: its
// value pushed and made the result of the frame it is evaluated in. The
// block's frame and an operator's must fit, as when they are laid. With
// `after_return`, a function body that is `return` and such a value, taken
// as the return to the function's own frame would take it; the return's
// frame and cell must fit too. False when its cells are other than that
// now, or it is traced, and the frame must be laid.
[[gnu::always_inline]] inline bool quick_block(const cell* block, bool after_return = false) {
    memory::series_buffer* b = series_buffer_of(block);
    int32_t length = int32_t(interpreter::cell_count(b));
    cell* top = stack::top();
    if (trace::tr.tracing || !stack::room_q(3, top, 4)) return false;
    const cell* cells = b->cells();
    int32_t head = series_head(block);
    if (after_return) {
        if (head >= length || type_of(cells + head) != TYPE_WORD) return false;
        const cell* r = OPERATOR_VALUE(cells + head);
        if (!r || type_of(r) != TYPE_NATIVE || native_entry(r) != natives::INDEX_RETURN)
            return false;
        head++;
    }
    cell v;
    if (quick_value(cells, head, length, top, &v) != length) return false;
    deliver_block_value(&v, top);
    return true;
}

// A block that is a set-word and such a value, the word set in place as
// its step would set it, when the set-word's frame fits too.
[[gnu::noinline]] bool quick_set_block(const cell* block) {
    memory::series_buffer* b = series_buffer_of(block);
    int32_t length = int32_t(interpreter::cell_count(b));
    cell* top = stack::top();
    if (trace::tr.tracing || !stack::room_q(4, top, 6)) return false;
    const cell* cells = b->cells();
    int32_t head = series_head(block);
    if (head >= length || type_of(cells + head) != TYPE_SET_WORD) return false;
    cell* slot = value_slot(cells + head);
    cell v;
    if (!slot || quick_value(cells, head + 1, length, top, &v) != length) return false;
    *slot = v;
    deliver_block_value(&v, top);
    return true;
}

inline cell* left_operand(bool sub) { return sub ? stack::top() - 1 : stack::arguments(); }

// The operators after an expression's value, taken as the expression
// evaluator takes them; NO_POSITION for a pending exit.
int32_t take_operators(const cell* code, int32_t pc, int32_t end, bool sub) {
    const cell* opv = interpreter::operator_at(code, pc, end);
    if (!opv) return pc;
    cell* start = left_operand(sub);
    do {
        pc = interpreter::apply_infix(opv, code, pc, end, sub, start);
        if (pc < 0) [[unlikely]] return exits::NO_POSITION;
    } while ((opv = interpreter::operator_at(code, pc, end)));
    return pc;
}

// The iterations of a loop, repeat or foreach whose body the quick
// statements take whole, in a loop of their own: from an iteration whose
// own step is done, each the body's evaluation, then what the native does
// before the next. Answers where the quick statements stopped in an
// iteration that they did not take whole (its plan goes on there), or
// LOOP_ENDED after the last.
constexpr int32_t LOOP_ENDED = INT32_MIN;
[[gnu::noinline]] int32_t quick_iterations(activation* x) {
    for (;;) {
        int32_t pc = interpreter::quick_head(&x->block, true, false);
        if (pc != interpreter::QUICK_DONE) return pc;
        interpreter::in.position = x->saved_position;
        rs.operator_count = x->operators;
        if (++x->iteration > x->count) return LOOP_ENDED;
        if (x->loop != LOOP_COUNT) {
            rs.stepping = true;
            if (x->loop == LOOP_REPEAT) {
                natives::repeat_step(x->loop_args, int32_t(x->iteration));
            } else if (!natives::foreach_step()) {
                rs.stepping = false;
                return LOOP_ENDED;
            }
            rs.stepping = false;
        }
        stack::keep();
        collector::safe_point();
    }
}

// The type check of a call's argument `i`, just pushed in the call's frame.
inline void check_typed_argument(uint32_t i) {
    const cell* fn = stack::arguments() - 1;
    const cell* v = stack::last_pushed();
    if (!typeset_has(interpreter::spec_entry(fn, i), type_of(v))) [[unlikely]]
        wrong_argument(fn, i, v);
}
inline void check_argument(uint32_t i, uint32_t summary) {
    if (summary & interpreter::SUMMARY_ANY) {
        const cell* v = stack::last_pushed();
        if (type_of(v) == TYPE_UNSET) [[unlikely]] wrong_argument(stack::arguments() - 1, i, v);
    } else {
        check_typed_argument(i);
    }
}

// The loop. It starts the block of the current activation at pc, or, with
// a code in `thrown`, carries that pending exit from the current
// activation outward. Answers when the first activation ends.
//
// Registers: the current activation `a` (its block, plan, end and
// function are read from it), the step at `ip`, the position `pc`; then,
// read again after anything that may run code or collect, the block's
// cells and `limit` (its end or its length, whichever is less), and in
// the runner's cache whether the block is still the one its plan was made
// from and the running function's context and first cell, through which
// the words of its body are read without the context's lookup.
uint32_t loop(activation* const first, int32_t pc, uint32_t thrown) {
    static void* const steps[OP_COUNT] = {
        &&step_inert,    &&step_word,  &&step_one,     &&step_general,    &&step_call,
        &&step_invoke,   &&step_if,    &&step_unless,  &&step_either,     &&step_function,
        &&step_call_end, &&step_set,   &&step_set_end, &&step_paren,      &&step_paren_end,
        &&step_return,   &&step_infix, &&step_framed,  &&step_framed_end, &&step_statement_end,
        &&step_loop,     &&step_loop,  &&step_walk,    &&step_walk,       &&step_walk,
        &&step_path,     &&step_set_path, &&step_set_path_end, &&step_call_path,
        &&step_invoke_refs,
    };
    activation* a = rs.current;
    const step* ip = nullptr;
    const cell* cells = nullptr;
    int32_t limit = 0;
    uint32_t statement;

#define REFRESH()                                                \
    do {                                                         \
        memory::series_buffer* b_ = series_buffer_of(&a->block); \
        cells = b_->cells();                                     \
        int32_t n_ = int32_t(interpreter::cell_count(b_));       \
        limit = n_ < a->end ? n_ : a->end;                       \
        rc.fresh = current_q(a->p, b_);                          \
        rc.fn_ctx = a->fn_ctx;                                   \
        rc.fn_base = a->fn_base;                                 \
    } while (0)
// The value of a word: of the running function's context read directly,
// of any other through the context.
#define WORD_VALUE(c)                                                                   \
    (word_context(c) == rc.fn_ctx && word_index(c) >= 0 ? rc.fn_base + word_index(c) \
                                                        : binding::value_cell(c))
#define DISPATCH() goto* steps[ip->code]
#define NEXT()      \
    do {            \
        ip++;       \
        DISPATCH(); \
    } while (0)
#define JUMP(i)                 \
    do {                        \
        ip = a->p->steps + (i); \
        DISPATCH();             \
    } while (0)
#define SUB (ip->flags & F_SUB)
// The cell the step was decoded for, when the evaluation is at it.
#define HERE() (pc == ip->pc && pc < limit ? cells + pc : nullptr)
// The current activation waits at the next step for the block's.
#define SUSPEND()           \
    do {                    \
        a->resume = ip + 1; \
        a->pc = pc;         \
    } while (0)
#define ENTER(code_, plan_, kind_)     \
    do {                               \
        SUSPEND();                     \
        a = open(code_, plan_, kind_); \
        pc = series_head(&a->block);   \
        goto start_block;              \
    } while (0)
// The duties of the step that completes an expression: the operators
// after it, when a word that holds one follows (read here through the
// block's cells, which the last step that may run code read again).
#define FINISH()                                                                           \
    do {                                                                                   \
        if (ip->flags & F_END) {                                                           \
            if ((ip->flags & F_LOOK_AHEAD) && ((ip->flags & F_WORD_AFTER) || !rc.fresh) && \
                operator_follows_q(cells, pc, limit)) {                                    \
                int32_t q_ = take_operators(&a->block, pc, a->end, SUB);                   \
                if (q_ < 0) [[unlikely]]                                                   \
                    goto pending_thrown;                                                   \
                if (q_ != pc) {                                                            \
                    pc = q_;                                                               \
                    REFRESH();                                                             \
                }                                                                          \
            }                                                                              \
            if (ip->flags & F_ARGUMENT) check_argument(ip->argument, ip->call);            \
            if (ip->flags & F_STATEMENT) goto statement_end;                               \
        }                                                                                  \
    } while (0)

    if (thrown) goto pending;
    if (a->kind == A_LOOP) goto loop_iteration;

start_block:
    stack::mark_interp_block(interpreter::in.body_word);
    a->end = INT32_MAX;
    REFRESH();
    a->end = limit;
    if (pc >= a->end) {
        *stack::arguments() = UNSET_CELL;
        goto exit_block;
    }
    interpreter::in.position = a->block;

    goto first_statement;
next_statement:
    REFRESH();
first_statement:
    set_series_head(&interpreter::in.position, uint32_t(pc));
statement_start:
    statement = pc < a->p->length && !trace::tr.tracing ? a->p->statement[pc] : 0;
    if (statement) {
        ip = a->p->steps + statement - 1;
        DISPATCH();
    }
    pc = interpreter::eval_expression(&a->block, pc, a->end, false, false, false);
    if (pc < 0) [[unlikely]] goto pending_thrown;
    REFRESH();
    goto statement_end;

step_inert: {
    const cell* c = HERE();
    if (!c || !interpreter::inert_q(type_of(c))) goto general;
    interpreter::deliver(c, SUB);
    pc++;
    FINISH();
    NEXT();
}
step_word: {
    const cell* c = HERE();
    if (!c || type_of(c) != TYPE_WORD) goto general;
    const cell* value = WORD_VALUE(c);
    if (!interpreter::plain_value_q(type_of(value))) goto general;
    if (SUB) stack::push(value);
    else stack::set_last(value);
    pc++;
    FINISH();
    NEXT();
}
// One cell, or a word that had no value at hand when the plan was made;
// should that word now hold a function, the call has taken its arguments
// and the operators of its last one, and the expression's own look-ahead
// goes on where it ended.
step_one:
    if (!HERE()) goto general;
    pc = interpreter::eval_expression(&a->block, pc, a->end, true, SUB, false);
one_done:
    if (pc < 0) [[unlikely]] goto pending_thrown;
    REFRESH();
    if (pc != ip->pc + 1 && (ip->flags & F_END) && (ip->flags & F_LOOK_AHEAD)) [[unlikely]]
        goto rest;
    FINISH();
    NEXT();
step_general:
    goto general;
step_call: {
    const cell* c = HERE();
    if (!c || type_of(c) != TYPE_WORD) goto general;
    const cell* value = WORD_VALUE(c);
    uint32_t t = type_of(value);
    if ((t != TYPE_FUNCTION && t != TYPE_NATIVE && t != TYPE_ACTION && t != TYPE_ROUTINE) ||
        interpreter::summary_of(value) != ip->b)
        goto general;
    if (t == TYPE_NATIVE &&
        (native_entry(value) == natives::INDEX_RETURN || native_entry(value) == natives::INDEX_EXIT))
        goto general;
    uint32_t symbol = word_symbol(c);
    node context = word_context(c);
    stack::push(value);
    stack::push_frame(symbol, context,
                      t == TYPE_FUNCTION ? stack::BITS_INTERP_FUNC : stack::BITS_INTERP_NATIVE);
    pc++;
    // Arguments that are values, or words holding them, with operators
    // done in place: pushed here as their steps would push them. Nothing
    // in them can run code or collect, so a guard failing half-way only
    // drops what was pushed and lets the steps do them all.
    // Arguments that are values, or words holding them, with operators
    // done in place: pushed here as their steps would push them. Nothing
    // in them can run code or collect, so a guard failing half-way only
    // drops what was pushed and lets the steps do them all. The block's
    // cells are those the steps were decoded from (its plan is current),
    // so the steps' kinds and positions are trusted; the values their
    // words hold are not.
    if ((ip->flags & F_SIMPLE_ARGS) && rc.fresh) [[likely]] {
        // The arguments' cells and each operator's frame and two cells fit
        // when the call's last argument and one more cell do; otherwise
        // the steps lay them one by one.
        cell* top = stack::top();
        if (!stack::room_q(1, top, ip->count + 1)) [[unlikely]]
            NEXT();
        // The types each argument takes, read once for the call.
        const cell* spec = (ip->b & interpreter::SUMMARY_ANY)
                               ? nullptr : interpreter::spec_entry(stack::arguments() - 1, 0);
        for (const step* s = ip + 1;; s++) {
            const cell* at = cells + s->pc;
            if (s->code == OP_INFIX) {
                const cell* opv = OPERATOR_VALUE(at);
                if (!opv || type_of(opv) != TYPE_OP) break;
                const cell* right = at + 1;
                if (type_of(right) == TYPE_WORD && !(right = OPERATOR_VALUE(right))) break;
                if (!(s->b && op_identity(opv) == s->b &&
                      int_operation(s->spare, top - 1, right)) &&
                    !interpreter::operate(opv, top - 1, right))
                    break;
            } else {
                if (s->code == OP_WORD && !(at = OPERATOR_VALUE(at))) break;
                if (!interpreter::inert_q(type_of(at))) break;
                *top++ = *at;
            }
            if (!(s->flags & F_END)) continue;
            // No operator follows the argument unless a word that now
            // holds one does.
            if ((s->flags & F_WORD_AFTER) &&
                operator_follows_q(cells, s->pc + (s->code == OP_INFIX ? 2 : 1), limit))
                break;
            // (A value taken here is never unset: a call that takes any
            // type checks none.)
            const cell* pushed = top - 1;
            if (spec && !typeset_has(spec + s->argument, type_of(pushed))) [[unlikely]] {
                stack::st.top = top;
                wrong_argument(stack::arguments() - 1, s->argument, pushed);
            }
            if (s->count == LAST_ARGUMENT) {
                stack::st.top = top;
                pc = s->pc + (s->code == OP_INFIX ? 2 : 1);
                ip = s;
                NEXT();
            }
        }
    }
    NEXT();
}
step_invoke:
invoke:
    thrown = invoke(stack::arguments() - 1, ip->b);
    if (thrown) [[unlikely]] goto pending;
    REFRESH();
    NEXT();
step_function: {
    cell* fn = stack::arguments() - 1;
    if (type_of(fn) != TYPE_FUNCTION || trace::tr.tracing ||
        (fn->header & (function::FLAG_TRACE | function::FLAG_NO_TRACE)))
        goto invoke;
    // The call machinery's steps: the locals, the safe point, then the
    // body's frame made the function's.
    interpreter::push_tail(fn, ip->b);
    uint32_t cycles = collector::gc.cycles;
    collector::safe_point();
    const cell* body = interpreter::more_block(fn);
    cell* base = stack::arguments();
    cell* context = binding::context_cell(function_context(fn));
    uint32_t saved_values = context_values(context);
    // The function's words have their values while its body's plan is
    // found or made.
    set_context_values(context, stack::values_ref(base));
    plan* q = type_of(body) == TYPE_BLOCK ? for_block(body) : nullptr;
    if (!q) {
        set_context_values(context, saved_values);
        cell name = interpreter::frame_name();
        thrown = interpreter::run_function_body(fn, &name);
        if (thrown) [[unlikely]] goto pending;
        REFRESH();
        NEXT();
    }
    stack::frame* f = stack::top_frame();
    f->func_ctx = function_context(fn);
    f->saved_values = saved_values;
    f->header |= stack::FLAG_RETURNABLE;
    if (q->single || q->returns) {
        // A body of one value taken in place runs no code: its activation
        // would only be opened and closed again. The record is left as
        // the closing leaves it.
        rc.fn_ctx = f->func_ctx;
        rc.fn_base = base;
        bool done = q->sets ? quick_set_block(body) : quick_block(body, q->returns);
        rc.fn_ctx = a->fn_ctx;
        rc.fn_base = a->fn_base;
        if (done) [[likely]] {
            stack::clear_returnable(f);
            stack::restore_context(f);
            // A collection at the safe point may have moved the block.
            if (collector::gc.cycles != cycles) REFRESH();
            NEXT();
        }
    }
    SUSPEND();
    activation* x = open(body, q, A_FUNCTION);
    x->frame = f;
    x->base = base;
    x->fn_ctx = f->func_ctx;
    x->fn_base = base;
    a = x;
    pc = series_head(&a->block);
    goto start_block;
}
step_if:
step_unless:
step_either: {
    if (!stands_for_q(stack::arguments() - 1, ip->code)) goto invoke;
    const cell* condition = stack::arg(0);
    const cell* chosen;
    if (ip->code == OP_EITHER) {
        if (type_of(condition) == TYPE_UNSET) fire(err::script_no_return);
        chosen = stack::arg(truthy(condition) ? 1 : 2);
    } else {
        if (truthy(condition) != (ip->code == OP_IF)) {
            none::box();
            NEXT();
        }
        chosen = stack::arg(1);
    }
    plan* q = for_block(chosen);
    if (!q) {
        thrown = interpreter::eval_block(chosen, true);
        if (thrown) [[unlikely]] goto pending;
        REFRESH();
        NEXT();
    }
    if (q->single && (q->sets ? quick_set_block(chosen) : quick_block(chosen))) [[likely]] NEXT();
    ENTER(chosen, q, A_BLOCK);
}
// loop and repeat as their natives run them (the arguments were checked),
// their body an activation that starts again at its end.
step_loop: {
    bool repeat = ip->code == OP_REPEAT;
    if (!stands_for_q(stack::arguments() - 1, ip->code) || trace::tr.tracing) goto invoke;
    cell* args = stack::arguments();
    cell* body = args + (repeat ? 2 : 1);
    plan* q = for_block(body);
    if (!q) goto invoke;
    natives::count_to_integer(args + (repeat ? 1 : 0));
    int32_t n = cell_ops::get_int(args + (repeat ? 1 : 0));
    if (n < 1) {
        none::box();
        NEXT();
    }
    if (repeat) args[1] = cell{TYPE_INTEGER, 0, 1, 0};
    stack::mark_loop(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
    SUSPEND();
    a = open_loop_body(body, q, repeat ? LOOP_REPEAT : LOOP_COUNT, args, n);
    goto loop_iteration;
}
// all, any and case as their natives walk their block (its type was
// checked): a copy of the block pushed, then each expression evaluated in a
// frame of its own, its value judged and dropped.
step_walk: {
    if (!stands_for_q(stack::arguments() - 1, ip->code)) goto invoke;
    plan* q = for_block(stack::arg(0));
    if (!q) goto invoke;
    cell* code = stack::push(stack::arg(0));
    uint8_t walk = ip->code;
    SUSPEND();
    a = open(code, q, A_WALK);
    a->walk = walk;
    a->walked = false;
    a->base = stack::top();
    pc = series_head(&a->block);
    goto walk_next;
}
step_call_end:
    // A call that switched tracing on ends as a traced one.
    if (trace::tr.tracing) [[unlikely]] {
        cell name = interpreter::frame_name();
        interpreter::end_call(&a->block, pc, &name, SUB, false);
    } else {
        interpreter::close_call(stack::arguments() - 1, SUB);
    }
    FINISH();
    NEXT();
step_set: {
    const cell* c = HERE();
    if (!c || type_of(c) != TYPE_SET_WORD || pc + 1 >= limit) goto general;
    // A value the steps would take without running code is assigned
    // without the set-word's frame, which would never be seen; it and an
    // operator's frame must fit, as when they are laid.
    if (!(ip->flags & F_FRAMED_VALUE)) {
        cell* start = stack::top();
        cell* slot = value_slot(c);
        cell v;
        int32_t r = slot && stack::room_q(2, start, 3) ? quick_value(cells, pc + 1, limit, start, &v)
                                                       : -1;
        if (r >= 0) {
            *slot = v;
            interpreter::deliver_quick(&v, SUB, start);
            pc = r;
            if (ip->flags & F_ARGUMENT) check_argument(ip->argument, ip->call);
            JUMP(ip->a);
        }
    }
    cell word = *c;
    stack::mark_interp_native(&word);
    stack::push(&word);
    pc++;
    NEXT();
}
step_set_end: {
    // A word of a function's context or of a context that is not an
    // object's is set in place, as the word's setting would.
    const cell* v = stack::arg(1);
    cell* slot = type_of(v) != TYPE_UNSET ? value_slot(stack::arg(0)) : nullptr;
    if (slot) {
        // Nothing ran: the block's cells are as the value's last step read them.
        *slot = *v;
        stack::set_last(v);
    } else {
        word::set_from_stack();
        REFRESH();
    }
}
    if (SUB) stack::unwind();
    else stack::unwind_last();
    FINISH();
    NEXT();
step_paren: {
    const cell* c = HERE();
    if (!c || type_of(c) != TYPE_PAREN) goto general;
    cell paren = *c;
    mark_paren(interpreter::in.body_word);
    plan* q = for_block(&paren);
    if (!q) {
        thrown = interpreter::eval_block(&paren, true);
        if (thrown) [[unlikely]] goto pending;
        REFRESH();
        NEXT();
    }
    ENTER(&paren, q, A_BLOCK);
}
step_paren_end:
    if (SUB) stack::unwind();
    else stack::unwind_last();
    pc = ip->pc + 1;
    FINISH();
    NEXT();
step_return: {
    const cell* c = HERE();
    if (!c || type_of(c) != TYPE_WORD) goto general;
    const cell* value = binding::value_cell(c);
    if (type_of(value) != TYPE_NATIVE || native_entry(value) != natives::INDEX_RETURN) goto general;
    cell word = *c;
    cell fn = *value;
    interpreter::leave_function(&fn, &word, true, &a->block, pc + 1, a->end);
    goto pending_thrown;
}
step_infix: {
    if (pc != ip->pc || pc >= limit || type_of(cells + pc) != TYPE_WORD) goto rest;
    const cell* opv = OPERATOR_VALUE(cells + pc);
    if (!opv || type_of(opv) != TYPE_OP) goto rest;
    cell* start = left_operand(SUB);
    // In place as the evaluator does it, when the right operand is a number
    // or a word holding one; else the operator's call.
    bool arith;
    int op = interpreter::infix::operator_fast_code(opv, arith);
    if (op >= 0 && pc + 1 < limit && stack::room_q(1, start, 2)) {
        const cell* right = cells + pc + 1;
        if (type_of(right) == TYPE_WORD) right = OPERATOR_VALUE(right);
        cell result;
        if (right && interpreter::infix::compute(op, arith, start, right, &result)) {
            interpreter::deliver_quick(&result, SUB, start);
            pc += 2;
            FINISH();
            NEXT();
        }
    }
    pc = interpreter::infix_call(&a->block, pc, a->end, SUB, start);
    if (pc < 0) [[unlikely]] goto pending_thrown;
    REFRESH();
    FINISH();
    NEXT();
}
step_framed: {
    if (pc != ip->pc || pc >= limit || type_of(cells + pc) != TYPE_WORD) goto rest;
    const cell* opv = OPERATOR_VALUE(cells + pc);
    if (!opv || type_of(opv) != TYPE_OP) goto rest;
    cell* start = left_operand(SUB);
    const cell* right = pc + 1 < limit && type_of(cells + pc + 1) == TYPE_WORD
                            ? OPERATOR_VALUE(cells + pc + 1) : nullptr;
    if (!framed_q(opv, cells, pc, limit, right)) {
        pc = interpreter::infix_call(&a->block, pc, a->end, SUB, start);
        if (pc < 0) [[unlikely]] goto pending_thrown;
        REFRESH();
        const step* framed_end = a->p->steps + ip->b - 1;
        if (framed_end->flags & F_END) {
            ip = framed_end;
            FINISH();
            JUMP(ip->a);
        }
        JUMP(ip->b);
    }
    cell* fn = rs.operators + rs.operator_count++;
    *fn = *opv;
    cell_ops::set_type(fn, (fn->header >> 16) & TYPE_MASK);
    cell opword = cells[pc];
    stack::st.top = start;
    stack::mark_interp_native(&opword);
    stack::st.top++;  // the left operand is the frame's first cell
    pc++;
    NEXT();
}
step_framed_end:
    if (framed_in_place(rs.operators + rs.operator_count - 1)) [[likely]] {
        rs.operator_count--;
        goto framed_closed;
    }
    thrown = framed_operation(rs.operators + rs.operator_count - 1);
    if (thrown) [[unlikely]] goto pending;
// The kept copy dropped and the frame closed.
framed_done:
    rs.operator_count--;
    REFRESH();
framed_closed:
    if (SUB) stack::unwind();
    else stack::unwind_last();
    FINISH();
    NEXT();
step_statement_end:
    goto statement_end;
// A path evaluated as the evaluator evaluates it. One that met a function
// has taken its arguments and the operators of its last one: the
// expression's own look-ahead goes on where the call ended.
step_path: {
    const cell* c = HERE();
    if (!c || type_of(c) != TYPE_PATH) goto general;
    cell path = *c;
    pc = interpreter::eval_path(&path, pc + 1, a->end, &a->block, false, false, SUB, false);
    goto one_done;
}
// A native or action called by a path naming refinements: the path, the
// function its head names and the refinements checked against the call's
// record, then the frame laid as for a call by a word.
step_call_path: {
    const cell* c = HERE();
    if (!c || type_of(c) != TYPE_PATH) goto general;
    const uint32_t* record = a->p->records + ip->spare;
    memory::series_buffer* pb = series_buffer_of(c);
    int32_t head = series_head(c);
    uint32_t named = record[2];
    if (int32_t(interpreter::cell_count(pb)) - head != int32_t(named) + 1) goto general;
    const cell* items = pb->cells() + head;
    if (type_of(items) != TYPE_WORD) goto general;
    for (uint32_t k = 1; k <= named; k++)
        if (type_of(items + k) != TYPE_WORD || word_symbol(items + k) != record[2 + k])
            goto general;
    const cell* value = WORD_VALUE(items);
    if (type_of(value) != record[0] || native_entry(value) != record[1] ||
        interpreter::summary_of(value) != ip->b)
        goto general;
    uint32_t symbol = word_symbol(items);
    node context = word_context(items);
    stack::push(value);
    stack::push_frame(symbol, context, stack::BITS_INTERP_NATIVE);
    pc++;
    NEXT();
}
step_invoke_refs: {
    const uint32_t* record = a->p->records + ip->spare;
    int32_t refs[interpreter::MAX_REFINEMENTS_OFF];
    std::memcpy(refs, interpreter::no_refinements, sizeof refs);
    const uint32_t* given = record + 3 + record[2];
    for (uint32_t k = 0; k < record[2]; k++)
        refs[given[2 * k] - 1] = int32_t(given[2 * k + 1]);
    cell* fn = stack::arguments() - 1;
    if (type_of(fn) == TYPE_NATIVE) {
        natives::entry_fn e = natives::entry(native_entry(fn));
        if (!e) fire(err::internal_not_done);
        thrown = e(false, refs);
        if (thrown) [[unlikely]] goto pending;
    } else {
        actions::stack_entry e = actions::entry(native_entry(fn));
        if (!e) fire(err::internal_not_done);
        e(refs);
    }
    REFRESH();
    NEXT();
}
// A set-path: its value evaluated in the frame the evaluator lays for it,
// then set through a copy of the path, which the runner keeps for the
// collector as it keeps a framed operator.
step_set_path: {
    const cell* c = HERE();
    if (!c || type_of(c) != TYPE_SET_PATH || pc + 1 >= limit) goto general;
    rs.operators[rs.operator_count++] = *c;
    stack::mark_interp_native(interpreter::in.set_path_word);
    pc++;
    NEXT();
}
step_set_path_end: {
    cell* path = rs.operators + rs.operator_count - 1;
    if (trace::on(trace::EV_SET)) [[unlikely]]
        trace::fire(trace::EV_SET, &a->block, pc, path, stack::arg(0));
    if (interpreter::eval_path(path, 0, 0, nullptr, true, false, true, false) < 0) [[unlikely]]
        goto pending_thrown;
    goto framed_done;
}

// The expression evaluator takes the step's whole expression.
general:
    if ((ip->flags & F_ARGUMENT) && !more(&a->block, pc, a->end)) [[unlikely]]
        no_argument(stack::arguments() - 1, ip->argument);
    pc = interpreter::eval_expression(&a->block, pc, a->end, !(ip->flags & F_LOOK_AHEAD), SUB,
                                      false);
    if (pc < 0) [[unlikely]] goto pending_thrown;
    REFRESH();
    // The plan in use stays as it is; its block's next evaluation takes the
    // new one.
    if ((ip->flags & F_UNCALLED) && rc.fresh) [[unlikely]]
        if (remake(a->p, &a->block, ip)) rc.fresh = false;
    if (ip->flags & F_ARGUMENT) check_argument(ip->argument, ip->call);
    JUMP(ip->a);

// It takes the rest of the expression's operators.
rest: {
    int32_t q = take_operators(&a->block, pc, a->end, SUB);
    if (q < 0) [[unlikely]] goto pending_thrown;
    pc = q;
    REFRESH();
    if (ip->flags & F_ARGUMENT) check_argument(ip->argument, ip->call);
    JUMP(ip->a);
}

statement_end:
    if (a->kind == A_WALK) goto walk_step;
    if (pc < a->end) stack::reset();
    collector::safe_point();
    // `limit` was read again after the last step that may have run code.
    if (limit < a->end) a->end = limit;
    if (pc < a->end) goto next_statement;

exit_block:
    if (a->copy_result) stack::unwind_last();
    else stack::unwind();
    if (a->kind == A_LOOP) goto loop_next;
    close(a);
    if (a == first) return 0;
    a = a - 1;
resume:
    ip = a->resume;
    pc = a->pc;
    REFRESH();
    DISPATCH();

// The loop's next iteration, once its body ended or continued: what the
// native does between two evaluations of the body, and the evaluation's
// own closing.
loop_next:
    interpreter::in.position = a->saved_position;
    rs.operator_count = a->operators;
    // until's test of its body's value, which a continue skips.
    if (a->loop == LOOP_UNTIL) [[unlikely]] {
        const cell* value = stack::arguments();
        if (type_of(value) == TYPE_UNSET) fire(err::script_no_return);
        if (truthy(value)) goto loop_end;
    }
loop_counted:
    if (++a->iteration > a->count) goto loop_end;
loop_iteration:
    if (a->loop == LOOP_WHILE) {
        // The condition, evaluated as the native evaluates it (a pending
        // exit raised as the exception in it is taken there); a break or
        // continue in it is an error.
        stack::keep();
        collector::safe_point();
        if (uint32_t code = natives::eval_body(a->loop_args)) [[unlikely]] {
            if (code == THROW_BREAK || code == THROW_CONTINUE) {
                exits::clear();
                fire(err::throw_while_cond);
            }
            // The exit has unrolled the stacks past the loop.
            thrown = code;
            goto pending;
        }
        const cell* value = stack::arguments();
        if (type_of(value) == TYPE_UNSET) fire(err::script_no_return);
        if (!truthy(value)) goto loop_end;
    } else if (a->loop != LOOP_COUNT) {
        rs.stepping = true;
        if (a->loop == LOOP_REPEAT) {
            natives::repeat_step(a->loop_args, int32_t(a->iteration));
        } else if (a->loop == LOOP_FOREACH && !natives::foreach_step()) {
            rs.stepping = false;
            goto loop_end;
        }
        rs.stepping = false;
    }
    stack::keep();
    collector::safe_point();
    // The quick statements, as the loop's evaluation of its body does them,
    // while they take the whole body; a body they do not take whole runs
    // its plan from the start (the same frames and values).
    pc = series_head(&a->block);
    if (a->quick) {
        if (a->loop == LOOP_WHILE || a->loop == LOOP_UNTIL) {
            pc = interpreter::quick_head(&a->block, true, false);
            if (pc == interpreter::QUICK_DONE) [[likely]] goto loop_next;
        } else {
            pc = quick_iterations(a);
            if (pc == LOOP_ENDED) goto loop_end;
        }
        a->quick = false;
    }
    // The body's plan is found again, as each evaluation of it would (and
    // made at once if its cells changed); a body without one, or traced, is
    // evaluated by the interpreter.
    if (!trace::tr.tracing) {
        plan* q = for_block(&a->block);
        if (!q) q = for_block(&a->block);
        if (q) [[likely]] {
            a->p = q;
            goto start_block;
        }
    }
    {
        const cell* body = &a->block;
        thrown = natives::taking_exits([body, pc] { return interpreter::eval_block_at(body, pc, true); });
    }
    if (!thrown) goto loop_next;
    goto pending;
// A walk's next expression, in the frame the native's evaluation of one
// expression lays; the block's length is read again before each.
walk_next:
    a->end = INT32_MAX;
    REFRESH();
    a->end = limit;
    if (pc >= a->end) {
        if (a->walk != OP_ALL || !a->walked) none::box();
        goto walk_done;
    }
    // Its statement's end comes to walk_step.
    stack::mark_interp_native(interpreter::in.body_word);
    goto statement_start;
walk_step: {
    stack::unwind();
    cell* v = stack::last_pushed();
    if (a->walk != OP_CASE) {
        a->walked = true;
        bool all = a->walk == OP_ALL;
        if (truthy(v) != all) {
            if (all) none::box();
            else stack::set_last(v);
            goto walk_done;
        }
        if (all) stack::set_last(v);
        stack::st.top = a->base;
        goto walk_next;
    }
    // case: the condition's value chooses whether the value after it is
    // evaluated, a block as do evaluates it; the first taken ends it.
    if (pc >= code_length(&a->block))
        fire(err::script_need_value, words::global(words::W_OF_CASE));
    if (type_of(v) == TYPE_UNSET) fire(err::script_no_return);
    bool yes = truthy(v);
    stack::st.top = a->base;
    if (!yes) {
        pc++;
        goto walk_next;
    }
    cell next = *interpreter::code_at(&a->block, pc);
    if (type_of(&next) == TYPE_BLOCK) {
        thrown = natives::do_block(&next);
        if (thrown) [[unlikely]] goto pending;
    } else {
        pc = interpreter::eval_one(&a->block, pc, code_length(&a->block), false);
        if (pc < 0) [[unlikely]] goto pending_thrown;
    }
    stack::st.top = a->base;
}
walk_done:
    close(a);
    a = a - 1;
    goto resume;

loop_end:
    close(a);
    if (a == first) return 0;
    if (a->loop == LOOP_REPEAT) natives::repeat_end(a->loop_args);
    stack::unwind_last();
    a = a - 1;
    goto resume;

pending_thrown:
    thrown = exits::ex.thrown;
pending:
    for (;;) {
        if (a->kind == A_LOOP && (thrown == THROW_BREAK || thrown == THROW_CONTINUE)) {
            // The stacks are the loop frame's, its result set.
            exits::clear();
            bool broke = thrown == THROW_BREAK;
            thrown = 0;
            if (broke) goto loop_end;
            if (a->loop == LOOP_UNTIL) {
                interpreter::in.position = a->saved_position;
                rs.operator_count = a->operators;
                goto loop_counted;
            }
            goto loop_next;
        }
        if (a->kind == A_FUNCTION && (thrown == THROW_RETURN || thrown == THROW_EXIT)) {
            // The target was this body; a return found through a frame that
            // `do` marked arrives one frame higher and is brought down here.
            if (stack::top_frame() != a->frame) {
                cell r = *stack::arguments();
                stack::st.frame_top = a->frame + 1;
                stack::st.arguments = stack::st.top = a->base;
                *a->base = r;
            }
            exits::clear();
            close(a);
            a = a - 1;
            thrown = 0;
            goto resume;
        }
        close(a);
        if (a == first) return thrown;
        a = a - 1;
    }
#undef REFRESH
#undef DISPATCH
#undef NEXT
#undef JUMP
#undef SUB
#undef FINISH
#undef WORD_VALUE
#undef HERE
#undef SUSPEND
#undef ENTER
#undef OPERATOR_VALUE
}

}  // namespace

namespace {

// Runs the loop from its first activation, which the caller opened.
uint32_t run_from(activation* first, int32_t pc) {
    // Entered from C++, which may be running a later call of any function.
    first->fn_ctx = NO_CONTEXT;
    first->fn_base = nullptr;
    uint32_t thrown = 0;
    for (;;) {
        try {
            return loop(first, pc, thrown);
        } catch (const unwind& u) {
            // A pending exit that a datatype's callback could only raise as
            // the exception is taken by the innermost function body, as
            // the call machinery takes it, or loop body, as the loop's
            // evaluation of it takes it.
            activation* f = rs.current;
            if (rs.stepping) f--;
            rs.stepping = false;
            while (f >= first && (f->kind == A_BLOCK || f->kind == A_WALK)) f--;
            if (!exits::pending_q(u.code) || f < first) {
                while (rs.current >= first) close(rs.current);
                throw;
            }
            while (rs.current > f) close(rs.current);
            exits::ex.thrown = thrown = u.code;
        } catch (...) {
            rs.stepping = false;
            while (rs.current >= first) close(rs.current);
            throw;
        }
    }
}

}  // namespace

uint32_t run(plan* p, const cell* block, int32_t pc, bool copy_result) {
    activation* first = open(block, p, A_BLOCK);
    first->copy_result = copy_result;
    return run_from(first, pc);
}

uint32_t run_loop(loop_kind code, cell* args, const cell* body, int64_t count) {
    if (trace::tr.tracing || count < 2) return NO_PLAN;
    // A body about to be evaluated again and again has its plan made at its
    // first evaluation, not its second; not before it, when the loop's word
    // has no value yet and would be decoded as a word without one. Until
    // then the activation has none.
    return run_from(open_loop_body(body, for_block(body), code, args, count), 0);
}

void paren_overflow() { fire(err::internal_stack_overflow); }

void init() {
    rs.current = rs.acts;
    rs.acts[0].fn_ctx = NO_CONTEXT;
    rs.acts[0].fn_base = nullptr;
    collector::add_root_marker(mark_runner);
}

void mark_running(bool on) {
    for (activation* x = rs.acts + 1; x <= rs.current; x++)
        if (x->p) x->p->active = on;
}

}  // namespace zef::plan
