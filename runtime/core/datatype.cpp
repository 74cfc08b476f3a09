#include "runtime/core/datatype.h"

#include <cstdio>
#include <cstring>

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/core/text.h"

namespace zef::datatype {

registry_entry registry[MAX_TYPES];
entry_fn action_table[MAX_TYPES * ROW];
uint32_t highest_type = 0;

namespace {

void name_type(uint32_t type) {
    registry[type].symbol = symbol::make(registry[type].name);
    word::load(registry[type].name);
}

}  // namespace

void register_entries(uint32_t type, uint32_t parent, const char* name,
                      const action_entry* entries, size_t count) {
    if (type > highest_type) highest_type = type;
    registry[type] = registry_entry{name, uint32_t(std::strlen(name)) - 1, 0};
    if (symbol::sym.table) name_type(type);

    if (count != ACTION_COUNT) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "*** Datatype Error: invalid actions count for type: %u\n*** Found: %zu\n"
                      "*** Expected: %u\n",
                      type, count, ACTION_COUNT);
        stop_with_report(text);
    }

    for (uint32_t action = 1; action <= ACTION_COUNT; action++) {
        const action_entry& e = entries[action - 1];
        entry_fn& slot = action_table[type * ROW + action - 1];
        if (e.kind == action_entry::INHERITED && parent != 0) {
            slot = action_table[parent * ROW + action - 1];
        } else if (e.kind == action_entry::IMPLEMENTED) {
            slot = e.fn;
        } else {
            slot = nullptr;
        }
    }
}

void resolve_names() {
    for (uint32_t t = 1; t <= highest_type; t++)
        if (registry[t].name) name_type(t);
}

void register_unbuilt(uint32_t type, const char* name) {
    if (type > highest_type) highest_type = type;
    registry[type] = registry_entry{name, uint32_t(std::strlen(name)) - 1, 0};
    if (symbol::sym.table) name_type(type);
}

void append(cell* block, uint32_t type) { make_at(cell_ops::append_slot(block), type); }

namespace {

int32_t form(cell* value, cell* buffer, cell*, int32_t part) {
    const registry_entry& e = registry[datatype_id(value)];
    string::append_bytes(series_buffer_of(buffer), reinterpret_cast<const uint8_t*>(e.name),
                         e.name_length);
    return part - int32_t(e.name_length);
}

int32_t mold(cell* value, cell* buffer, bool, bool all, bool, cell*, int32_t part, int32_t) {
    const registry_entry& e = registry[datatype_id(value)];
    if (all) string::append_text(buffer, "#(");
    string::append_text(buffer, e.name);
    if (all) string::append_text(buffer, ")");
    return part - int32_t(e.name_length + 1) - (all ? 3 : 0);
}

int compare(cell* value, cell* other, int op) {
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SAME:
        case COMP_FIND_KEY:
            return type_of(other) == TYPE_DATATYPE && datatype_id(other) == datatype_id(value) ? 0 : 1;
        default:
            return COMPARE_NOT_COMPARABLE;
    }
}

}  // namespace

void init_type() {
    register_type(TYPE_DATATYPE, 0, "datatype!", {
        .form = form,
        .mold = mold,
        .compare = compare,
    });
}

}  // namespace zef::datatype
