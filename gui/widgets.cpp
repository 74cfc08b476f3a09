// The slot table: a slot is free or holds one widget; a handle is the slot's
// generation above its index. Generations start at 1, so no handle is 0.
#include "gui/widgets.h"

#include <vector>

#include "gui/faces.h"
#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"

namespace zef::gui {

render_fn generic_renderer = nullptr;
setup_fn kind_setup = nullptr;

namespace {

// The low 20 bits of a handle are the index and the 11 above them the generation: slot 5 in
// generation 1 gives 0x100005.
constexpr uint32_t SLOT_BITS = 20;
constexpr uint32_t SLOT_MASK = (1u << SLOT_BITS) - 1;
constexpr uint32_t GENERATION_MAX = (1u << (31 - SLOT_BITS)) - 1;  // handles stay positive

struct slot {
    std::unique_ptr<widget> w;
    // The generation of the widget held now or, in a free slot, of the next one; release_widget
    // raises it.
    uint32_t generation;
};

struct table_state {
    std::vector<slot> slots;
    std::vector<uint32_t> free;
    uint32_t live;
};
table_state table;

void mark_value(cell* c) { collector::mark_cells(c, c + 1); }

// A field added to widget that holds a collected value has to be marked here too, or the collector
// may drop what it refers to.
void mark_widgets() {
    for (slot& s : table.slots) {
        widget* w = s.w.get();
        if (!w) continue;
        mark_value(&w->face);
        mark_value(&w->cached);
        if (w->face_ui) collector::mark_node(&w->face_ui);
    }
}

}  // namespace

void init_widgets() {
    static bool marker_added = false;
    if (!marker_added) {
        collector::add_root_marker(mark_widgets);
        marker_added = true;
    }
}

void default_update(widget*) {}
void default_render(int32_t x, int32_t y, widget* w) {
    if (generic_renderer) generic_renderer(x, y, w);
}
int32_t default_event(widget*, int32_t, native_event*) { return 0; }

widget* make_widget(widget* parent) {
    uint32_t index;
    if (!table.free.empty()) {
        index = table.free.back();
        table.free.pop_back();
    } else {
        // With 2^20 slots in the table the next index would no longer fit in its bits.
        if (table.slots.size() > SLOT_MASK) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
        index = uint32_t(table.slots.size());
        table.slots.push_back(slot{nullptr, 1});
    }
    // This reference lasts only until slots grows, but the widget is allocated on its own and
    // keeps its address.
    slot& s = table.slots[index];
    s.w.reset(new (std::nothrow) widget{});
    if (!s.w) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    widget* w = s.w.get();
    w->parent = parent;
    if (parent) parent->children++;
    w->update = default_update;
    w->render = default_render;
    w->event = default_event;
    w->face = NONE_CELL;
    w->cached = NONE_CELL;
    w->handle = int32_t(s.generation << SLOT_BITS | index);
    table.live++;
    return w;
}

void release_widget(widget* w) {
    if (!w) return;
    // The parent is read here, so it must be alive or null; free_widget clears the pointer in the
    // children before it releases their parent.
    if (w->parent) w->parent->children--;
    uint32_t index = uint32_t(w->handle) & SLOT_MASK;
    slot& s = table.slots[index];
    s.w.reset();
    table.live--;
    // A retired slot is never handed out again: its next generation would
    // repeat a handle already given out.
    if (++s.generation <= GENERATION_MAX) table.free.push_back(index);
}

widget* widget_of(int32_t handle) {
    if (handle <= 0) return nullptr;
    uint32_t index = uint32_t(handle) & SLOT_MASK;
    if (index >= table.slots.size()) return nullptr;
    slot& s = table.slots[index];
    // After slot 5 is released its generation is 2, so the old handle 0x100005 no longer matches,
    // even when a new widget fills the slot.
    if (!s.w || s.generation != uint32_t(handle) >> SLOT_BITS) return nullptr;
    return s.w.get();
}

widget* face_handle_q(const cell* face) {
    const cell* facet_cell = facet(face, FACE_STATE);
    if (!facet_cell) return nullptr;
    cell state = *facet_cell;
    if (type_of(&state) != TYPE_BLOCK || block::zs_length(&state) < 1) return nullptr;
    const cell* first = block::zs_head(&state);
    if (type_of(first) != TYPE_HANDLE) return nullptr;
    return widget_of(handle_value(first));
}

widget_box widget_size(const widget* w) {
    // The difference is truncated, not the edges: from 0.5 to 3.25 is 2.75 and gives 2, where
    // truncated edges would give 3.
    return {truncated_cells(w->right - w->left), truncated_cells(w->bottom - w->top)};
}

uint32_t widget_count() { return table.live; }
uint32_t slot_count() { return uint32_t(table.slots.size()); }
// The index must be below slot_count; a free slot gives null.
widget* slot_widget(uint32_t index) { return table.slots[index].w.get(); }

}  // namespace zef::gui
