// PARSE's keywords that change the input as it is matched (`insert`,
// `change`, `remove`, also at a position word), and the series actions
// through which every change PARSE makes to a series goes.
//
// The actions run in a native frame of their own, named by the action,
// holding the series and the value as its cells, with the PARSE stacks'
// heads moved past their content: an owner's change handler may run code,
// even another parse. Afterwards the machine reads its input and rule
// block again, since growth moves buffers.
#include <algorithm>

#include "runtime/base/fire.h"
#include "runtime/core/names/binding.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/word.h"
#include "runtime/core/names/words.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/eval/actions.h"
#include "runtime/eval/stack.h"
#include "runtime/parse/parse_internal.h"

namespace zef::parse_dialect::detail {

namespace {

inline cell integer_cell(int32_t n) { return cell{TYPE_INTEGER, 0, uint32_t(n), 0}; }

// Opens the action's frame with the series (and value) as its cells;
// closes it when done. An error leaves the frame for the region that
// takes it, which names the action as where it happened.
class action_frame {
public:
    action_frame(run& r, words::word_slot name) : heads_(r) {
        stack::mark_native(words::global(name));
    }
    ~action_frame() = default;
    cell* push(const cell* value) { return stack::push(value); }
    cell close(const cell* result) {
        cell out = *result;
        stack::drop_frame();
        return out;
    }

private:
    outside heads_;
};

// The value that `insert` and `change` put in, read at a rule position
// into the scratch cell: a paren's result (with its event), a word's value,
// any other value as it stands. A path is no value here.
step read_value(run& r, int32_t p) {
    cell v = *rule_at(r, p);
    switch (type_of(&v)) {
        case TYPE_PATH:
            fire(err::script_parse_rule, &v);
        case TYPE_PAREN:
            if (!eval_paren(r, &v)) return S_EXIT;
            if (!fire_event(r, EV_PAREN)) return S_STOP;
            return S_AFTER;
        case TYPE_WORD: {
            const cell* value = word_value(&v);
            if (!value) fire(err::script_no_value, &v);
            *r.scratch = *value;
            return S_AFTER;
        }
        default:
            *r.scratch = v;
            return S_AFTER;
    }
}

// A word! or get-word! at the rule position naming a place in the input
// itself: its index, or -1 when it names nothing of the input.
int32_t position_word(const run& r, int32_t p) {
    const cell* w = rule_at(r, p);
    if (type_of(w) != TYPE_WORD && type_of(w) != TYPE_GET_WORD) return -1;
    const cell* v = word_value(w);
    if (!v || !same_series_q(r, v)) return -1;
    return clamp_index(series_head(v), r.tail);
}

[[noreturn]] void fire_at(err id, const run& r, int32_t p) {
    cell w = *rule_at(r, p);
    fire(id, &w);
}

// What follows `insert` and `change`: whether `only` asks for /only, where
// the next value stands, and the input position it names when it is a
// position word (else -1). Nothing after the keyword is parse-end.
struct edit_head {
    bool only;
    int32_t p;
    int32_t place;
};

edit_head edit_head_of(const run& r) {
    int32_t p = r.pos + 1;
    bool only = false;
    if (p < r.rule_length && type_of(rule_at(r, p)) == TYPE_WORD && keyword_of(rule_at(r, p)) == KW_ONLY) {
        only = true;
        p++;
    }
    if (p >= r.rule_length) fire_at(err::script_parse_end, r, r.pos);
    return {only, p, position_word(r, p)};
}

}  // namespace

cell series_copy(run& r, const cell* series, int32_t count) {
    cell out;
    if (r.kind != IN_CELLS) {
        // Units of text or bytes: copied at once, with no frame and no
        // reload, since nothing runs and nothing else moves.
        series::copy_units(series, &out, series_head(series), uint32_t(count));
        return out;
    }
    {
        action_frame f(r, words::W_OF_COPY);
        cell* s = f.push(series);
        cell n = integer_cell(count);
        cell* part = f.push(&n);
        cell* result = f.push(&UNSET_CELL);
        out = f.close(actions::dispatch_copy(s, result, part, false, nullptr));
    }
    reload(r);
    return out;
}

cell series_insert(run& r, const cell* series, const cell* value, bool only, bool append) {
    cell out;
    {
        action_frame f(r, append ? words::W_APPEND : words::W_OF_INSERT);
        cell* s = f.push(series);
        cell* v = f.push(value);
        out = f.close(actions::dispatch_insert(s, v, -1, only, 1, append));
    }
    reload(r);
    return out;
}

cell series_change(run& r, const cell* series, const cell* value, int32_t part, bool only) {
    cell out;
    {
        action_frame f(r, words::W_CHANGE);
        cell* s = f.push(series);
        cell* v = f.push(value);
        out = f.close(actions::dispatch_change(s, v, part, only, 1));
    }
    reload(r);
    return out;
}

void series_remove(run& r, const cell* series, const cell* part) {
    {
        action_frame f(r, words::W_OF_REMOVE);
        cell* s = f.push(series);
        cell* p = f.push(part);
        f.close(actions::dispatch_remove(s, p, nullptr));
    }
    reload(r);
}

// A word of a context that is no object's takes the value at once, as set
// stores it; an object's field goes through set, whose change handler may
// run code.
void set_word(run& r, const cell* word, const cell* value) {
    cell w = *word;
    cell v = *value;
    if (word_context(&w) && _context::kind_of(word_context(&w)) != _context::KIND_OBJECT) {
        if (const cell* slot = binding::operator_value(&w)) {
            *const_cast<cell*>(slot) = v;
            return;
        }
    }
    {
        outside o(r);
        word::set(&w, &v);
    }
    reload(r);
}

// insert [only] [position] value: at once, no command; the input keeps
// its place, moved on by what went in before it.
step insert_keyword(run& r) {
    edit_head h = edit_head_of(r);
    if (h.place >= 0 && ++h.p >= r.rule_length) fire_at(err::script_parse_rule, r, r.pos);
    step s = read_value(r, h.p);
    if (s != S_AFTER) return s;
    int32_t place = h.place < 0 ? r.index : std::min(h.place, r.tail);
    int32_t index = r.index, before = r.tail;
    cell series = input_at(r, place);
    series_insert(r, &series, r.scratch, h.only, false);
    if (place <= index) index += r.tail - before;
    r.index = clamp_index(index, r.tail);
    r.pos = std::min(h.p, r.rule_length);
    return S_NEXT;
}

// change [only] position value: the range between the position and the
// input's place, at once. change [only] rule value: a command.
step change_keyword(run& r) {
    edit_head h = edit_head_of(r);
    if (h.place < 0) {
        int32_t code = h.only ? CMD_CHANGE_ONLY : CMD_CHANGE;
        r.command = pending_command{code, 0, triple_cell(0, 0, 1), h.p, named_value(r, r.pos)};
        return S_PUSH_COMMAND;
    }
    if (++h.p >= r.rule_length) fire_at(err::script_parse_rule, r, r.pos);
    step s = read_value(r, h.p);
    if (s != S_AFTER) return s;
    int32_t place = std::min(h.place, r.tail);
    int32_t low = std::min(place, r.index), high = std::max(place, r.index);
    cell series = input_at(r, low);
    cell after = series_change(r, &series, r.scratch, high - low, h.only);
    r.index = clamp_index(series_head(&after), r.tail);
    r.pos = std::min(h.p, r.rule_length);
    return S_AFTER;
}

// remove position: from the position to the input's place, at once.
// remove rule: a command.
step remove_keyword(run& r) {
    int32_t p = r.pos + 1;
    if (p >= r.rule_length) fire_at(err::script_parse_end, r, r.pos);
    if (type_of(rule_at(r, p)) == TYPE_PATH) fire_at(err::script_parse_rule, r, p);
    int32_t place = position_word(r, p);
    if (place < 0) {
        r.command = pending_command{CMD_REMOVE, 0, triple_cell(0, 0, 1), p, named_value(r, r.pos)};
        return S_PUSH_COMMAND;
    }
    cell series = input_at(r, place);
    cell up_to = input_at(r, r.index);
    series_remove(r, &series, &up_to);
    r.index = clamp_index(place, r.tail);
    r.pos = p;
    return S_AFTER;
}

// The rule has run: the value after it replaces what it matched; either
// way the machine goes on after the value.
step apply_change(run& r, cell* e) {
    int32_t p = r.pos + 1;
    if (p >= r.rule_length) {
        cell w = *words::global(words::W_CHANGE);
        fire(err::script_parse_end, &w);
    }
    if (r.match) {
        step s = read_value(r, p);
        if (s != S_AFTER) return s;
        e = top_entry(r);
        int32_t start = clamp_index(saved_index(e), r.tail);
        bool only = entry_code(e) == CMD_CHANGE_ONLY;
        cell series = input_at(r, start);
        cell after = series_change(r, &series, r.scratch, std::max(r.index - start, 0), only);
        r.index = clamp_index(series_head(&after), r.tail);
    }
    r.pos = std::min(p, r.rule_length);
    return S_AFTER;
}

void apply_remove(run& r, cell* e) {
    if (!r.match) return;
    int32_t start = clamp_index(saved_index(e), r.tail);
    cell series = input_at(r, start);
    cell count = integer_cell(std::max(r.index - start, 0));
    series_remove(r, &series, &count);
    r.index = clamp_index(start, r.tail);
}

}  // namespace zef::parse_dialect::detail
