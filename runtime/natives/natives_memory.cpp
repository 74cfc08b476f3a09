// stats and recycle.
#include "runtime/natives/natives_memory.h"

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/memory_stats.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/eval/natives.h"

namespace zef::natives {

// Null until a printer is assigned, so stats_star tests it before calling through it; until then
// /show fires internal_not_done.
stats_printer show_memory_stats = nullptr;

namespace {

constexpr int32_t FIGURES_CELLS = 5;

// Shared by plain stats and by recycle after a collection: both answer with the figure set here as
// the last value.
void bytes_in_use() {
    cell figure;
    memory::make_figure(&figure, memory::stats(nullptr, memory::STATS_BYTES_IN_USE));
    stack::set_last(&figure);
}

}  // namespace

// Refinements: /show, /info.
uint32_t stats_star(bool, const int32_t* refs) {
    bool show = refs[0] >= 0, info = refs[1] >= 0;
    if (!show && !info) {
        bytes_in_use();
        return 0;
    }
    cell* figures = block::push_only_star(FIGURES_CELLS);
    memory::stats(figures, memory::STATS_FILL_BLOCK);
    // /info alone answers with the filled block. With both refinements given, /show wins: the
    // figures go to the printer and the answer is unset.
    if (!show) {
        stack::set_last(figures);
        return 0;
    }
    if (!show_memory_stats) fire(err::internal_not_done);
    show_memory_stats(figures);
    stack::set_last(unset_value);
    return 0;
}

// Refinements: /on, /off. Without them a full collection runs whether the
// collector is switched on or not.
uint32_t recycle_star(bool, const int32_t* refs) {
    // Either refinement only sets the switch and answers unset, with no collection. /on wins if
    // both are given, since only refs[0] decides the value.
    if (refs[0] >= 0 || refs[1] >= 0) {
        collector::gc.active = refs[0] >= 0;
        stack::set_last(unset_value);
        return 0;
    }
    collector::collect();
    // Measured after the collection, so the answer is what remains in use, not what was freed.
    bytes_in_use();
    return 0;
}

}  // namespace zef::natives
