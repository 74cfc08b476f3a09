// The encoder's memory of what it has written: the path stack of element
// indexes, one per enclosing level, and the reference table from a node
// (series, context) to the path at which its first occurrence stands.
#include <unordered_map>

#include "runtime/datatypes/zefbin/zefbin_internal.h"
#include "runtime/core/collector/collector.h"

namespace zef::zefbin {

refs_state refs;

namespace {

struct table_state {
    std::unordered_map<node, uint32_t> offsets;  // node -> offset of its record in `paths`
    std::vector<int32_t> paths;                  // records [depth, index 1, ..., index depth]
    bool marker_registered = false;
};
table_state table;

constexpr size_t KEPT_PATH_WORDS = 16384;
constexpr size_t KEPT_STACK_ENTRIES = 1024;

// The table holds node handles, which a collection may renumber. An encode
// never reaches a safe point, so a collection only ever finds the table
// between encodes, where what it holds is dead: it is emptied there, and
// no renumbered handle can be looked up later.
void forget_on_collection() {
    table.offsets.clear();
    table.paths.clear();
}

}  // namespace

void reset() {
    if (!table.marker_registered) {
        collector::add_root_marker(forget_on_collection);
        table.marker_registered = true;
    }
    refs.index = 0;
    refs.path_stack.clear();
    if (refs.path_stack.capacity() > KEPT_STACK_ENTRIES) refs.path_stack.shrink_to_fit();
    table.offsets.clear();
    table.paths.clear();
    if (table.paths.capacity() > KEPT_PATH_WORDS) table.paths.shrink_to_fit();
}

void path_push() {
    refs.path_stack.push_back(refs.index);
    refs.index = 0;
}

void path_pop() {
    refs.index = refs.path_stack.back();
    refs.path_stack.pop_back();
}

const int32_t* ref_find(node key) {
    auto found = table.offsets.find(key);
    return found == table.offsets.end() ? nullptr : table.paths.data() + found->second;
}

void ref_record(node key) {
    uint32_t at = uint32_t(table.paths.size());
    table.paths.push_back(int32_t(refs.path_stack.size()));
    table.paths.insert(table.paths.end(), refs.path_stack.begin(), refs.path_stack.end());
    table.offsets[key] = at;
}

}  // namespace zef::zefbin
