// What the port files share: the fields of a port by name, and the
// forwarded action entries that port.cpp registers.
#pragma once

#include <cstdint>

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"
#include "runtime/core/datatype.h"

namespace zef::port {

// The value cell of the port's (or any object's) field, or null when it
// has no such field. The address holds only until the next allocation.
cell* field(const cell* o, const char* name);
// The global word of an action, as frames and errors name it.
cell action_word(uint32_t action);

// A url spec becomes the object that url-parser/parse-url makes of it, in
// the same cell: an answer that is no object raises script/invalid-arg
// with the url; while the parser is not defined, access/unknown-scheme.
void url_spec(cell* spec);

// The forwarded actions. Each answers in the cell of its first argument,
// which is the frame's result slot when a stack entry called it, and
// returns that cell; copy answers in its result cell, length? with the
// integer.
namespace forward {

template <uint32_t Action> cell* direct();         // back, head, head?, index?, next, tail, tail?
template <uint32_t Action> cell* direct_second();  // at, skip
template <uint32_t Action> cell* one(cell* port);  // clear, create, close, delete, query, update
template <uint32_t Action> cell* two(cell* port, cell* other);  // swap, rename
template <uint32_t Action>
cell* append(cell* port, cell* value, int32_t part, bool only, int32_t dup, bool);  // and insert
cell* change(cell* port, cell* value, int32_t part, bool only, int32_t dup);
cell* copy(cell* port, cell* result, cell* part, bool deep, cell* types);
cell* find(cell* port, cell* value, const search_options& how);
cell* select(cell* port, cell* value, const search_options& how);
int32_t length_q(cell* port);
cell* move(cell* port, cell* target, cell* part);
cell* pick(cell* port, int32_t index, cell* boxed);
cell* poke(cell* port, int32_t index, cell* data, cell* boxed);
cell* put(cell* port, cell* key, cell* value, bool case_);
cell* remove(cell* port, cell* part, cell* key);
cell* reverse(cell* port, cell* part, cell* skip);
cell* sort(cell* port, bool case_, cell* skip, cell* comparator, cell* part, bool all,
           bool reverse, bool stable);
cell* take(cell* port, cell* part, bool deep, bool last);
cell* trim(cell* port, bool head, bool tail, bool auto_, bool lines, bool all, cell* with);
cell* modify(cell* port, cell* field, cell* value, bool case_);
cell* open(cell* port, bool new_, bool read, bool write, bool seek, cell* allow);
cell* read(cell* port, cell* part, cell* seek, bool binary, bool lines, bool info, cell* as);
cell* write(cell* port, cell* data, bool binary, bool lines, bool info, bool append, cell* part,
            cell* seek, cell* allow, cell* as);

}  // namespace forward

// The lookup that the generic action layer asks for ports: the native
// actor's entry for an action from append on, or null for port!'s own row.
datatype::entry_fn native_entry(const cell* port, uint32_t action);

}  // namespace zef::port
