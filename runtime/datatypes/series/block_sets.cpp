// unique, union, intersect, exclude and difference on block-like series.
// The result is built as a new block indexed by a kind-0 hash table, so a
// key already taken is found by hashing, not by scanning; keys that are
// blocks themselves fall back to find.
#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/series/block.h"
#include "runtime/datatypes/series/block_internal.h"

namespace zef::block {

using namespace detail;

namespace {

// A series searched for keys: through its own table (a hash!'s) or one
// made over it for the operation.
struct keyed {
    cell* series;
    node table;
    int32_t start;
};

keyed keyed_over(cell* series) {
    if (hash_table_of(series)) return keyed{series, hash_table_of(series), clamped_head(series)};
    node table = hashtable::make_table(absolute_length(series) - clamped_head(series), series,
                                       hashtable::KIND_HASH, 0);
    return keyed{series, table, clamped_head(series)};
}

class set_builder {
public:
    set_builder(bool case_, cell* skip, int op) : op_(op), case_(case_), skip_(skip) {
        cmp_ = case_ ? COMP_STRICT_EQUAL : COMP_EQUAL;
        record_ = 1;
        if (stack::given(skip)) {
            if (type_of(skip) != TYPE_INTEGER || cell_ops::get_int(skip) < 1)
                series::fire_bad_skip(skip);
            record_ = cell_ops::get_int(skip);
        }
    }

    void run() {
        cell* first = stack::arg(0);
        cell* second = op_ == OP_UNIQUE ? nullptr : stack::arg(1);
        set_series_head(first, uint32_t(clamped_head(first)));
        if (second) set_series_head(second, uint32_t(clamped_head(second)));
        hashed_ = type_of(first) == TYPE_HASH || (second && type_of(second) == TYPE_HASH);

        int64_t room = int64_t(absolute_length(first)) - series_head(first);
        if (op_ == OP_UNION) room += absolute_length(second) - series_head(second);
        if (room < 1) room = 1;
        if (room > 0x7FFFFFFF) fire(err::internal_no_memory);
        cell* out = push_only_star(int32_t(room));
        result_ = keyed{out, hashtable::make_table(int32_t(room), out, hashtable::KIND_HASH, 0), 0};

        switch (op_) {
            case OP_UNIQUE: case OP_UNION:
                pass(first, nullptr);
                if (op_ == OP_UNION) pass(second, nullptr);
                break;
            case OP_INTERSECT: case OP_EXCLUDE: {
                keyed other = keyed_over(second);
                pass(first, &other);
                break;
            }
            case OP_DIFFERENCE: {
                keyed in_second = keyed_over(second);
                pass(first, &in_second);
                keyed in_first = keyed_over(first);
                pass(second, &in_first);
                break;
            }
            default:
                unreachable_switch();
        }

        cell r{hashed_ ? TYPE_HASH : type_of(first), 0, series_node(out), hashed_ ? result_.table : 0};
        stack::pop(1);
        *stack::arg(0) = r;
    }

private:
    // Whether the key is in the series: a block-like key through find/only,
    // any other through the table, keeping to record starts.
    bool contains(const keyed& where, cell* key) {
        if (block_type_q(type_of(key))) {
            cell from = *where.series;
            set_series_head(&from, uint32_t(where.start));
            return find_position(&from, key, {.only = true, .case_sensitive = case_, .skip = skip_})
                       .at >= 0;
        }
        return hashtable::find_key(where.table, key, where.start, record_, cmp_, false, false) !=
               nullptr;
    }

    void pass(cell* source, const keyed* other) {
        // 64-bit steps: a record size near the int32 limit must end the
        // walk, not wrap it to a negative position.
        for (int64_t pos = series_head(source); pos < absolute_length(source); pos += record_) {
            cell key = cells_of(source)[pos];
            if (other) {
                bool in_other = contains(*other, &key);
                if (op_ == OP_INTERSECT ? !in_other : in_other) continue;
            }
            if (contains(result_, &key)) continue;
            cell* out = result_.series;
            int32_t at = absolute_length(out);
            append_copy(out, &key);
            int status = 0;
            hashtable::put_index(result_.table, cells_of(out) + at, &status);
            int32_t rest = 0;
            for (int64_t k = 1; k < record_ && pos + k < absolute_length(source); k++, rest++) {
                cell value = cells_of(source)[pos + k];
                append_copy(out, &value);
            }
            if (hashed_ && status != 2) enter_cells(result_.table, out, at + 1, rest);
        }
    }

    int op_;
    bool case_;
    cell* skip_;
    int cmp_;
    int32_t record_;
    bool hashed_ = false;
    keyed result_{};
};

}  // namespace

void set_operation(bool case_, cell* skip, int op) { set_builder(case_, skip, op).run(); }

}  // namespace zef::block
