// Making plans, and the table that holds them.
//
// The decoder reads a block as the expression evaluator would at this
// moment: a word's value decides whether it is called and with how many
// arguments, and whether a word after a value is an operator. Where the
// extent of an expression cannot be told without running code (a path, a
// word without a value, a function not yet called, whose argument summary
// does not exist yet), its step is OP_GENERAL and the positions after it
// are unknown: the steps that follow in the same statement are decoded for
// wherever the evaluation will be, and the statements after it get none.
#include "runtime/eval/plan.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/collector/collector.h"
#include "runtime/core/names/binding.h"
#include "runtime/eval/call_internal.h"
#include "runtime/eval/infix_fast.h"
#include "runtime/eval/interpreter_internal.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/plan_run.h"

namespace zef::plan {

state pl;

namespace {

// The fields every step of one expression shares.
struct expression_info {
    uint8_t flags;     // F_SUB, F_LOOK_AHEAD, F_ARGUMENT
    uint8_t argument;
    uint32_t call;
};

struct decoder {
    const cell* cells;
    int32_t length;
    std::vector<step>& steps;
    uint32_t completing = 0;  // the step that completes the expression decoded last
    // The steps of the expressions being decoded, each expression's own on
    // top of those of the expressions it is part of.
    std::vector<uint32_t>& own;
    std::vector<uint32_t>& records;

    uint32_t here() const { return uint32_t(steps.size()); }

    // A step of the expression; `own` collects the expression's own steps,
    // whose `a` is set once its end is known.
    uint32_t emit(uint8_t code, const expression_info& e, int32_t pc, uint8_t count = 0,
                  uint32_t b = 0) {
        steps.push_back(step{code, e.flags, count, e.argument, pc, 0, b, e.call, 0});
        own.push_back(here() - 1);
        return here() - 1;
    }

    // The value of a word whose context has its values at hand, or null.
    const cell* value_of(const cell* word) const { return binding::operator_value(word); }

    const cell* operator_at(int32_t pc) const {
        if (pc >= length || type_of(cells + pc) != TYPE_WORD) return nullptr;
        const cell* v = value_of(cells + pc);
        return v && type_of(v) == TYPE_OP ? v : nullptr;
    }

    // The steps of the expression at pc (ANY_PC: wherever the evaluation
    // will be); answers the position after it, or ANY_PC.
    int32_t expression(int32_t pc, bool sub, bool look_ahead, int32_t argument = -1,
                       uint32_t call = 0) {
        expression_info e{uint8_t((sub ? F_SUB : 0) | (look_ahead ? F_LOOK_AHEAD : 0) |
                                  (argument >= 0 ? F_ARGUMENT : 0)),
                          uint8_t(argument < 0 ? 0 : argument), call};
        size_t first = own.size();
        int32_t next;
        if (pc == ANY_PC || pc >= length) {
            emit(OP_GENERAL, e, ANY_PC);
            next = ANY_PC;
        } else {
            next = primary(pc, e);
        }
        if (next != ANY_PC && look_ahead) next = operators(next, e);
        uint32_t end = here();
        for (size_t i = first; i < own.size(); i++) steps[own[i]].a = end;
        completing = own.back();
        own.resize(first);
        step& last = steps[completing];
        last.flags |= F_END;
        if (next == ANY_PC || (next < length && type_of(cells + next) == TYPE_WORD))
            last.flags |= F_WORD_AFTER;
        return next;
    }

    int32_t primary(int32_t pc, const expression_info& e) {
        const cell* c = cells + pc;
        uint32_t t = type_of(c);
        if (interpreter::inert_q(t)) {
            emit(OP_INERT, e, pc);
            return pc + 1;
        }
        switch (t) {
            case TYPE_PAREN:
                emit(OP_PAREN, e, pc);
                emit(OP_PAREN_END, e, pc);
                return pc + 1;
            case TYPE_GET_WORD: case TYPE_LIT_WORD:
                emit(OP_ONE, e, pc);
                return pc + 1;
            case TYPE_PATH: {
                // A path that selects from a value is one cell; should it
                // meet a function on the way, the evaluation goes on
                // wherever the call leaves it. A function's call with the
                // refinements the path names is the evaluator's.
                if (selecting_path_q(c)) {
                    emit(OP_PATH, e, pc);
                    return pc + 1;
                }
                const cell* fn = path_function(c);
                if (!fn) break;
                if (refined_call_q(fn, c)) return refined_call(fn, c, pc, e);
                emit(OP_GENERAL, e, pc);
                return measured_call(fn, c, pc + 1);
            }
            case TYPE_SET_PATH: {
                if (pc + 1 >= length) break;
                emit(OP_SET_PATH, e, pc);
                int32_t next = expression(pc + 1, true, true);
                emit(OP_SET_PATH_END, e, pc);
                return next;
            }
            case TYPE_SET_WORD: {
                if (pc + 1 >= length) break;
                uint32_t set = emit(OP_SET, e, pc);
                int32_t next = expression(pc + 1, true, true);
                uint8_t first = steps[set + 1].code;
                if (first == OP_CALL || first == OP_PAREN) steps[set].flags |= F_FRAMED_VALUE;
                emit(OP_SET_END, e, pc);
                return next;
            }
            case TYPE_WORD:
                return word(pc, c, e);
            default:
                break;
        }
        emit(OP_GENERAL, e, pc);
        return ANY_PC;
    }

    // The value of the word at the path's head, when it is at hand.
    const cell* head_value(const cell* path) const {
        memory::series_buffer* b = series_buffer_of(path);
        int32_t head = series_head(path);
        if (head >= int32_t(interpreter::cell_count(b))) return nullptr;
        const cell* first = b->cells() + head;
        return type_of(first) == TYPE_WORD ? value_of(first) : nullptr;
    }

    // Whether the path's head is a word holding a value that is no
    // function, so that the path selects from it.
    bool selecting_path_q(const cell* path) const {
        const cell* v = head_value(path);
        if (!v) return false;
        switch (type_of(v)) {
            case TYPE_UNSET: case TYPE_FUNCTION: case TYPE_NATIVE: case TYPE_ACTION:
            case TYPE_ROUTINE: case TYPE_OP:
                return false;
            default:
                return true;
        }
    }

    // The function at the head of a path, when the evaluator may call it
    // there: not return or exit, which leave the code.
    const cell* path_function(const cell* path) const {
        const cell* v = head_value(path);
        if (!v) return nullptr;
        uint32_t t = type_of(v);
        if (t != TYPE_FUNCTION && t != TYPE_NATIVE && t != TYPE_ACTION && t != TYPE_ROUTINE)
            return nullptr;
        if (t == TYPE_NATIVE && (native_entry(v) == natives::INDEX_RETURN ||
                                 native_entry(v) == natives::INDEX_EXIT))
            return nullptr;
        return v;
    }

    interpreter::refined_call refined;

    // Whether the path calls a native or action with refinements the
    // runner can give it: their arguments all evaluated ones, each named
    // once, their spec entries such that an argument's check can name it.
    bool refined_call_q(const cell* fn, const cell* path) {
        if (type_of(fn) != TYPE_NATIVE && type_of(fn) != TYPE_ACTION) return false;
        if (!(interpreter::summary_of(fn) & interpreter::SUMMARY_LEAD)) return false;
        if (!interpreter::refined_arguments(fn, path, refined)) return false;
        for (uint32_t entry : refined.entries)
            if (entry > 255) return false;
        return true;
    }

    // The call's steps: its record, then its arguments in the order they
    // are taken, each checked against its own entry (a refinement's
    // arguments take only their own types).
    int32_t refined_call(const cell* fn, const cell* path, int32_t pc, const expression_info& e) {
        uint32_t summary = interpreter::summary_of(fn);
        uint32_t record = uint32_t(records.size());
        records.push_back(type_of(fn));
        records.push_back(native_entry(fn));
        records.push_back(uint32_t(refined.given.size()));
        memory::series_buffer* items = series_buffer_of(path);
        for (size_t k = 0; k < refined.given.size(); k++)
            records.push_back(word_symbol(items->cells() + series_head(path) + 1 + k));
        for (const auto& g : refined.given) {
            records.push_back(g.first);
            records.push_back(g.second);
        }
        std::vector<uint32_t> entries = refined.entries;
        uint32_t lead = summary & interpreter::SUMMARY_ARGS;
        uint32_t call = emit(OP_CALL_PATH, e, pc, 0, summary);
        steps[call].spare = record;
        int32_t next = pc + 1;
        for (size_t i = 0; i < entries.size(); i++) {
            uint32_t check = i < lead ? summary : summary & ~interpreter::SUMMARY_ANY;
            next = expression(next, true, true, int32_t(entries[i]), check);
        }
        uint32_t invoke = emit(OP_INVOKE_REFS, e, pc, 0, summary);
        steps[invoke].spare = record;
        emit(OP_CALL_END, e, pc);
        return next;
    }

    // Where a call that the evaluator takes whole ends, its arguments from
    // pc on: each evaluated one an expression, each get- or literal one a
    // cell. They are decoded only to be measured; ANY_PC when that cannot
    // be told.
    int32_t measured_call(const cell* fn, const cell* path, int32_t pc) {
        std::vector<uint8_t> modes;
        if (!interpreter::argument_modes(fn, path, modes)) return ANY_PC;
        size_t mark = steps.size();
        uint32_t completed = completing;
        for (uint8_t mode : modes) {
            if (pc == ANY_PC || pc >= length) {
                pc = ANY_PC;
                break;
            }
            pc = mode == 0 ? expression(pc, true, true) : pc + 1;
        }
        steps.resize(mark);
        completing = completed;
        return pc;
    }

    int32_t word(int32_t pc, const cell* c, const expression_info& e) {
        const cell* v = value_of(c);
        uint32_t t = v ? type_of(v) : TYPE_UNSET;
        if (v && interpreter::plain_value_q(t)) {
            emit(OP_WORD, e, pc);
            return pc + 1;
        }
        // A word whose value is not at hand (a context's own special
        // words, a function's outside its call) most likely holds one.
        if (!v) {
            emit(OP_ONE, e, pc);
            return pc + 1;
        }
        if (t == TYPE_NATIVE && native_entry(v) == natives::INDEX_RETURN) {
            emit(OP_RETURN, e, pc);
            return ANY_PC;
        }
        bool callable = t == TYPE_FUNCTION || t == TYPE_NATIVE || t == TYPE_ACTION ||
                        t == TYPE_ROUTINE;
        uint32_t summary = callable ? interpreter::summary_of(v) : 0;
        if (!(summary & (interpreter::SUMMARY_SIMPLE | interpreter::SUMMARY_LEAD)) ||
            (t == TYPE_NATIVE && native_entry(v) == natives::INDEX_EXIT)) {
            uint32_t general = emit(OP_GENERAL, e, pc);
            if ((t == TYPE_FUNCTION || t == TYPE_ROUTINE) && summary == 0)
                steps[general].flags |= F_UNCALLED;
            // A call whose arguments are not all evaluated ones, known
            // once its spec is cached.
            if (callable && !(t == TYPE_NATIVE && native_entry(v) == natives::INDEX_EXIT))
                return measured_call(v, nullptr, pc + 1);
            return ANY_PC;
        }
        uint32_t count = summary & interpreter::SUMMARY_ARGS;
        uint32_t call = emit(OP_CALL, e, pc, uint8_t(count), summary);
        int32_t next = pc + 1;
        for (uint32_t i = 0; i < count; i++)
            next = expression(next, true, true, int32_t(i), summary);
        // (A call without arguments has its invoking step next.)
        bool simple = next != ANY_PC && count > 0;
        for (uint32_t i = call + 1; i < here() && simple; i++)
            simple = steps[i].code == OP_INERT || steps[i].code == OP_WORD ||
                     steps[i].code == OP_INFIX;
        if (simple) {
            steps[call].flags |= F_SIMPLE_ARGS;
            steps[here() - 1].count = LAST_ARGUMENT;
        }
        uint8_t invoke = OP_INVOKE;
        bool native = t == TYPE_NATIVE;
        if (t == TYPE_FUNCTION) invoke = OP_FUNCTION;
        else if (native && native_entry(v) == natives::INDEX_IF && count == 2) invoke = OP_IF;
        else if (native && native_entry(v) == natives::INDEX_UNLESS && count == 2) invoke = OP_UNLESS;
        else if (native && native_entry(v) == natives::INDEX_EITHER && count == 3) invoke = OP_EITHER;
        else if (native && native_entry(v) == natives::INDEX_LOOP && count == 2) invoke = OP_LOOP;
        else if (native && native_entry(v) == natives::INDEX_REPEAT && count == 3) invoke = OP_REPEAT;
        else if (native && native_entry(v) == natives::INDEX_ALL && count == 1) invoke = OP_ALL;
        else if (native && native_entry(v) == natives::INDEX_ANY && count == 1) invoke = OP_ANY;
        else if (native && native_entry(v) == natives::INDEX_CASE && count == 1) invoke = OP_CASE;
        emit(invoke, e, pc, 0, summary);
        emit(OP_CALL_END, e, pc);
        return next;
    }

    // The operators after a value.
    int32_t operators(int32_t next, const expression_info& e) {
        while (const cell* opv = operator_at(next)) {
            if (next + 1 >= length) break;
            bool arith;
            int code = interpreter::infix::operator_fast_code(opv, arith);
            const cell* right = cells + next + 1;
            uint32_t rt = type_of(right);
            const cell* rv = rt == TYPE_WORD ? value_of(right) : nullptr;
            bool number = rv && (type_of(rv) == TYPE_INTEGER || type_of(rv) == TYPE_FLOAT);
            bool framed = code >= 0 && (rt == TYPE_PAREN || rt == TYPE_PATH || (rv && !number));
            if (!framed) {
                uint32_t infix = emit(OP_INFIX, e, next);
                // What a call's arguments taken at once check the operator
                // against and do inline while it is the same operation.
                if (code >= 0 && opv->data1 < (1u << 24)) {
                    steps[infix].b = op_identity(opv);
                    steps[infix].spare = uint32_t(arith ? code : COMPARE_CODES + code);
                }
                // A right operand the evaluator calls may take any number of cells.
                bool one_cell = interpreter::inert_q(rt) || rt == TYPE_LIT_WORD ||
                                rt == TYPE_GET_WORD || rt == TYPE_LIT_PATH ||
                                (rv && interpreter::plain_value_q(type_of(rv)));
                if (!one_cell) return ANY_PC;
                next += 2;
                continue;
            }
            int32_t at = next;
            uint32_t framed_step = emit(OP_FRAMED, e, at);
            next = expression(next + 1, true, false);
            emit(OP_FRAMED_END, e, at);
            steps[framed_step].b = here();  // where the call machinery's way goes on
            if (next == ANY_PC) break;
        }
        return next;
    }
};

plan* decode(const cell* block, memory::series_buffer* b) {
    // Nothing evaluates while a block is decoded, so one set of working
    // arrays serves every decoding, keeping what it grew to.
    static std::vector<step> steps;
    static std::vector<uint32_t> own;
    static std::vector<uint32_t> statement;
    static std::vector<uint32_t> records;
    steps.clear();
    own.clear();
    records.clear();
    decoder d{b->cells(), int32_t(interpreter::cell_count(b)), steps, 0, own, records, {}};
    statement.assign(size_t(d.length), 0);
    int32_t pc = series_head(block);
    uint32_t statements = 0;
    while (pc >= 0 && pc < d.length) {
        statement[size_t(pc)] = d.here() + 1;
        statements++;
        pc = d.expression(pc, false, true);
        d.steps[d.completing].flags |= F_STATEMENT;
        d.steps.push_back(step{OP_STATEMENT_END, 0, 0, 0, pc, d.here() + 1, 0, 0, 0});
    }
    // One value with operators done in place, or a set-word and such a
    // value.
    bool single = statements == 1 && pc == d.length;
    size_t first = single && d.steps[0].code == OP_SET ? 1 : 0;
    size_t last = d.steps.size() - (first ? 2 : 1);
    for (size_t i = first; i < last && single; i++)
        single = d.steps[i].code == OP_INERT || d.steps[i].code == OP_WORD ||
                 d.steps[i].code == OP_INFIX;
    // One allocation holds the record and its three arrays.
    size_t table_bytes = statement.size() * sizeof(uint32_t);
    size_t step_bytes = d.steps.size() * sizeof(step);
    size_t record_bytes = records.size() * sizeof(uint32_t);
    char* memory =
        static_cast<char*>(std::malloc(sizeof(plan) + step_bytes + table_bytes + record_bytes));
    if (!memory) return nullptr;
    plan* p = reinterpret_cast<plan*>(memory);
    p->block = series_node(block);
    p->head = series_head(block);
    p->length = d.length;
    p->active = false;
    p->remakes = 0;
    p->single = single;
    p->sets = single && first;
    p->returns = !d.steps.empty() && d.steps[0].code == OP_RETURN;
    p->number = 0;
    p->steps = reinterpret_cast<step*>(memory + sizeof(plan));
    p->statement = reinterpret_cast<uint32_t*>(memory + sizeof(plan) + step_bytes);
    if (step_bytes) std::memcpy(p->steps, d.steps.data(), step_bytes);
    if (table_bytes) std::memcpy(p->statement, statement.data(), table_bytes);
    p->records = p->statement + statement.size();
    if (record_bytes) std::memcpy(p->records, records.data(), record_bytes);
    return p;
}

void drop(uint32_t slot) {
    std::free(pl.table[slot]);
    pl.table[slot] = nullptr;
    pl.count--;
}

// A free slot of the table; once it is full, the slot of a plan that the
// runner is not in, which is dropped (its block's buffer still names the
// slot, but the plan found there is not made for that buffer's handle).
// TABLE_SIZE when the runner is in every plan.
uint32_t free_slot() {
    bool full = pl.count == TABLE_SIZE;
    if (full) mark_running(true);
    uint32_t found = TABLE_SIZE;
    for (uint32_t k = 0; k < TABLE_SIZE; k++) {
        uint32_t i = (pl.cursor + k) % TABLE_SIZE;
        plan* p = pl.table[i];
        if (p && (!full || p->active)) continue;
        if (p) drop(i);
        pl.cursor = (i + 1) % TABLE_SIZE;
        found = i;
        break;
    }
    if (full) mark_running(false);
    return found;
}

}  // namespace

// Nothing tells a plan that its block's buffer died: the buffer's node is
// given back, and its node frame may then be released, its part of the
// node table no longer readable, before a later collection renumbers
// handles. So a plan whose handle names no node in use is dropped before
// any handle is followed; the runner is never in one (it keeps its blocks
// alive).
void forward_plans() {
    for (uint32_t i = 0; i < TABLE_SIZE && pl.count; i++) {
        plan* p = pl.table[i];
        if (!p) continue;
        if (!memory::frame_of_node(p->block) || memory::node_free_q(p->block)) {
            drop(i);
            continue;
        }
        collector::update_forwarded(&p->block, &p->block + 1);
    }
}

plan* make_for(const cell* block, memory::series_buffer* b) {
    if (b->reserved == 0) {
        b->reserved = SEEN;
        return nullptr;
    }
    // Evaluated before, or its plan was dropped or made for another buffer
    // that had this handle.
    uint32_t slot = free_slot();
    if (slot == TABLE_SIZE) return nullptr;
    plan* p = decode(block, b);
    if (!p) return nullptr;
    p->number = slot;
    pl.table[slot] = p;
    pl.count++;
    b->reserved = FIRST_NUMBER + slot;
    return p;
}

plan* remake(plan* p, const cell* block, const step* at) {
    memory::series_buffer* b = series_buffer_of(block);
    if (p->remakes >= MAX_REMAKES || !current_q(p, b) || p->head != series_head(block) ||
        at->pc < 0 || at->pc >= int32_t(interpreter::cell_count(b)))
        return nullptr;
    const cell* c = b->cells() + at->pc;
    if (type_of(c) != TYPE_WORD) return nullptr;
    const cell* v = binding::operator_value(c);
    if (!v || (type_of(v) != TYPE_FUNCTION && type_of(v) != TYPE_ROUTINE) ||
        interpreter::summary_of(v) == 0)
        return nullptr;
    uint32_t slot = free_slot();
    if (slot == TABLE_SIZE) return nullptr;
    plan* q = decode(block, b);
    if (!q) return nullptr;
    q->number = slot;
    q->remakes = uint8_t(p->remakes + 1);
    pl.table[slot] = q;
    pl.count++;
    b->reserved = FIRST_NUMBER + slot;
    return q;
}

}  // namespace zef::plan
