#include "runtime/core/mold.h"

#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/text.h"

namespace zef::mold {

namespace {

struct state {
    node entries[CYCLE_CAPACITY];
    uint32_t count;
};
state cycles;

}  // namespace

void cycle_push(node n) {
    cycles.entries[cycles.count++] = n;
    if (cycles.count == CYCLE_CAPACITY) {
        cycle_reset();
        fire(err::internal_too_deep);
    }
}

void cycle_pop() {
    if (cycles.count > 0) cycles.count--;
}

void cycle_drop(uint32_t n) { cycles.count = n > cycles.count ? 0 : cycles.count - n; }

void cycle_reset() { cycles.count = 0; }

bool cycle_find(node n) {
    for (uint32_t i = 0; i < cycles.count; i++)
        if (cycles.entries[i] == n) return true;
    return false;
}

node cycle_node_of(const cell* value) {
    // Objects, errors and ports hold their context node in word 1; series
    // hold their node in word 2.
    switch (type_of(value)) {
        case TYPE_OBJECT: case TYPE_ERROR: case TYPE_PORT: return object_context(value);
        default: return series_node(value);
    }
}

bool cycle_mark(const cell* value, cell* out, int32_t& part, bool molding) {
    if (!cycle_find(cycle_node_of(value))) return false;
    const char* marker = "...";
    if (molding) {
        switch (type_of(value)) {
            case TYPE_BLOCK: case TYPE_HASH: marker = "[...]"; break;
            case TYPE_PAREN: marker = "(...)"; break;
            case TYPE_MAP: marker = "#[...]"; break;
            case TYPE_OBJECT: marker = "make object! [...]"; break;
            default: break;
        }
    }
    string::append_text(out, marker);
    part -= int32_t(std::strlen(marker));
    return true;
}

void cycle_forward(node (*forward)(node)) {
    for (uint32_t i = 0; i < cycles.count; i++) cycles.entries[i] = forward(cycles.entries[i]);
}

int32_t indent(cell* out, int32_t level, int32_t part) {
    memory::series_buffer* b = series_buffer_of(out);
    for (int32_t i = 0; i < level; i++) b = string::append_text(b, "    ");
    return part - 4 * level;
}

}  // namespace zef::mold
