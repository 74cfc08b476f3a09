// The calls of an object's change handlers, `set` on an object, and the
// object! actions that read and write fields by name.
#pragma once

#include <cstdint>

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"

namespace zef::object {

// After a field was assigned: `on-change*` with the field's word, the old
// and the new value. The object must have an event record.
void fire_on_change(const cell* object, const cell* word, const cell* old_value, const cell* new_value);
// After a series held in a field changed: `on-deep-change*` with the owner,
// the field, the series, the action word, the new value (null: none), the
// index and the part.
void fire_on_deep_change(const cell* owner, const cell* word, const cell* target, const cell* action,
                         const cell* new_value, int32_t index, int32_t part);
// `set` with an object as its target.
void set_from(cell* object, const cell* value, bool any, bool only, bool some);

cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent, cell* p_item,
                int index, bool case_, bool get, bool tail, bool evt);
cell* reflect(cell* value, int field_symbol);
cell* select(cell* series, cell* value, const search_options& how);
cell* put(cell* series, cell* key, cell* value, bool case_);
cell* modify(cell* target, cell* field, cell* value, bool case_);

void init_events();

}  // namespace zef::object
