// hash!: a block whose every cell is indexed by a kind-0 table kept in word
// 3, so that find and select need no scan. It takes block!'s actions, which
// keep the table in step; only making, copying, molding, sorting and
// trimming are its own.
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/hashtable.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/text/string.h"

namespace zef::hash {

namespace {

template <typename Sig>
Sig block_entry(uint32_t action) {
    return datatype::implementation<Sig>(TYPE_BLOCK, action);
}

// The block cell becomes a hash! over a new table sized for n cells.
cell* index_block(cell* b, int32_t n) {
    node table = hashtable::make_table(n < 1 ? 1 : n, b, hashtable::KIND_HASH, 0);
    cell_ops::set_type(b, TYPE_HASH);
    set_hash_table(b, table);
    return b;
}

// After block!'s sort or trim moved cells, the table learns the new order.
cell* reindex(cell* series) {
    int32_t head = series_head(series);
    int32_t n = block::zs_length(series);
    if (n > 0 && hash_table(series)) {
        hashtable::remove_range(hash_table(series), head, n);
        hashtable::index_series(hash_table(series), head, 1);
    }
    return series;
}

cell* copy(cell* value, cell* result, cell* part, bool deep, cell* types) {
    cell source = *value;
    cell* r = block_entry<action_sig::copy>(ACT_COPY)(value, result, part, deep, types);
    if (series_head(&source) == 0 && !stack::given(part) && !deep && !stack::given(types) && hash_table(&source)) {
        node table = hashtable::copy_table(hash_table(&source), series_node(r));
        cell_ops::set_type(r, TYPE_HASH);
        set_hash_table(r, table);
        return r;
    }
    return index_block(r, block::zs_length(r));
}

cell* to(cell* proto, cell* spec, int) {
    if (type_of(spec) == TYPE_HASH) return copy(spec, stack::push_star(), nullptr, false, nullptr);
    cell* r = block_entry<action_sig::make>(ACT_TO)(proto, spec, TYPE_BLOCK);
    return index_block(r, block::zs_length(r));
}

cell* make(cell* proto, cell* spec, int type) {
    switch (type_of(spec)) {
        case TYPE_INTEGER: case TYPE_FLOAT: {
            int32_t n = number::to_integer_checked(spec);
            cell* r = block_entry<action_sig::make>(ACT_MAKE)(proto, spec, TYPE_BLOCK);
            return index_block(r, n);
        }
        case TYPE_BLOCK: {
            int32_t n = block::zs_length(spec);
            cell* r = block::clone(spec, false, false);
            return index_block(r, n);
        }
        case TYPE_HASH:
            return copy(spec, stack::push_star(), nullptr, false, nullptr);
        default:
            return to(proto, spec, type);
    }
}

int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t indent) {
    if (!only) {
        string::append_text(buffer, "make hash! ");
        part -= 11;
    }
    return block_entry<action_sig::mold>(ACT_MOLD)(value, buffer, only, all, flat, arg, part, indent);
}

cell* sort(cell* series, bool case_, cell* skip, cell* comparator, cell* part, bool all, bool reverse,
           bool stable) {
    cell* r = block_entry<action_sig::sort>(ACT_SORT)(series, case_, skip, comparator, part, all, reverse, stable);
    return reindex(r);
}

cell* trim(cell* series, bool head, bool tail, bool auto_, bool lines, bool all, cell* with) {
    cell* r = block_entry<action_sig::trim>(ACT_TRIM)(series, head, tail, auto_, lines, all, with);
    return reindex(r);
}

}  // namespace

void register_type() {
    datatype::register_type(TYPE_HASH, TYPE_BLOCK, "hash!", {
        .make = make,
        .random = nullptr,
        .to = to,
        .mold = mold,
        .copy = copy,
        .sort = sort,
        .trim = trim,
    });
}

}  // namespace zef::hash
