// Ownership tracking: which object, and which of its fields, holds each
// series that an object with an `on-deep-change*` handler wants to hear
// about, however deep inside nested blocks. The modifying actions ask
// `check` before and after every change.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/datatypes/series/series.h"

namespace zef::ownership {

// Header bit of a context! cell: the object is registered as the owner of
// its series.
constexpr uint32_t OWNER_CONTEXT = 1u << 16;
constexpr int32_t TABLE_REQUEST = 1000;

struct state {
    node table;  // kind 4, keyed by series node (or an object's context node)
};
extern state own;

void init();
void set(cell* value, cell* owner, cell* field);
void set_tree(cell* value, cell* owner, cell* field);
void unbind(cell* value);
// A field of an object takes a new value: when the series it held
// reported to this object (a series may be another owner's, and a field
// that held no series is not one the object follows), that series stops
// reporting and the new value, with what it holds, reports under the
// field instead.
void reassign(const cell* object, const cell* field, cell* old_value, cell* new_value);
// The owner cell of the series' entry; null when it has none.
cell* is_owned(node series);
// Calls the owner's `on-deep-change*` when the series has an owner that
// handles changes; true when it did.
bool check(cell* value, series::change action, const cell* new_value, int32_t index, int32_t part);

// The collector's side: the table is a root for its keys, and after
// marking forgets the entries whose owner died.
void mark();
void purge();

}  // namespace zef::ownership
