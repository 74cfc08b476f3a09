// The loop natives: while, until, loop, repeat, forever, foreach, forall
// and remove-each, and the step operations they run on their scratch cells.
//
// Every loop opens a loop frame (kind 8, named <body>) with one cell, its
// result slot, which each body evaluation overwrites; break and continue
// unwind to that frame (making it current, its result set) and report
// their code as a pending exit, which the loop takes and clears. Every
// other exit passes through unchanged: the loop returns the code without
// touching the stacks, which the exit has already unrolled past it.
#include <cmath>

#include "runtime/block.h"
#include "runtime/collector.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/series.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/binding.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_flow.h"
#include "runtime/fire.h"
#include "runtime/datatype.h"
#include "runtime/support.h"
#include "runtime/word.h"

namespace zef::natives {

namespace {

constexpr uint64_t COUNT_TYPES = types_of({TYPE_INTEGER, TYPE_FLOAT});
constexpr uint64_t WORD_OR_BLOCK = types_of({TYPE_WORD, TYPE_BLOCK});
constexpr uint64_t WORD_ONLY = types_of({TYPE_WORD});
constexpr uint64_t FOREACH_SERIES = SERIES | types_of({TYPE_MAP});

enum class step { next, stop };

// What a loop does with the code its body (or condition) reported.
// Answers stop for a break, next for a normal end or a continue (both
// taken and cleared); any other code stays pending in `exit`.
inline step take(uint32_t code, uint32_t& exit) {
    if (code == 0) [[likely]] return step::next;
    if (code == THROW_CONTINUE) {
        exits::clear();
        return step::next;
    }
    if (code == THROW_BREAK) {
        exits::clear();
        return step::stop;
    }
    exit = code;
    return step::stop;
}

// Opens the loop frame with its result slot, unset until a body runs.
inline void open_loop() {
    stack::mark_loop(interpreter::in.body_word);
    stack::push(&UNSET_CELL);
}
// Closes it, its result becoming the native's, unless an exit that is not
// the loop's own left it (the stacks are then the exit's).
inline uint32_t close_loop(uint32_t exit) {
    if (exit) return exit;
    stack::unwind_last();
    return 0;
}

// One iteration: the body's value lands in the loop frame's result slot.
inline uint32_t iterate(const cell* body) {
    stack::keep();
    collector::safe_point();
    return eval_body(body);
}

void to_count(cell* c) {
    if (type_of(c) != TYPE_FLOAT) return;
    double d = std::trunc(cell_ops::get_double(c));
    int32_t n = d >= -2147483648.0 && d <= 2147483647.0 ? int32_t(d) : INT32_MIN;
    *c = cell{TYPE_INTEGER, 0, uint32_t(n), 0};
}

// The scratch cells of foreach, remove-each and forall, counted back from
// the loop frame's base.
inline cell* scratch_word() { return stack::arguments() - 1; }
inline cell* scratch_series() { return stack::arguments() - 2; }
inline cell* scratch_count() { return stack::arguments() - 3; }

// Sets a loop's word to the step's value. A word of the global context or
// of a function's takes it directly, as set would store it; an object's
// field goes through set, which tells the object's change handler.
inline void set_loop_word(cell* w, const cell* v) {
    if (w->data1 && _context::kind_of(w->data1) != _context::KIND_OBJECT) [[likely]] {
        if (const cell* slot = binding::operator_value(w)) [[likely]] {
            *const_cast<cell*>(slot) = *v;
            return;
        }
    }
    word::set(w, v);
}

inline bool text_like_q(uint32_t t) { return !series::block_family_q(t) && t != TYPE_MAP; }

// The words-per-step count of a foreach or remove-each word argument.
int32_t words_per_step(const cell* words, const cell* series) {
    if (type_of(words) == TYPE_BLOCK) {
        int32_t n = block::zs_length(words);
        if (n < 1) fire(err::script_invalid_arg, words);
        if (type_of(series) == TYPE_MAP && n != 2) fire(err::script_invalid_arg, words);
        return n;
    }
    if (type_of(series) == TYPE_MAP) fire(err::script_invalid_arg, words);
    return 1;
}

inline int32_t take_step(int32_t n) { return n == 1 && type_of(scratch_word()) == TYPE_WORD ? foreach_step() : foreach_step_multi(n); }

}  // namespace

void count_to_integer() { to_count(stack::arguments()); }

// --- Steps -------------------------------------------------------------------

int32_t foreach_step() {
    cell* s = scratch_series();
    if (series::at_tail_q(s)) return 0;
    cell boxed;
    cell value = *series::unit_value(s, series_head(s), &boxed);
    s->data1++;
    set_loop_word(scratch_word(), &value);
    return 1;
}

int32_t foreach_step_multi(int32_t n) {
    cell* s = scratch_series();
    if (n < 1 || series::at_tail_q(s)) return 0;
    cell* words = scratch_word();
    if (type_of(s) == TYPE_MAP) {
        // Removed entries are skipped, moving the index past them.
        if (!map::foreach_step(words, s, n)) return 0;
        s->data1 += uint32_t(n);
        return 1;
    }
    if (text_like_q(type_of(s))) {
        // Word i takes `pick series i`; the values are read one by one,
        // since setting a word may run an owner's handler.
        for (int32_t i = 0; i < n; i++) {
            cell word = *block::zs_abs_at(words, uint32_t(series_head(words) + i));
            if (type_of(&word) < TYPE_WORD || type_of(&word) > TYPE_GET_WORD)
                fire(err::script_invalid_arg, &word);
            cell boxed;
            cell value = *actions::dispatch_pick(s, i + 1, &boxed);
            word::set(&word, &value);
        }
    } else {
        set_many(words, s, n, false, false, false);
    }
    s->data1 += uint32_t(n);
    return 1;
}

void remove_each_step(int32_t n) {
    if (!truthy(stack::arguments())) return;
    cell* s = scratch_series();
    int32_t head = series_head(s) - n;
    s->data1 = uint32_t(head < 0 ? 0 : head);
    cell part = cell{TYPE_INTEGER, 0, uint32_t(n), 0};
    cell* left = actions::dispatch_remove(s, n == 1 ? nullptr : &part, nullptr);
    s->data1 = left->data1;
}

bool forall_step(bool advance) {
    cell* v = word::value_cell(scratch_word());
    if (advance) v->data1++;
    return series::at_tail_q(v);
}

void forall_restore() { word::set(scratch_word(), scratch_series()); }

// --- Natives -----------------------------------------------------------------

// Break or continue in the condition is an error; the result is always
// unset, also after break/return.
uint32_t while_star(bool check, const int32_t*) {
    check_args(check, {BLOCK_ONLY, BLOCK_ONLY});
    cell* cond = stack::arg(0);
    cell* body = stack::arg(1);
    open_loop();
    uint32_t exit = 0;
    for (;;) {
        stack::keep();
        collector::safe_point();
        if (uint32_t code = eval_body(cond)) [[unlikely]] {
            if (code == THROW_BREAK || code == THROW_CONTINUE) {
                exits::clear();
                fire(err::throw_while_cond);
            }
            return code;
        }
        if (type_of(stack::arguments()) == TYPE_UNSET) fire(err::script_no_return);
        if (!truthy(stack::arguments())) break;
        if (take(iterate(body), exit) == step::stop) break;
    }
    if (exit) return exit;
    close_loop(0);
    unset::box();
    return 0;
}

uint32_t until_star(bool check, const int32_t*) {
    check_args(check, {BLOCK_ONLY});
    cell* body = stack::arg(0);
    open_loop();
    uint32_t exit = 0;
    for (;;) {
        uint32_t code = iterate(body);
        if (code == THROW_CONTINUE) {
            exits::clear();
            continue;
        }
        if (take(code, exit) == step::stop) break;
        if (type_of(stack::arguments()) == TYPE_UNSET) fire(err::script_no_return);
        if (truthy(stack::arguments())) break;
    }
    return close_loop(exit);
}

uint32_t loop_star(bool check, const int32_t*) {
    check_args(check, {COUNT_TYPES, BLOCK_ONLY});
    count_to_integer();
    int32_t n = cell_ops::get_int(stack::arg(0));
    if (n < 1) {
        none::box();
        return 0;
    }
    cell* body = stack::arg(1);
    open_loop();
    uint32_t exit = 0;
    for (int32_t i = 0; i < n; i++)
        if (take(iterate(body), exit) == step::stop) break;
    return close_loop(exit);
}

// The count cell is the counter. The word is set to it before each
// iteration, in the word's own context, and holds the last counter value
// after the loop whatever the body did to it.
uint32_t repeat_star(bool check, const int32_t*) {
    check_args(check, {WORD_ONLY, COUNT_TYPES, BLOCK_ONLY});
    cell* word = stack::arg(0);
    cell* counter = stack::arg(1);
    cell* body = stack::arg(2);
    to_count(counter);
    int32_t n = cell_ops::get_int(counter);
    if (n < 1) {
        none::box();
        return 0;
    }
    *counter = cell{TYPE_INTEGER, 0, 1, 0};
    open_loop();
    uint32_t exit = 0;
    // Counted in 64 bits: a count of the largest integer must not wrap.
    for (int64_t i = 1; i <= n; i++) {
        counter->data2 = uint32_t(i);
        set_loop_word(word, counter);
        if (take(iterate(body), exit) == step::stop) break;
    }
    if (!exit) word::set(word, counter);
    return close_loop(exit);
}

uint32_t forever_star(bool check, const int32_t*) {
    check_args(check, {BLOCK_ONLY});
    cell* body = stack::arg(0);
    open_loop();
    uint32_t exit = 0;
    while (take(iterate(body), exit) == step::next) {}
    return close_loop(exit);
}

uint32_t foreach_star(bool check, const int32_t*) {
    check_args(check, {WORD_OR_BLOCK, FOREACH_SERIES, BLOCK_ONLY});
    cell* body = stack::arg(2);
    int32_t n = words_per_step(stack::arg(0), stack::arg(1));
    stack::push(stack::arg(1));
    stack::push(stack::arg(0));
    open_loop();
    uint32_t exit = 0;
    while (take_step(n)) {
        if (take(iterate(body), exit) == step::stop) break;
    }
    return close_loop(exit);
}

// The word's value is read afresh at each step: the body may move it
// (forall s [s: next s] skips), but not point it at another series.
uint32_t forall_star(bool check, const int32_t*) {
    check_args(check, {WORD_ONLY, BLOCK_ONLY});
    cell* word = stack::arg(0);
    cell* body = stack::arg(1);
    cell start = *word::get(word);
    stack::pop(1);
    if (!type_in(&start, SERIES)) {
        cell name, type;
        stack::caller_name(&name);
        datatype::make_at(&type, type_of(&start));
        cell argument = error::argument_word(0);
        argument.header = TYPE_WORD;
        fire(err::script_expect_arg, &name, &type, &argument);
    }
    stack::push(&start);
    stack::push(word);
    open_loop();
    uint32_t exit = 0;
    bool broke = false;
    if (!forall_step(false)) {
        for (;;) {
            uint32_t code = iterate(body);
            if (code == THROW_BREAK) {
                exits::clear();
                broke = true;
                break;
            }
            if (take(code, exit) == step::stop) break;
            cell* now = word::value_cell(scratch_word());
            if (!type_in(now, SERIES) || series_node(now) != series_node(scratch_series())) {
                cell bad = *now;
                fire(err::script_bad_loop_series, &bad);
            }
            if (forall_step(true)) break;
        }
    }
    if (!exit && !broke) forall_restore();
    return close_loop(exit);
}

uint32_t remove_each_star(bool check, const int32_t*) {
    check_args(check, {WORD_OR_BLOCK, SERIES, BLOCK_ONLY});
    cell* body = stack::arg(2);
    int32_t n = words_per_step(stack::arg(0), stack::arg(1));
    cell count = cell{TYPE_INTEGER, 0, uint32_t(n), 0};
    stack::push(&count);
    stack::push(stack::arg(1));
    stack::push(stack::arg(0));
    open_loop();
    uint32_t exit = 0;
    while (take_step(n)) {
        uint32_t code = iterate(body);
        if (code == THROW_CONTINUE) {
            exits::clear();
            continue;
        }
        if (take(code, exit) == step::stop) break;
        remove_each_step(n);
    }
    if (exit) return exit;
    close_loop(0);
    stack::set_last(stack::arg(1));
    return 0;
}

}  // namespace zef::natives
