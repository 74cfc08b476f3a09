// The PARSE machine: its states, its two stacks, alternatives and
// backtracking, repetition, nesting of runs and the trace events.
//
// The machine jumps from state to state (each a label, numbered as the
// engine's); rule blocks entered and keywords applied are entries of the
// rule stack, never C++ frames, so rule nesting is bounded by the stack
// limit alone. Everything
// the machine keeps across a step that may run code (a paren, a callback, a
// series action, setting a word of an object) is a block and an index in a
// cell the collector sees; `reload` reads the addresses and lengths again
// after each such step.
//
// Every way out of a run (the end, a callback that answers false, an
// error, an exit leaving a paren) goes through the run's scope, which
// empties both stacks down to where the run found them and gives an
// enclosing run its stack heads back.
#include <algorithm>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/names/binding.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/callbacks.h"
#include "runtime/eval/interpreter.h"
#include "runtime/eval/stack.h"
#include "runtime/eval/trace.h"
#include "runtime/parse/parse.h"
#include "runtime/parse/parse_internal.h"

namespace zef::parse_dialect {

using namespace detail;

namespace detail {

state ps;

// The table covers every symbol made up to the last keyword, aliases
// included, so that a keyword needs no look-up of its canonical symbol;
// later symbols are resolved first.
keyword keyword_of(const cell* word) {
    uint32_t s = word_symbol(word);
    if (s >= ps.keyword_limit) {
        s = symbol::resolve(s);
        if (s >= ps.keyword_limit) return KW_NONE_;
    }
    return keyword(ps.keywords[s]);
}

const cell* word_value(const cell* word) {
    const cell* v = binding::operator_value(word);
    return v && type_of(v) != TYPE_UNSET ? v : nullptr;
}

cell named_value(const run& r, int32_t at) {
    cell c = *rule_at(r, at);
    if (word::any_word_type_q(type_of(&c))) {
        set_word_binding(&c, 0, -1);
    }
    return c;
}

cell element_value(const run& r, int32_t index) {
    switch (r.kind) {
        case IN_CELLS:
            return input_cells(r)[index];
        case IN_TEXT:
            return cell{TYPE_CHAR, 0, string::get_char(input_units(r) + uint32_t(index) * r.unit, r.unit), 0};
        default:
            return cell{TYPE_INTEGER, 0, input_units(r)[index], 0};
    }
}

}  // namespace detail

namespace {

// The kind, width and length of the input now on top of the input stack.
void view_input(run& r) {
    uint32_t t = type_of(&r.input);
    r.kind = block::block_type_q(t) ? IN_CELLS : t == TYPE_BINARY ? IN_BYTES : IN_TEXT;
    memory::series_buffer* b = series_buffer_of(&r.input);
    r.units = b->head_ptr();
    r.unit = b->unit();
    r.tail = int32_t(b->used() >> __builtin_ctz(r.unit));
    r.index = clamp_index(r.index, r.tail);
}

// The length of a rule block in cells, without the division by a unit
// that series lengths take in general: rule blocks hold cells.
inline int32_t cells_in(const cell* block) {
    return int32_t(series_buffer_of(block)->used() / sizeof(cell));
}

void set_rule(run& r, const cell* block) {
    *r.rule = *block;
    int32_t len = cells_in(block);
    set_series_head(r.rule, uint32_t(clamp_index(series_head(block), len)));
    r.rule_length = len - series_head(r.rule);
    r.rule_cells = series_buffer_of(r.rule)->cells() + series_head(r.rule);
}

// A stack block that code outside the machine shortened has lost entries
// the run still needs (and the collector no longer keeps what they held):
// the run cannot go on. Cells added past the run's top are dropped.
void check_stack(memory::series_buffer* b, uint32_t top, const cell* stack_cell) {
    uint32_t cells = b->used() / sizeof(cell);
    if (cells < top) fire(err::script_invalid_arg, stack_cell);
    if (cells > top) b->tail = b->offset + top * uint32_t(sizeof(cell));
    // A block evaluated meanwhile may have been planned: forget the plan
    // before the machine writes the cells again.
    b->reserved = 0;
}

// ---- the stacks ----

void view_stack(run& r) {
    memory::series_buffer* b = memory::buffer(r.rule_stack);
    r.stack_cells = b->cells();
    r.stack_room = (b->size - b->offset) / uint32_t(sizeof(cell));
}

// The rule stack's block as long as the run's entries.
inline void sync_stack(const run& r) {
    memory::series_buffer* b = memory::buffer(r.rule_stack);
    b->tail = b->offset + r.rule_top * uint32_t(sizeof(cell));
}

[[gnu::noinline]] void grow_stack(run& r) {
    sync_stack(r);
    memory::series_buffer* b = memory::buffer(r.rule_stack);
    memory::expand_copy(b, int64_t(b->size) * 2);
    view_stack(r);
}

// Room for one more entry; the buffer grows (and moves) when full.
inline cell* push_entry(run& r) {
    if (r.rule_top >= STACK_LIMIT) [[unlikely]] fire(err::script_parse_stack);
    if (r.rule_top + ENTRY_CELLS > r.stack_room) [[unlikely]] grow_stack(r);
    cell* e = r.stack_cells + r.rule_top;
    r.rule_top += ENTRY_CELLS;
    return e;
}

inline void drop_entry(run& r) { r.rule_top -= ENTRY_CELLS; }

void push_input(run& r, const cell* value) {
    if (r.input_top >= STACK_LIMIT) fire(err::script_parse_stack);
    memory::series_buffer* b = memory::buffer(r.input_stack);
    cell* c = reinterpret_cast<cell*>(memory::reserve_tail(b, sizeof(cell)));
    *c = *value;
    r.input_top++;
    r.input = *c;
    r.index = series_head(c);
    view_input(r);
}

void pop_input(run& r) {
    r.input_top--;
    memory::series_buffer* b = memory::buffer(r.input_stack);
    b->tail -= sizeof(cell);
    r.input = b->cells()[r.input_top - 1];
    r.index = series_head(&r.input);
    view_input(r);
}

// Pops the command entry on top (its pop event first) and records its code
// in the command entry that is then on top.
step pop_command(run& r) {
    int32_t code = entry_code(top_entry(r));
    if (!fire_event(r, EV_POP)) return S_STOP;
    drop_entry(r);
    cell* t = top_entry(r);
    if (command_entry_q(t)) record_code(t, code);
    return S_AFTER;
}

// A run's place on the stacks: it starts above whatever an enclosing run
// holds (with a marker cell recording that run's heads) and, however it
// ends, leaves the stacks as it found them.
class run_scope {
public:
    explicit run_scope(run& r) : r_(r) {
        cell* rs = root_slot(ps.rule_slot);
        cell* is = root_slot(ps.input_slot);
        rule_head_ = uint32_t(series_head(rs));
        input_head_ = uint32_t(series_head(is));
        r.rule_stack = series_node(rs);
        r.input_stack = series_node(is);
        memory::series_buffer* rb = memory::buffer(r.rule_stack);
        r.rule_top = rb->used() / uint32_t(sizeof(cell));
        r.input_top = memory::buffer(r.input_stack)->used() / uint32_t(sizeof(cell));
        r.outer = ps.current;
        r.nested = r.outer != nullptr;
        if (r.nested) {
            if (r.rule_top >= STACK_LIMIT) fire(err::script_parse_stack);
            *reinterpret_cast<cell*>(memory::reserve_tail(rb, sizeof(cell))) =
                triple_cell(int32_t(rule_head_), int32_t(input_head_), 0);
            r.rule_top++;
        }
        r.rule_base = r.rule_top;
        r.input_base = r.input_top;
        view_stack(r);
        set_series_head(rs, r.rule_base);
        set_series_head(is, r.input_base);
        ps.current = &r;
    }
    ~run_scope() {
        cell* rs = root_slot(ps.rule_slot);
        cell* is = root_slot(ps.input_slot);
        truncate(series_buffer_of(rs), r_.nested ? r_.rule_base - 1 : r_.rule_base);
        truncate(series_buffer_of(is), r_.input_base);
        set_series_head(rs, rule_head_);
        set_series_head(is, input_head_);
        ps.current = r_.outer;
    }
    run_scope(const run_scope&) = delete;
    run_scope& operator=(const run_scope&) = delete;

private:
    static void truncate(memory::series_buffer* b, uint32_t cells) {
        if (b->used() > cells * sizeof(cell)) b->tail = b->offset + cells * uint32_t(sizeof(cell));
    }
    run& r_;
    uint32_t rule_head_, input_head_;
};

// ---- the keywords this file applies ----

[[noreturn]] void fire_end_of_rule(const run& r, int32_t keyword_pos) {
    cell w = named_value(r, keyword_pos);
    fire(err::script_parse_end, &w);
}

// Commands whose argument is missing raise parse-end; the others then
// match without one.
bool needs_argument(int32_t code) {
    switch (code) {
        case CMD_REPEAT: case CMD_TO: case CMD_THRU: case CMD_NOT: case CMD_REMOVE:
        case CMD_WHILE: case CMD_COLLECT: case CMD_KEEP: case CMD_KEEP_PAREN: case CMD_AHEAD:
            return true;
        default:
            return false;
    }
}

step command_with(run& r, int32_t code, cell argument, int32_t argument_pos) {
    r.command = pending_command{code, 0, argument, argument_pos, named_value(r, r.pos)};
    return S_PUSH_COMMAND;
}

inline step repetition(run& r, int32_t code, int32_t min, int32_t max) {
    return command_with(r, code, triple_cell(min, max, 1), r.pos + 1);
}

// An integer rule: a count, or the first of a range.
step counts(run& r) {
    cell first = r.value;
    int32_t min = cell_ops::get_int(&first);
    if (min < 0) fire(err::script_out_of_range, &first);
    int32_t p = r.pos + 1;
    if (p >= r.rule_length) fire(err::script_parse_rule, &first);
    cell next = *rule_at(r, p);
    if (type_of(&next) == TYPE_WORD) {
        if (const cell* v = word_value(&next)) next = *v;
    }
    int32_t max = min;
    if (type_of(&next) == TYPE_INTEGER) {
        max = cell_ops::get_int(&next);
        if (max < 0) fire(err::script_out_of_range, &next);
        if (max < min) fire(err::script_parse_rule, &first);
        if (++p >= r.rule_length) fire(err::script_parse_rule, &first);
    }
    if (min == 0 && max == 0) {
        // Nothing to repeat: the rule after the count is passed over.
        r.pos = p;
        r.match = true;
        return S_AFTER;
    }
    return command_with(r, CMD_REPEAT, triple_cell(min, max, 1), p);
}

step into_keyword(run& r) {
    if (r.kind != IN_CELLS) {
        cell here = input_at(r, r.index);
        fire(err::script_parse_block, &here);
    }
    int32_t p = r.pos + 1;
    if (p >= r.rule_length) fire_end_of_rule(r, r.pos);
    const cell* a = rule_at(r, p);
    if (type_of(a) == TYPE_WORD) a = word_value(a);
    if (!a || type_of(a) != TYPE_BLOCK) fire_end_of_rule(r, r.pos);
    cell element = at_end_q(r) ? NONE_CELL : input_cells(r)[r.index];
    uint32_t t = type_of(&element);
    if (!block::block_type_q(t) && !string::family_q(t) && t != TYPE_BINARY) {
        r.pos = p;
        r.match = false;
        return S_AFTER;
    }
    // The outer input's place, which it takes back when the element ends.
    set_series_head(&memory::buffer(r.input_stack)->cells()[r.input_top - 1], uint32_t(r.index));
    push_input(r, &element);
    return command_with(r, CMD_INTO, triple_cell(0, 0, 1), p);
}

step case_keyword(run& r) {
    int32_t p = r.pos + 1;
    if (p >= r.rule_length || type_of(rule_at(r, p)) != TYPE_WORD) fire_end_of_rule(r, r.pos);
    const cell* v = word_value(rule_at(r, p));
    int saved = r.mode;
    r.mode = v && !truthy(v) ? MODE_FOLD : MODE_CASE;
    return command_with(r, CMD_CASE, triple_cell(-1, saved, 1), p + 1);
}

// A keyword met as the current rule value (state 11).
step keyword_step(run& r, keyword kw) {
    switch (kw) {
        case KW_BAR:
            // A matched alternative: the block has matched.
            r.pos = r.rule_length - 1;
            return S_NEXT;
        case KW_SKIP: {
            r.match = !at_end_q(r);
            if (!fire_event(r, EV_MATCH)) return S_STOP;
            return r.match ? S_ADVANCE : S_AFTER;
        }
        case KW_ANY: return repetition(r, CMD_REPEAT, 0, -1);
        case KW_SOME: return repetition(r, CMD_REPEAT, 1, -1);
        case KW_OPT: return repetition(r, CMD_REPEAT, 0, 1);
        case KW_WHILE: return repetition(r, CMD_WHILE, 0, -1);
        case KW_TO: return repetition(r, CMD_TO, 0, 0);
        case KW_THRU: return repetition(r, CMD_THRU, 0, 0);
        case KW_NOT: return repetition(r, CMD_NOT, 0, 0);
        case KW_AHEAD: return repetition(r, CMD_AHEAD, 0, 0);
        case KW_COPY: case KW_SET: {
            int32_t p = r.pos + 1;
            if (p + 1 >= r.rule_length || type_of(rule_at(r, p)) != TYPE_WORD) fire_end_of_rule(r, r.pos);
            return command_with(r, kw == KW_COPY ? CMD_COPY : CMD_SET, *rule_at(r, p), p + 1);
        }
        case KW_BREAK: case KW_REJECT:
            r.exit = kw == KW_BREAK ? EXIT_BREAK : EXIT_REJECT;
            r.match = kw == KW_BREAK;
            if (!fire_event(r, EV_MATCH)) return S_STOP;
            return S_AFTER;
        case KW_FAIL:
            r.match = false;
            if (!fire_event(r, EV_MATCH)) return S_STOP;
            return S_APPLY;
        case KW_END: case KW_NONE:
            r.match = kw == KW_NONE || at_end_q(r);
            if (!fire_event(r, EV_MATCH)) return S_STOP;
            return S_AFTER;
        case KW_IF: {
            int32_t p = r.pos + 1;
            if (p >= r.rule_length || type_of(rule_at(r, p)) != TYPE_PAREN) fire_end_of_rule(r, r.pos);
            cell paren = *rule_at(r, p);
            r.pos = p;
            if (!eval_paren(r, &paren)) return S_EXIT;
            r.match = truthy(r.scratch);
            if (!fire_event(r, EV_MATCH)) return S_STOP;
            return S_AFTER;
        }
        case KW_QUOTE: {
            int32_t p = r.pos + 1;
            if (p >= r.rule_length) fire_end_of_rule(r, r.pos);
            r.pos = p;
            r.value = *rule_at(r, p);
            return S_LITERAL;
        }
        case KW_CASE: return case_keyword(r);
        case KW_INTO: return into_keyword(r);
        case KW_REMOVE: return remove_keyword(r);
        case KW_INSERT: return insert_keyword(r);
        case KW_CHANGE: return change_keyword(r);
        case KW_COLLECT: return collect_keyword(r);
        case KW_KEEP: return keep_keyword(r);
        default:
            unreachable_switch();
    }
}

// ---- applying commands (state 3) ----

// Repetition: the run just ended counts when it matched; another run
// starts while the bounds allow it and the run made progress (any run for
// `while`). A run that fails, or that `reject` ends, does not count and
// gives back what it consumed; `break` ends the repetition as a matching
// run.
step apply_repeat(run& r, cell* e) {
    int32_t min = triple_first(e), max = triple_second(e), count = triple_third(e);
    int32_t start = saved_index(e);
    bool success;
    if (r.exit != EXIT_NONE) {
        bool rejected = r.exit == EXIT_REJECT;
        r.exit = EXIT_NONE;
        success = rejected ? count - 1 >= min : count >= min;
        if (rejected) r.index = clamp_index(start, r.tail);
    } else if (r.match) {
        bool room = max == -1 || count < max;
        bool progress = entry_code(e) == CMD_WHILE || r.index != start ||
                        r.tail - start < saved_length(e);
        if (room && progress) {
            save_input(e, r);
            set_triple_third(e, count + 1);
            r.pos = saved_pos(e);
            if (!fire_event(r, EV_ITERATE)) return S_STOP;
            return S_NEXT;
        }
        success = count >= min;
    } else {
        success = count - 1 >= min;
        r.index = clamp_index(start, r.tail);
    }
    r.match = success;
    return pop_command(r);
}

// `to` and `thru` with a rule that is no literal: tried at each position
// in turn up to the end.
step apply_search(run& r, cell* e) {
    bool to = entry_code(e) == CMD_TO;
    int32_t start = saved_index(e);
    if (r.exit != EXIT_NONE) {
        r.match = r.exit == EXIT_BREAK;
        r.exit = EXIT_NONE;
        if (!r.match) r.index = clamp_index(start, r.tail);
    }
    if (r.match) {
        if (to) r.index = clamp_index(start, r.tail);
        return pop_command(r);
    }
    if (start >= end_of(r)) {
        r.index = clamp_index(start, r.tail);
        return pop_command(r);
    }
    r.index = clamp_index(start + 1, r.tail);
    save_input(e, r);
    set_triple_third(e, triple_third(e) + 1);
    r.pos = saved_pos(e);
    if (!fire_event(r, EV_POP) || !fire_event(r, EV_ITERATE)) return S_STOP;
    r.match = true;
    return S_NEXT;
}

// `into`: the element matched when its rule matched all of it, its block
// having run to its tail; the outer input goes on after the element.
void apply_into(run& r) {
    bool whole = r.match && r.index >= r.tail && r.block_at_tail;
    pop_input(r);
    if (whole) r.index = clamp_index(r.index + 1, r.tail);
    r.match = whole;
}

step apply(run& r, cell* e) {
    switch (entry_code(e)) {
        case CMD_REPEAT: case CMD_WHILE:
            return apply_repeat(r, e);
        case CMD_TO: case CMD_THRU:
            return apply_search(r, e);
        case CMD_NOT:
            r.match = !r.match;
            r.index = clamp_index(saved_index(e), r.tail);
            break;
        case CMD_AHEAD:
            r.index = clamp_index(saved_index(e), r.tail);
            break;
        case CMD_INTO:
            apply_into(r);
            break;
        case CMD_CASE:
            r.mode = int(triple_second(e));
            break;
        case CMD_COPY: apply_copy(r, e); break;
        case CMD_SET: apply_set(r, e); break;
        case CMD_REMOVE: apply_remove(r, e); break;
        case CMD_COLLECT: apply_collect(r, e); break;
        case CMD_KEEP: case CMD_KEEP_PAREN: apply_keep(r, e); break;
        case CMD_CHANGE: case CMD_CHANGE_ONLY: {
            step s = apply_change(r, e);
            if (s != S_AFTER) return s;
            break;
        }
        default: {
            cell stack_cell = *root_slot(ps.rule_slot);
            fire(err::script_invalid_arg, &stack_cell);
        }
    }
    return pop_command(r);
}

// An interruption asked for from outside (Ctrl-C at the console) waits for
// a safe point, which rules without parens never reach: the machine takes
// it itself as it enters a rule block or applies a command, so that every
// repetition passes here. The handler runs code; should it come back, the
// addresses are read again.
inline void take_interrupt(run& r) {
    if (!collector::gc.interrupt_requested) [[likely]] return;
    collector::gc.interrupt_requested = 0;
    if (!collector::gc.on_interrupt) return;
    collector::gc.on_interrupt();
    reload(r);
}

// ---- the machine ----

// One label per state. A state that knows where it goes next jumps there;
// a keyword or command applied elsewhere answers the next state, which
// `resume` turns into the jump.
step machine(run& r) {
    bool entering = false;   // state 0 enters r.sub_block
    bool resolving = false;  // state 11 resolves a command's argument
    step s;

#define ZEF_RESUME(next)      \
    do {                      \
        s = (next);           \
        goto resume;          \
    } while (0)

// 0: enter a rule block (the rules themselves at the start).
push_block: {
    take_interrupt(r);
    cell* e = push_entry(r);
    e[0] = NONE_CELL;
    e[1] = triple_cell(r.pos, r.index, r.tail - r.index);
    e[2] = *r.rule;
    if (entering) set_rule(r, &r.sub_block);
    entering = false;
    r.pos = -1;
    r.match = true;
    if (!fire_event(r, EV_PUSH)) return S_STOP;
    goto next_rule;
}

// 1: leave the current rule block; leaving the outermost ends the rules.
pop_block: {
    if (only_outermost_q(r)) {
        if (!fire_event(r, EV_POP)) return S_STOP;
        goto end_of_rules;
    }
    r.block_at_tail = r.pos >= r.rule_length;
    if (!fire_event(r, EV_POP)) return S_STOP;
    cell* e = top_entry(r);
    if (command_entry_q(e) || !block::block_type_q(type_of(e + 2))) {
        cell stack_cell = *root_slot(ps.rule_slot);
        fire(err::script_invalid_arg, &stack_cell);
    }
    int32_t back = saved_pos(e);
    cell parent = e[2];
    set_rule(r, &parent);
    r.pos = back < -1 ? -1 : back > r.rule_length ? r.rule_length : back;
    drop_entry(r);
    goto after_rule;
}

// 2: push a keyword's command entry, then (9) look at its argument.
push_command: {
    cell* e = push_entry(r);
    const pending_command& c = r.command;
    e[0] = c.argument;
    e[1] = triple_cell(c.argument_pos - 1, r.index, r.tail - r.index);
    e[2] = cell{TYPE_PAIR, 0, uint32_t(c.code), uint32_t(c.flag)};
    r.pos = c.argument_pos;
    if (!fire_event(r, EV_PUSH)) return S_STOP;
    if (r.pos >= r.rule_length) {
        if (needs_argument(c.code)) fire(err::script_parse_end, &c.keyword);
        r.match = true;
        goto after_rule;
    }
    r.value = *rule_at(r, r.pos);
}
// 9 with the argument's value: blocks are entered, words resolved; a
// literal after a repetition or `to`/`thru` takes the fast loop.
argument_value: {
    int32_t code = entry_code(top_entry(r));
    switch (type_of(&r.value)) {
        case TYPE_BLOCK:
            r.sub_block = r.value;
            entering = true;
            goto push_block;
        case TYPE_WORD:
            if ((code == CMD_TO || code == CMD_THRU) && keyword_of(&r.value) == KW_END) {
                r.index = end_of(r);
                r.match = true;
                if (!fire_event(r, EV_MATCH)) return S_STOP;
                ZEF_RESUME(pop_command(r));
            }
            resolving = code != CMD_COLLECT && code != CMD_KEEP && code != CMD_KEEP_PAREN;
            goto word_rule;
        case TYPE_INTEGER: case TYPE_PAREN: case TYPE_TYPESET: case TYPE_DATATYPE:
            goto dispatch;
        default:
            break;
    }
    if (code == CMD_REPEAT || code == CMD_WHILE) {
        cell* e = top_entry(r);
        int32_t count = 0;
        r.match = repeat_literal(r, &r.value, triple_first(e), triple_second(e), &count);
        set_triple_third(top_entry(r), count);
    } else if (code == CMD_TO || code == CMD_THRU) {
        r.match = find_literal(r, &r.value, code == CMD_THRU);
    } else {
        goto dispatch;
    }
    if (!fire_event(r, EV_MATCH)) return S_STOP;
    ZEF_RESUME(pop_command(r));
}

// 3: apply the command on top to the outcome of its argument.
apply_command: {
    take_interrupt(r);
    cell* e = top_entry(r);
    if (!command_entry_q(e)) {
        if (r.exit != EXIT_NONE) goto pop_block;
        goto next_rule;
    }
    ZEF_RESUME(apply(r, e));
}

// 4: after a rule value.
after_rule:
    if (command_entry_q(top_entry(r))) goto apply_command;
    if (r.exit != EXIT_NONE) goto pop_block;
    if (r.match) goto next_rule;
    goto backtrack;

// 5: the current rule value, or the value a rule word refers to.
dispatch:
    switch (type_of(&r.value)) {
        case TYPE_WORD:
            goto word_rule;
        case TYPE_BLOCK:
            r.sub_block = r.value;
            entering = true;
            goto push_block;
        case TYPE_DATATYPE: case TYPE_TYPESET: {
            if (r.kind == IN_TEXT) fire(err::script_parse_unsupported);
            int32_t advance = at_end_q(r) ? -1 : match_type(r, &r.value);
            r.match = advance >= 0;
            if (!fire_event(r, EV_MATCH)) return S_STOP;
            if (r.match) r.index = clamp_index(r.index + advance, r.tail);
            goto after_rule;
        }
        case TYPE_SET_WORD: {
            cell here = input_at(r, r.index);
            set_word(r, &r.value, &here);
            goto next_rule;
        }
        case TYPE_GET_WORD: {
            const cell* v = word_value(&r.value);
            if (!v || !same_series_q(r, v)) fire(err::script_parse_invalid_ref, &r.value);
            // Kept inside the input, as after a paren: the series may
            // have been shortened since the word was set.
            r.index = clamp_index(series_head(v), r.tail);
            r.match = true;
            goto after_rule;
        }
        case TYPE_INTEGER:
            ZEF_RESUME(counts(r));
        case TYPE_PAREN: {
            cell paren = r.value;
            if (!eval_paren(r, &paren)) return S_EXIT;
            if (!fire_event(r, EV_PAREN)) return S_STOP;
            if (r.pos >= r.rule_length) r.pos = r.rule_length - 1;
            goto after_rule;
        }
        case TYPE_PATH:
            fire(err::script_parse_rule, &r.value);
        default:
            goto literal;
    }

// 6: the element matched is consumed.
advance:
    r.index++;
    goto after_rule;

// 7: the next rule value, after its fetch event.
next_rule:
    if (r.pos < r.rule_length) r.pos++;
    if (r.pos < r.rule_length && !fire_event(r, EV_FETCH)) return S_STOP;
    if (r.pos >= r.rule_length) {
        if (command_entry_q(top_entry(r))) goto apply_command;
        goto pop_block;
    }
    r.value = *rule_at(r, r.pos);
    goto dispatch;

// 8: a literal at the input's place.
literal:
    r.match = match_literal(r, &r.value);
    if (!fire_event(r, EV_MATCH)) return S_STOP;
    goto after_rule;

// 10: the input back to where the block began, on to the next
// alternative if there is one.
backtrack: {
    r.index = clamp_index(saved_index(top_entry(r)), r.tail);
    int32_t bar = next_alternative(r, r.pos < 0 ? 0 : r.pos);
    if (bar < 0) goto pop_block;
    r.pos = bar;
    r.match = true;
    goto next_rule;
}

// 11: a keyword acts; any other word is a rule word.
word_rule: {
    bool argument = resolving;
    resolving = false;
    keyword kw = keyword_of(&r.value);
    if (kw != KW_NONE_ && kw != KW_ONLY && kw != KW_PICK && kw != KW_AFTER) ZEF_RESUME(keyword_step(r, kw));
    const cell* v = word_value(&r.value);
    // A word referring to a word would be matched as a literal; it is
    // taken for the mistake it nearly always is.
    if (!v || type_of(v) == TYPE_WORD) fire(err::script_parse_rule, &r.value);
    r.value = *v;
    if (argument) goto argument_value;
    goto dispatch;
}

// 12 and 13: the rules ended; so did the input, or the run fails.
end_of_rules: {
    int32_t left = end_of(r) - r.index;
    r.match = r.match && r.pos >= r.rule_length && outermost_input_q(r) && left <= 0;
    r.exit = EXIT_NONE;
    if (!fire_event(r, EV_END)) return S_STOP;
    return S_DONE;
}

resume:
    switch (s) {
        case S_PUSH_COMMAND: goto push_command;
        case S_APPLY: goto apply_command;
        case S_AFTER: goto after_rule;
        case S_ADVANCE: goto advance;
        case S_NEXT: goto next_rule;
        case S_LITERAL: goto literal;
        default: return s;
    }
#undef ZEF_RESUME
}

}  // namespace

namespace detail {

void reload(run& r) {
    cell* rs = root_slot(ps.rule_slot);
    cell* is = root_slot(ps.input_slot);
    r.rule_stack = series_node(rs);
    r.input_stack = series_node(is);
    check_stack(memory::buffer(r.rule_stack), r.rule_top, rs);
    view_stack(r);
    check_stack(memory::buffer(r.input_stack), r.input_top, is);
    r.input = memory::buffer(r.input_stack)->cells()[r.input_top - 1];
    view_input(r);
    int32_t len = cells_in(r.rule);
    if (series_head(r.rule) > len) set_series_head(r.rule, uint32_t(len));
    r.rule_length = len - series_head(r.rule);
    r.rule_cells = series_buffer_of(r.rule)->cells() + series_head(r.rule);
    if (r.pos > r.rule_length) r.pos = r.rule_length;
}

outside::outside(run& r) : r_(r) {
    sync_stack(r);
    set_series_head(root_slot(ps.rule_slot), r.rule_top);
    set_series_head(root_slot(ps.input_slot), r.input_top);
}

outside::~outside() {
    set_series_head(root_slot(ps.rule_slot), r_.rule_base);
    set_series_head(root_slot(ps.input_slot), r_.input_base);
}

bool event(run& r, parse_event ev) {
    static constexpr words::word_slot NAMES[] = {words::W_PUSH,    words::W_POP,   words::W_FETCH,
                                                 words::W_MATCH,   words::W_ITERATE,
                                                 words::W_PAREN};
    cell args[5];
    if (ev == EV_END) {
        args[0] = UNSET_CELL;
        word::make_global(words::symbol(words::SYM_END), &args[0]);
    } else {
        args[0] = *words::global(NAMES[ev]);
    }
    logic::make_at(&args[1], r.match);
    args[2] = *r.rule;
    move_series_head(&args[2], r.pos < 0 ? 0 : r.pos > r.rule_length ? r.rule_length : r.pos);
    args[3] = input_at(r, r.index);
    args[4] = *root_slot(ps.rule_slot);
    set_series_head(&args[4], r.rule_base);
    cell answer = UNSET_CELL;
    collector::root_guard guard(&answer);
    {
        outside o(r);
        callbacks::run(r.callback, words::global(words::W_PARSE_CALLBACK), args, 5, &answer,
                       trace::CAT_PARSE);
    }
    reload(r);
    return truthy(&answer);
}

bool eval_paren(run& r, const cell* paren) {
    uint32_t code;
    {
        outside o(r);
        cell* code_cell = stack::push(paren);
        code = interpreter::eval_repeated_block(code_cell, false, false);
        if (code) {
            // The exit has unrolled the stacks to its target: nothing here
            // may touch them any more.
            r.pending_exit = code;
            return false;
        }
        *r.scratch = stack::top()[-1];
        stack::st.top = code_cell;
    }
    reload(r);
    return true;
}

}  // namespace detail

void init() {
    ps.input_slot = series_buffer_of(&root_cell)->length();
    block::make_in(&root_cell, INPUT_STACK_START);
    ps.rule_slot = series_buffer_of(&root_cell)->length();
    block::make_in(&root_cell, RULE_STACK_START);
    ps.current = nullptr;

    struct named {
        keyword kw;
        uint32_t symbol;
    };
    using words::symbol;
    const named table[] = {
        {KW_ANY, symbol(words::SYM_ANY)},         {KW_BREAK, symbol(words::SYM_BREAK)},
        {KW_COPY, symbol(words::SYM_COPY)},       {KW_END, symbol(words::SYM_END)},
        {KW_FAIL, symbol(words::SYM_FAIL)},       {KW_INTO, symbol(words::SYM_INTO)},
        {KW_OPT, symbol(words::SYM_OPT)},         {KW_NOT, symbol(words::SYM_NOT)},
        {KW_QUOTE, symbol(words::SYM_QUOTE)},     {KW_CASE, symbol(words::SYM_CASE)},
        {KW_REJECT, symbol(words::SYM_REJECT)},   {KW_SET, symbol(words::SYM_SET)},
        {KW_SKIP, symbol(words::SYM_SKIP)},       {KW_SOME, symbol(words::SYM_SOME)},
        {KW_THRU, symbol(words::SYM_THRU)},       {KW_TO, symbol(words::SYM_TO)},
        {KW_NONE, symbol(words::SYM_NONE)},       {KW_BAR, symbol(words::SYM_BAR)},
        {KW_IF, symbol(words::SYM_IF)},           {KW_REMOVE, symbol(words::SYM_REMOVE)},
        {KW_WHILE, symbol(words::SYM_WHILE)},     {KW_INSERT, symbol(words::SYM_INSERT)},
        {KW_ONLY, symbol(words::SYM_ONLY)},       {KW_COLLECT, symbol(words::SYM_COLLECT)},
        {KW_KEEP, symbol(words::SYM_KEEP)},       {KW_PICK, symbol(words::SYM_PICK)},
        {KW_AHEAD, symbol(words::SYM_AHEAD)},     {KW_AFTER, symbol(words::SYM_AFTER)},
        {KW_CHANGE, word_symbol(words::global(words::W_CHANGE))},
    };
    static_assert(sizeof table / sizeof table[0] == KEYWORD_COUNT - 1);
    uint32_t limit = 0;
    for (const named& n : table) limit = std::max(limit, symbol::resolve(n.symbol) + 1);
    ps.keywords = static_cast<uint8_t*>(memory::tracked_alloc(limit));
    std::fill(ps.keywords, ps.keywords + limit, uint8_t(KW_NONE_));
    for (const named& n : table) ps.keywords[symbol::resolve(n.symbol)] = n.kw;
    for (uint32_t id = 1; id < limit; id++) ps.keywords[id] = ps.keywords[symbol::resolve(id)];
    ps.keyword_limit = limit;
    ps.bar_symbol = symbol::resolve(symbol(words::SYM_BAR));
}

uint32_t process(const cell* input, const cell* rules, int mode, int32_t limit,
                 const cell* callback, cell* result) {
    cell* base = stack::top();
    run r{};
    r.rule = stack::push(rules);
    set_rule(r, rules);
    r.scratch = stack::push(&NONE_CELL);
    r.callback = callback;
    r.mode = mode;
    r.limit = limit;
    r.pos = -1;
    r.match = true;
    step end;
    {
        run_scope scope(r);
        push_input(r, input);
        end = machine(r);
    }
    if (end == S_EXIT) return r.pending_exit;
    cell* first = r.scratch + 1;
    if (end == S_DONE && r.collected && first < stack::top() && type_of(first) == TYPE_BLOCK)
        *result = *first;
    else
        logic::make_at(result, r.match);
    stack::st.top = base;
    return 0;
}

}  // namespace zef::parse_dialect
