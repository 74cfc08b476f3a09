// Native actor tables. A handle! actor holds the index of its table in
// this registry, never the table's address: a handle is a language value
// that scripts can copy, compare and keep, so what it names must be checked
// before it is used.
#include <vector>

#include "runtime/base/fire.h"
#include "runtime/datatypes/objects/handle.h"
#include "runtime/datatypes/objects/port.h"
#include "runtime/datatypes/objects/port_internal.h"

namespace zef::port {

namespace {

struct native_state {
    std::vector<const native_actor*> tables;  // index 1 is tables[0]
};
native_state natives;

}  // namespace

int32_t register_native_actor(const native_actor& table) {
    natives.tables.push_back(&table);
    return int32_t(natives.tables.size());
}

const native_actor* native_actor_at(int32_t index) {
    if (index < 1 || size_t(index) > natives.tables.size()) return nullptr;
    return natives.tables[size_t(index) - 1];
}

// Only ports whose actor is a handle take this path; a handle that names
// no table is as invalid a port as an actor of the wrong type.
datatype::entry_fn native_entry(const cell* port, uint32_t action) {
    if (type_of(port) != TYPE_PORT) return nullptr;
    const cell* actor = field(port, "actor");
    if (!actor || type_of(actor) != TYPE_HANDLE) return nullptr;
    const native_actor* table = native_actor_at(handle_value(actor));
    if (!table) fire(err::access_invalid_port);
    if (datatype::entry_fn fn = (*table)[action - FIRST_NATIVE_ACTION]) return fn;
    cell word = action_word(action);
    fire(err::access_no_port_action, &word);
}

}  // namespace zef::port
