// PARSE's keywords that take values out of the input: `copy` and `set`
// set a word to what a rule matched, `collect` gathers what the `keep`s
// inside it keep.
//
// Each active collect has its cells on the evaluation stack, above the
// engine's scratch cell, innermost on top: a new block for a plain
// collect, the word and then a new block for `collect set w`, a get-word!
// copy of w for `collect into w` and a refinement! copy for `collect
// after w` (whose series is w's value, read again at each keep). A
// top-level collect's cells stay until the run ends; its block is the
// run's result.
//
// Kept values reach a target through its own datatype's insert, never as
// raw cells into a text or byte buffer.
#include <algorithm>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/eval/stack.h"
#include "runtime/parse/parse_internal.h"

namespace zef::parse_dialect::detail {

namespace {

inline bool marker_q(const cell* c) {
    return type_of(c) == TYPE_GET_WORD || type_of(c) == TYPE_REFINEMENT;
}

inline bool series_type_q(uint32_t t) {
    return block::block_type_q(t) || string::family_q(t) || t == TYPE_BINARY;
}

// Whether a collect into or after may put values of this input into the
// target: a target of another datatype than the input's takes them when it
// is a block type, or text for text and byte input.
bool compatible_q(uint32_t target, uint32_t input) {
    if (!series_type_q(target)) return false;
    if (target == input || block::block_type_q(target)) return true;
    if (target == TYPE_BINARY) return false;
    return string::family_q(input) || input == TYPE_BINARY;
}

// Where kept values go: the innermost collect's block, or the series of
// its into or after word.
struct target {
    enum kind_t { PLAIN, INTO, AFTER } kind;
    cell* cell_;  // the collect's cell on the evaluation stack
};

target current_target(run& r) {
    cell* top = stack::top() - 1;
    if (!marker_q(top)) return {target::PLAIN, top};
    const cell* series = word_value(top);
    if (!series || (type_of(series) != type_of(&r.input) && !series_type_q(type_of(series))))
        fire(err::script_parse_into_type);
    return {type_of(top) == TYPE_GET_WORD ? target::INTO : target::AFTER, top};
}

// The series of an into or after word, as it is now.
cell target_series(const target& t) {
    const cell* v = word_value(t.cell_);
    if (!v || !series_type_q(type_of(v))) fire(err::script_parse_into_type);
    return *v;
}

// One value into the current collection: appended to a plain collect's
// block as one cell; into or after targets take it through their own
// datatype's insert, an into target moving past it.
void keep_append(run& r, const target& t, const cell* value, bool only = true) {
    if (t.kind == target::PLAIN) {
        if (only) {
            series::notify_before(t.cell_, series::change::append, block::zs_length(t.cell_), 1, value);
            block::append_copy(t.cell_, value);
        } else {
            series_insert(r, t.cell_, value, false, true);
        }
        return;
    }
    cell series = target_series(t);
    cell after = series_insert(r, &series, value, only, t.kind == target::AFTER);
    if (t.kind == target::INTO) set_word(r, t.cell_, &after);
}

// The matched units copied straight into an into or after target of the
// same unit width (never a block): with after, or into an empty target, at
// its tail, else at its position; the target's index moves past them.
// False, having done nothing, when the widths differ.
bool keep_copy(run& r, const target& t, int32_t start, int32_t stop) {
    cell series = target_series(t);
    if (block::block_type_q(type_of(&series)) || series_node(&series) == series_node(&r.input)) return false;
    memory::series_buffer* b = series_buffer_of(&series);
    if (b->unit() != r.unit) return false;
    int32_t n = stop - start;
    int32_t length = int32_t(b->length());
    int32_t at = t.kind == target::AFTER || length == 0 ? length : clamp_index(series_head(&series), length);
    bool owned;
    {
        outside o(r);
        owned = series::notify_before(&series, series::change::insert, at, n);
    }
    // The owner's handler may have changed either series.
    reload(r);
    series = target_series(t);
    b = series_buffer_of(&series);
    if (b->unit() != r.unit || stop > r.tail) return false;
    length = int32_t(b->length());
    if (at > length) at = length;
    uint32_t unit = r.unit;
    uint32_t bytes = uint32_t(n) * unit;
    memory::reserve_tail(b, bytes);
    uint8_t* place = b->head_ptr() + uint32_t(at) * unit;
    std::memmove(place + bytes, place, size_t(length - at) * unit);
    std::memcpy(place, input_units(r) + uint32_t(start) * unit, bytes);
    if (owned) {
        {
            outside o(r);
            series::notify_after(owned, &series, series::change::inserted, at, n);
        }
        reload(r);
        series = target_series(t);
    }
    move_series_head(&series, n);
    set_word(r, t.cell_, &series);
    return true;
}

}  // namespace

void apply_copy(run& r, cell* e) {
    if (!r.match) return;
    cell word = e[0];
    int32_t start = clamp_index(saved_index(e), r.tail);
    cell from = input_at(r, start);
    // The scratch cell keeps the copy for a `keep` applied next.
    *r.scratch = series_copy(r, &from, std::max(r.index - start, 0));
    set_word(r, &word, r.scratch);
}

void apply_set(run& r, cell* e) {
    if (!r.match) return;
    cell word = e[0];
    int32_t start = clamp_index(saved_index(e), r.tail);
    cell value = r.index > start && start < r.tail ? element_value(r, start) : NONE_CELL;
    set_word(r, &word, &value);
}

step collect_keyword(run& r) {
    r.collect_depth++;
    int32_t at = r.pos;
    int32_t p = r.pos + 1;
    keyword form = KW_NONE_;
    cell word{};
    if (p < r.rule_length && type_of(rule_at(r, p)) == TYPE_WORD) {
        keyword k = keyword_of(rule_at(r, p));
        if (k == KW_SET || k == KW_INTO || k == KW_AFTER) {
            if (p + 1 >= r.rule_length || type_of(rule_at(r, p + 1)) != TYPE_WORD) {
                cell w = *rule_at(r, at);
                fire(err::script_parse_end, &w);
            }
            form = k;
            word = *rule_at(r, p + 1);
            p += 2;
        }
    }
    int32_t saved = -1;
    if (form == KW_INTO || form == KW_AFTER) {
        const cell* series = word_value(&word);
        if (!series || !compatible_q(type_of(series), type_of(&r.input)))
            fire(err::script_parse_into_type);
        if (series_node(series) == series_node(&r.input)) fire(err::script_parse_into_bad);
        saved = series_head(series);
        cell marker = word;
        cell_ops::set_type(&marker, form == KW_INTO ? TYPE_GET_WORD : TYPE_REFINEMENT);
        stack::push(&marker);
    } else {
        if (form == KW_SET) stack::push(&word);
        block::make_at(stack::push(&NONE_CELL), 8);
    }
    r.command = pending_command{CMD_COLLECT, 0, triple_cell(-1, saved, 1), p, named_value(r, at)};
    return S_PUSH_COMMAND;
}

step keep_keyword(run& r) {
    if (r.collect_depth == 0) {
        cell w = *rule_at(r, r.pos);
        fire(err::script_parse_keep, &w);
    }
    int32_t p = r.pos + 1;
    int32_t code = CMD_KEEP, pick = 0;
    if (p < r.rule_length) {
        const cell* a = rule_at(r, p);
        if (type_of(a) == TYPE_WORD && keyword_of(a) == KW_PICK) {
            pick = 1;
            a = ++p < r.rule_length ? rule_at(r, p) : nullptr;
        }
        if (a && type_of(a) == TYPE_PAREN) code = CMD_KEEP_PAREN;
    }
    r.command = pending_command{code, pick, triple_cell(0, 0, 1), p, named_value(r, r.pos)};
    return S_PUSH_COMMAND;
}

void apply_keep(run& r, cell* e) {
    if (!r.match) return;
    int32_t code = entry_code(e);
    bool pick = entry_flag(e) != 0;
    int32_t recorded = recorded_code(e);
    int32_t start = clamp_index(saved_index(e), r.tail);
    int32_t stop = std::max(r.index, start);
    target t = current_target(r);
    if (code == CMD_KEEP_PAREN) {
        // The paren's result, kept whole or (pick) spread by the target's
        // own insert: a block's elements, a text's characters.
        cell v = *r.scratch;
        keep_append(r, t, &v, !pick);
        return;
    }
    if (pick) {
        for (int32_t i = start; i < stop && i < r.tail; i++) {
            cell v = element_value(r, i);
            keep_append(r, t, &v);
            t = current_target(r);
        }
        return;
    }
    if (recorded == CMD_COPY) {
        cell v = *r.scratch;
        keep_append(r, t, &v);
        return;
    }
    int32_t n = stop - start;
    if (n == 0) return;
    if (n == 1) {
        cell v = element_value(r, start);
        keep_append(r, t, &v);
        return;
    }
    if (t.kind != target::PLAIN && keep_copy(r, t, start, stop)) return;
    cell from = input_at(r, start);
    *r.scratch = series_copy(r, &from, n);
    keep_append(r, t, r.scratch);
}

void apply_collect(run& r, cell* e) {
    r.collect_depth--;
    int32_t saved = triple_second(e);
    cell* top = stack::top() - 1;
    bool own_marker = marker_q(top);
    cell word = *top;
    if (top == r.scratch + 1) {
        r.collected = type_of(top) == TYPE_BLOCK;
    } else if (type_of(top) == TYPE_BLOCK) {
        cell* below = top - 1;
        if (type_of(below) == TYPE_WORD) {
            set_word(r, below, top);
            stack::pop(2);
            r.collected = false;
        } else if (marker_q(below)) {
            // Into an enclosing collect's target as one value, at its
            // position, by the target's own insert: a text takes the
            // formed block, a binary its bytes.
            target outer{type_of(below) == TYPE_GET_WORD ? target::INTO : target::AFTER, below};
            cell series = target_series(outer);
            cell after = series_insert(r, &series, top, true, false);
            set_word(r, below, &after);
            stack::pop(1);
            r.collected = false;
        } else {
            series::notify_before(below, series::change::append, block::zs_length(below), 1, top);
            block::append_copy(below, top);
            stack::pop(1);
            r.collected = true;
        }
    } else {
        stack::pop(1);
    }
    if (own_marker) {
        // The target's index as it was when the collect began.
        if (const cell* v = word_value(&word); v && type_in_q(v, SERIES_TYPES)) {
            cell back = *v;
            set_series_head(&back, uint32_t(saved));
            set_word(r, &word, &back);
        }
    }
}

}  // namespace zef::parse_dialect::detail
