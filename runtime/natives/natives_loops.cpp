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
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/binding.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack_report.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/series/map.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_flow.h"
#include "runtime/eval/plan_run.h"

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
    if (word_context(w) && _context::kind_of(word_context(w)) != _context::KIND_OBJECT) [[likely]] {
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

// ---- remove-each in one pass ----
//
// Removing each chosen entry where it stands moves the rest of the series
// every time, which makes the loop quadratic. Instead the entries kept are
// moved down over the dropped ones as the walk goes, and the gap between
// the kept entries and those not walked yet is closed once: at the end, on
// break, on any other way out of the body, and before anything changes the
// series while the gap is open. Whenever the gap is closed the series is
// as the stepwise removal leaves it, and the steps read the same entries,
// since the copy's index runs ahead of the kept entries by the gap.
//
// While the gap is open the series carries the owned mark, so that a
// change to it asks the owner hook first, and the hook closes the gap (the
// change then applies to the series as the stepwise removal has it). A
// series that has an owner already is walked stepwise, so that its owner
// hears of every removal as it happens. A body that only reads the series
// it walks sees, between the kept entries and the rest, what the gap holds:
// entries dropped, or the old places of entries kept.
struct gap_walk {
    cell series;        // the walked series: its node, kept current by a root guard
    cell* copy;         // the loop's copy, whose index the steps advance
    int32_t write;      // where the next kept entry goes
    int32_t gap;        // dropped units between `write` and the current step's entries
    gap_walk* outer;
};

using owner_check_fn = bool (*)(cell*, series::change, const cell*, int32_t, int32_t);

struct gap_state {
    gap_walk* innermost = nullptr;
    owner_check_fn passed_on = nullptr;  // the owner hook that the watch hands on to
};
gap_state gaps;

inline bool one_pass_type_q(uint32_t t) {
    return series::block_family_q(t) || t == TYPE_STRING || t == TYPE_FILE || t == TYPE_URL ||
           t == TYPE_TAG || t == TYPE_EMAIL || t == TYPE_REF || t == TYPE_BINARY || t == TYPE_VECTOR;
}

// Moves `count` units from index `from` down to `to` (to < from), within
// the units the buffer holds now. Counted in bytes: a step must not pay
// for a division by the unit.
void move_units(memory::series_buffer* b, int32_t to, int32_t from, int32_t count) {
    uint32_t unit = b->unit();
    int64_t left = int64_t(b->used()) - int64_t(from) * unit;
    int64_t bytes = int64_t(count) * unit;
    if (bytes > left) bytes = left;
    if (bytes <= 0) return;
    std::memmove(b->head_ptr() + uint32_t(to) * unit, b->head_ptr() + uint32_t(from) * unit, size_t(bytes));
}

// Closes the gap: the entries after it move down to `write`. A hash!'s
// table is rebuilt from its block, as remove does. With `moving_copy` the
// copy's index moves back with them (the walk is inside a step).
void close_gap(gap_walk& g, bool moving_copy) {
    if (g.gap == 0) return;
    memory::series_buffer* b = series_buffer_of(&g.series);
    b->flags &= ~memory::FLAG_OWNED;
    int32_t length = int32_t(b->length());
    int32_t from = g.write + g.gap < length ? g.write + g.gap : length;
    if (g.write < from) {
        move_units(b, g.write, from, length - from);
        b->tail -= uint32_t(from - g.write) * b->unit();
    }
    if (moving_copy) move_series_head(g.copy, -g.gap);
    g.gap = 0;
    if (type_of(&g.series) == TYPE_HASH && hash_table(&g.series))
        hashtable::resize(hash_table(&g.series), int32_t(series_buffer_of(&g.series)->length()));
}

// Something is about to change the series: the walks over it that have a
// gap open close it first.
void close_gaps_of(const cell* value) {
    for (gap_walk* g = gaps.innermost; g; g = g->outer)
        if (g->gap > 0 && series_node(&g->series) == series_node(value)) close_gap(*g, true);
}

// The owner hook while walks are running.
bool watch_changes(cell* value, series::change word, const cell* new_value, int32_t index, int32_t part) {
    close_gaps_of(value);
    return gaps.passed_on ? gaps.passed_on(value, word, new_value, index, part) : false;
}

// The body has judged the step's entries: dropped ones join the gap, kept
// ones move down to `write`. Near the tail the step holds fewer than n.
void judge_step(gap_walk& g, int32_t n, bool drop) {
    memory::series_buffer* b = series_buffer_of(&g.series);
    int32_t from = g.write + g.gap;
    int64_t unit = b->unit();
    int64_t left = int64_t(b->used()) - from * unit;
    int32_t taken = left <= 0 ? 0 : left < n * unit ? int32_t(left / unit) : n;
    if (drop) {
        if (taken > 0) b->flags |= memory::FLAG_OWNED;
        g.gap += taken;
        return;
    }
    if (g.gap > 0) move_units(b, g.write, from, taken);
    g.write += taken;
}

// The walk keeps its gap walk on a list that the owner hook reads, and
// leaves it however the loop ends.
struct walk_scope {
    gap_walk& g;
    explicit walk_scope(gap_walk& walk) : g(walk) {
        if (series::hooks.owner_check != watch_changes) {
            gaps.passed_on = series::hooks.owner_check;
            series::hooks.owner_check = watch_changes;
        }
        g.outer = gaps.innermost;
        gaps.innermost = &g;
    }
    ~walk_scope() { gaps.innermost = g.outer; }
    walk_scope(const walk_scope&) = delete;
    walk_scope& operator=(const walk_scope&) = delete;
};

// The loop over the scratch cells; answers the exit that left it, or 0.
uint32_t remove_in_one_pass(const cell* body, int32_t n) {
    cell* copy = scratch_series();
    gap_walk g{*copy, copy, series_head(copy), 0, nullptr};
    collector::root_guard guard(&g.series);
    walk_scope scope(g);
    uint32_t exit = 0;
    try {
        while (take_step(n)) {
            uint32_t code = iterate(body);
            if (code == THROW_CONTINUE) {
                exits::clear();
                judge_step(g, n, false);
                continue;
            }
            if (take(code, exit) == step::stop) break;
            judge_step(g, n, truthy(stack::arguments()));
        }
    } catch (...) {
        close_gap(g, false);
        throw;
    }
    close_gap(g, false);
    return exit;
}

// Each chosen entry is removed by the remove action at once.
uint32_t remove_stepwise(const cell* body, int32_t n) {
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
    return exit;
}

}  // namespace

void count_to_integer() { to_count(stack::arguments()); }
void count_to_integer(cell* c) { to_count(c); }

// --- Steps -------------------------------------------------------------------

// An image's index counts pixels, not units of its node's buffer.
int32_t foreach_step() {
    cell* s = scratch_series();
    cell boxed;
    cell value;
    if (type_of(s) == TYPE_BLOCK) [[likely]] {
        // A block's unit is its cell, read through one address.
        memory::series_buffer* b = series_buffer_of(s);
        int32_t head = series_head(s);
        if (head >= int32_t(b->length())) return 0;
        value = b->cells()[head];
    } else if (type_of(s) == TYPE_IMAGE) [[unlikely]] {
        if (image::tail_q(s)) return 0;
        value = *image::pixel_tuple(s, image::position(s), &boxed);
    } else {
        if (series::at_tail_q(s)) return 0;
        value = *series::unit_value(s, series_head(s), &boxed);
    }
    move_series_head(s, 1);
    set_loop_word(scratch_word(), &value);
    return 1;
}

int32_t foreach_step_multi(int32_t n) {
    cell* s = scratch_series();
    if (type_of(s) == TYPE_IMAGE) [[unlikely]] {
        if (n < 1 || image::tail_q(s)) return 0;
        image::foreach_step(scratch_word(), s, n);
        move_series_head(s, n);
        return 1;
    }
    if (n < 1 || series::at_tail_q(s)) return 0;
    cell* words = scratch_word();
    if (type_of(s) == TYPE_MAP) {
        // Removed entries are skipped, moving the index past them.
        if (!map::foreach_step(words, s, n)) return 0;
        move_series_head(s, n);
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
    move_series_head(s, n);
    return 1;
}

void remove_each_step(int32_t n) {
    if (!truthy(stack::arguments())) return;
    cell* s = scratch_series();
    int32_t head = series_head(s) - n;
    set_series_head(s, uint32_t(head < 0 ? 0 : head));
    cell part = cell{TYPE_INTEGER, 0, uint32_t(n), 0};
    cell* left = actions::dispatch_remove(s, n == 1 ? nullptr : &part, nullptr);
    set_series_head(s, uint32_t(series_head(left)));
}

bool forall_step(bool advance) {
    cell* v = word::value_cell(scratch_word());
    if (advance) move_series_head(v, 1);
    return type_of(v) == TYPE_IMAGE ? image::tail_q(v) : series::at_tail_q(v);
}

void forall_restore() { word::set(scratch_word(), scratch_series()); }

// --- Natives -----------------------------------------------------------------

// Break or continue in the condition is an error; the result is always
// unset, also after break/return.
uint32_t while_star(bool check, const int32_t*) {
    check_args(check, {BLOCK_ONLY, BLOCK_ONLY});
    cell* cond = stack::arg(0);
    cell* body = stack::arg(1);
    cell* args = stack::arguments();
    open_loop();
    uint32_t exit = plan::run_loop(plan::LOOP_WHILE, args, body, INT64_MAX);
    if (exit != plan::NO_PLAN) {
        if (exit) return exit;
        close_loop(0);
        unset::box();
        return 0;
    }
    exit = 0;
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
    cell* args = stack::arguments();
    open_loop();
    uint32_t exit = plan::run_loop(plan::LOOP_UNTIL, args, body, INT64_MAX);
    if (exit != plan::NO_PLAN) return close_loop(exit);
    exit = 0;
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
    cell* args = stack::arguments();
    open_loop();
    uint32_t exit = plan::run_loop(plan::LOOP_COUNT, args, body, n);
    if (exit != plan::NO_PLAN) return close_loop(exit);
    exit = 0;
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
    uint32_t exit = plan::run_loop(plan::LOOP_REPEAT, word, body, n);
    if (exit == plan::NO_PLAN) {
        exit = 0;
        // Counted in 64 bits: a count of the largest integer must not wrap.
        for (int64_t i = 1; i <= n; i++) {
            repeat_step(word, int32_t(i));
            if (take(iterate(body), exit) == step::stop) break;
        }
    }
    if (!exit) repeat_end(word);
    return close_loop(exit);
}

void repeat_step(cell* args, int32_t i) {
    set_integer_value(args + 1, i);
    set_loop_word(args, args + 1);
}

void repeat_end(cell* args) { word::set(args, args + 1); }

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
    cell* args = stack::arguments();
    open_loop();
    uint32_t exit = plan::NO_PLAN;
    if (n == 1 && type_of(scratch_word()) == TYPE_WORD)
        exit = plan::run_loop(plan::LOOP_FOREACH, args, body, INT64_MAX);
    if (exit != plan::NO_PLAN) return close_loop(exit);
    exit = 0;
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
    cell* data = scratch_series();
    // A walk of the same series further out sees this loop's removals as
    // changes like any other.
    close_gaps_of(data);
    bool one_pass = one_pass_type_q(type_of(data)) && !(series_buffer_of(data)->flags & memory::FLAG_OWNED);
    uint32_t exit = one_pass ? remove_in_one_pass(body, n) : remove_stepwise(body, n);
    if (exit) return exit;
    close_loop(0);
    stack::set_last(stack::arg(1));
    return 0;
}

}  // namespace zef::natives
