// unique, union, intersect, exclude and difference on strings: a string is
// a set of characters or, with /skip, of fixed-size records keyed by their
// first character. Sets of text are small, so membership is a scan.
#include "runtime/base/actions.h"
#include "runtime/base/fire.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/datatypes/text/string_actions.h"

namespace zef::string {

namespace {

struct set_pass {
    bool case_;
    int32_t size;

    // Walks the source record by record. With another series to test
    // against, a key is taken only when its presence there is `wanted`;
    // a key already heading a record of the result is never taken twice.
    void run(cell* result, cell* source, cell* other, bool wanted) const {
        for (uint32_t i = uint32_t(series_head(source)); i < length(source); i += uint32_t(size)) {
            uint32_t key = char_at(series_buffer_of(source), i);
            if (other && contains_char_q(other, key, size, case_) != wanted) continue;
            if (contains_char_q(result, key, size, case_)) continue;
            for (uint32_t j = i; j < i + uint32_t(size) && j < length(source); j++)
                append_char(result, char_at(series_buffer_of(source), j));
        }
    }
    static uint32_t length(const cell* s) { return series_buffer_of(s)->length(); }
};

}  // namespace

cell* set_operation(bool case_, cell* skip, int op) {
    int32_t size = 1;
    if (skip) {
        if (type_of(skip) != TYPE_INTEGER || cell_ops::get_int(skip) < 1) series::fire_bad_skip(skip);
        size = cell_ops::get_int(skip);
    }
    cell* set1 = stack::arg(0);
    cell* set2 = op == OP_UNIQUE ? nullptr : stack::arg(1);
    set_series_head(set1, uint32_t(clamped_head(set1)));
    if (set2) set_series_head(set2, uint32_t(clamped_head(set2)));

    int64_t capacity = zs_length(set1) + (op == OP_UNION ? int64_t(zs_length(set2)) : 0);
    if (capacity > int64_t(memory::MAX_BUFFER_BYTES)) fire(err::internal_no_memory);
    cell* top = stack::top();
    cell* result = push_new(uint32_t(capacity));
    set_pass pass{case_, size};
    switch (op) {
        case OP_UNIQUE: pass.run(result, set1, nullptr, false); break;
        case OP_UNION:
            pass.run(result, set1, nullptr, false);
            pass.run(result, set2, nullptr, false);
            break;
        case OP_INTERSECT: pass.run(result, set1, set2, true); break;
        case OP_EXCLUDE: pass.run(result, set1, set2, false); break;
        case OP_DIFFERENCE:
            pass.run(result, set1, set2, false);
            pass.run(result, set2, set1, false);
            break;
        default: unreachable_switch();
    }
    // The result keeps set1's datatype and flags.
    *set1 = cell{set1->header, 0, series_node(result), 0};
    stack::st.top = top;
    return set1;
}

}  // namespace zef::string
