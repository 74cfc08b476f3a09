// find, select and put on blocks, and the search they share with paths
// and the set operations.
#include "runtime/base/fire.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/series/block_internal.h"

namespace zef::block {

using namespace detail;

namespace {

// What a search looks for: cells of a datatype, of a typeset, a run of
// cells, or one value under a comparison operation.
class matcher {
public:
    matcher(cell* value, const search_options& how) : value_(*value) {
        uint32_t t = type_of(value);
        if (!how.only && t == TYPE_DATATYPE) kind_ = TYPE;
        else if (!how.only && t == TYPE_TYPESET) kind_ = TYPESET;
        else if (!how.only && block_type_q(t)) kind_ = RUN;
        op_ = how.same ? COMP_SAME : how.case_sensitive ? COMP_STRICT_EQUAL : COMP_FIND_KEY;
        if (kind_ == RUN) {
            run_start_ = clamped_head(value);
            run_length_ = absolute_length(value) - run_start_;
        } else {
            compare_ = datatype::implementation<action_sig::compare>(t, ACT_COMPARE);
        }
    }

    bool run() const { return kind_ == RUN; }
    int operation() const { return op_; }
    int32_t length() const { return kind_ == RUN ? run_length_ : 1; }

    // Whether the cells at pos match; a run must fit below the bound.
    bool at(const cell* series, int32_t pos, int32_t bound) const {
        cell* c = cells_of(series) + pos;
        switch (kind_) {
            case TYPE: return type_of(c) == datatype_id(&value_);
            case TYPESET: return typeset_has(&value_, type_of(c));
            case RUN: {
                if (pos + run_length_ > bound) return false;
                cell* r = cells_of(&value_) + run_start_;
                for (int32_t k = 0; k < run_length_; k++)
                    if (!actions::compare(r + k, c + k, op_)) return false;
                return true;
            }
            default: {
                cell v = value_;
                return compare_ && compare_(&v, c, op_) == 0;
            }
        }
    }

private:
    enum kind_t { SINGLE, TYPE, TYPESET, RUN } kind_ = SINGLE;
    cell value_;
    int op_;
    int32_t run_start_ = 0;
    int32_t run_length_ = 0;
    action_sig::compare compare_ = nullptr;
};

// A hash! is searched through its table, except for what its table cannot
// answer: a first position only (match), a run, a datatype or typeset
// test, an object compared by content.
node hashed_by(const cell* series, const cell* value, const search_options& how) {
    if (type_of(series) != TYPE_HASH || !hash_table(series) || how.match) return 0;
    uint32_t t = type_of(value);
    if (block_type_q(t) && !(how.same && how.only)) return 0;
    if ((t == TYPE_DATATYPE || t == TYPE_TYPESET) && !how.only) return 0;
    if (t == TYPE_OBJECT && !how.same) return 0;
    return hash_table(series);
}

// The position of the cell that find or select of an integer meets first
// in a hash! searched without refinements, through its table's integer
// path, as find_position would find it; -1 when there is none.
int32_t integer_position(const cell* series, const cell* value) {
    int32_t length = absolute_length(series);
    if (length == 0 || series_head(series) >= length) return -1;
    cell* hit = hashtable::find_integer(hash_table(series), integer_value(value), clamped_head(series));
    return hit ? int32_t(hit - cells_of(series)) : -1;
}

bool integer_lookup_q(const cell* series, const cell* value, const search_options& how) {
    return type_of(value) == TYPE_INTEGER && type_of(series) == TYPE_HASH && hash_table(series) &&
           how.plain();
}

}  // namespace

found find_position(cell* series, cell* value, const search_options& how) {
    found none;
    int32_t length = absolute_length(series);
    int32_t head = clamped_head(series);
    if (length == 0 || (!how.reverse && series_head(series) >= length)) return none;
    int32_t skip = skip_size(how.skip);

    bool has_part = stack::given(how.part);
    int32_t end = length - 1;  // the last cell searched, with part
    if (has_part) {
        if (type_of(how.part) == TYPE_INTEGER) {
            int32_t n = cell_ops::get_int(how.part);
            if (n <= 0) return none;
            int64_t e = int64_t(head) + n - 1;
            end = e > length - 1 ? length - 1 : int32_t(e);
        } else if (same_series_q(how.part, series)) {
            end = series_head(how.part) - 1;
            if (end > length - 1) end = length - 1;
        } else {
            series::fire_bad_part(how.part);
        }
    }

    matcher m(value, how);
    if (m.run() && m.length() <= 0) return none;
    if (node table = hashed_by(series, value, how)) {
        // The table chooses within the part, as the scan below would: /reverse
        // with a part searches down from the part's end.
        if (has_part && end < (how.reverse ? 0 : head)) return none;
        cell key = *value;
        cell* hit = hashtable::find_key(table, &key, head, skip, m.operation(), how.last,
                                        how.reverse, has_part ? end : -1);
        if (!hit) return none;
        return found{int32_t(hit - cells_of(series)), 0};
    }
    int32_t position = -1;
    if (!how.last && !how.reverse) {
        int32_t bound = has_part ? end + 1 : length;
        for (int32_t pos = head; pos < bound; pos += skip) {
            if (m.at(series, pos, bound)) {
                position = pos;
                break;
            }
            if (how.match) break;
        }
    } else {
        // Backward: /last down to the series' index, /reverse down to its
        // first cell, from before the index; by records, from the last
        // record start within reach.
        int32_t low = how.last ? head : 0;
        int32_t start = has_part ? end : (how.last ? length : head) - m.length();
        for (int64_t pos = record_start_at_or_before(start, head, skip); pos >= low; pos -= skip) {
            if (m.at(series, int32_t(pos), length)) {
                position = int32_t(pos);
                break;
            }
            if (how.match) break;
        }
    }
    return found{position, position >= 0 && m.run() ? m.length() : 0};
}

cell* find(cell* series, cell* value, const search_options& how) {
    if (integer_lookup_q(series, value, how)) {
        int32_t at = integer_position(series, value);
        return at < 0 ? stack::set_last(none_value) : box_at(series, at);
    }
    found hit = find_position(series, value, how);
    int32_t at = hit.at;
    if (at < 0) return stack::set_last(none_value);
    if (how.tail) {
        if (hit.run) at += hit.run;
        else if (how.last || how.reverse) at += 1;
        else at += skip_size(how.skip);
        int32_t length = absolute_length(series);
        if (at > length) at = length;
    }
    return box_at(series, at);
}

cell* select(cell* series, cell* value, const search_options& how) {
    if (integer_lookup_q(series, value, how)) {
        int32_t at = integer_position(series, value);
        if (at < 0 || at + 1 >= absolute_length(series)) return stack::set_last(none_value);
        return set_result(cells_of(series)[at + 1]);
    }
    found hit = find_position(series, value, how);
    if (hit.at < 0) return stack::set_last(none_value);
    int32_t at = hit.at + (hit.run ? hit.run : 1);
    if (at >= absolute_length(series)) return stack::set_last(none_value);
    return set_result(cells_of(series)[at]);
}

// The value after the key is set, or the key and the value are appended;
// the owner hears of it before and after. The key and the value are read
// from their argument cells again after the owner's handler ran: it may
// have let the collector renumber their nodes.
cell* put(cell* series, cell* key, cell* value, bool case_) {
    int32_t at = find_position(series, key, {.case_sensitive = case_}).at;
    node table = hash_table_of(series);
    if (at < 0) {
        bool owned =
            series::notify_before(series, series::change::put, absolute_length(series), 0, value);
        int32_t key_at = absolute_length(series);
        append_copy(series, key);
        append_copy(series, value);
        if (table) enter_cells(table, series, key_at, 2);
        tell_after(owned, series, series::change::put_ed, absolute_length(series), 2);
        return set_result(*value);
    }
    int32_t following = absolute_length(series) - at - 1;
    bool owned =
        series::notify_before(series, series::change::put, at + 1, following > 1 ? 1 : 0, value);
    if (at + 1 >= absolute_length(series)) {
        append_copy(series, value);
        if (table) enter_cells(table, series, at + 1, 1);
    } else {
        cell* slot = cells_of(series) + at + 1;
        cell v = *value;
        if (!actions::compare(slot, &v, COMP_FIND_KEY)) {
            // The old value leaves the table before the new one enters it.
            if (table) hashtable::remove_key(table, slot);
            *slot = v;
            if (table) hashtable::put(table, slot);
        }
    }
    tell_after(owned, series, series::change::put_ed, at + 1, 1, value);
    return set_result(*value);
}

}  // namespace zef::block
