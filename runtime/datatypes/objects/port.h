// port!: an object that stands for an external resource reached through a
// scheme. Cell: an object! cell (object.h) with type id 48 and class id 2,
// over a copy of system/standard/port (spec, scheme, actor, awake, state,
// data, extra). The datatype performs no input or output itself: it makes
// ports from a spec and a registered scheme, writes their source form, and
// hands the series and port actions to the port's actor.
//
// An actor is an object whose fields named after actions hold functions,
// or a handle! whose value is the index of a native actor table in the
// registry below (never an address): 38 entries, one per action from
// append (25) to write (62) in action order, a null entry meaning that the
// scheme does not support the action.
#pragma once

#include <cstdint>

#include "runtime/base/actions.h"
#include "runtime/base/cell.h"
#include "runtime/core/datatype.h"

namespace zef::port {

constexpr uint32_t CLASS_ID = 2;
constexpr uint32_t FIRST_NATIVE_ACTION = ACT_APPEND;
constexpr uint32_t NATIVE_ACTION_COUNT = ACTION_COUNT - FIRST_NATIVE_ACTION + 1;  // 38

// A native actor: each entry has the signature of its action's typed entry
// (actions.h), cast to the common entry type.
using native_actor = datatype::entry_fn[NATIVE_ACTION_COUNT];

// Enters a table, which must live as long as the runtime, and answers the
// index that a handle! names it by (1 for the first; 0 names none).
int32_t register_native_actor(const native_actor& table);
// The table a handle's value names, or null when it names none.
const native_actor* native_actor_at(int32_t index);

// A new port from a spec: an object is the spec object itself, a url the
// object url-parser/parse-url makes of it (script/invalid-arg when it makes
// none), any other value is made into one on a fresh copy of
// system/standard/url-parts. Raises access/no-scheme, unknown-scheme or
// invalid-actor with the spec.
cell* make(cell* proto, cell* spec, int type);

// The refinement values of open.
struct open_options {
    bool new_ = false;
    bool read = false;
    bool write = false;
    bool seek = false;
    cell* allow = nullptr;
};

// A port from a url (not an http one): url-parser/parse-url splits it into
// the spec; without open options the port is not opened. An answer that is
// no object raises script/invalid-arg with the url; while the parser is not
// defined, no url can name a registered scheme: access/unknown-scheme.
cell* from_url(cell* u, const open_options* open);

// What port! asks of the evaluator above it: to run a function of the
// actor (or of the url parser) with the n argument cells, its result
// copied into `result`; a break or continue leaving it is raised. The
// evaluator installs it at start-up; the trace category is one of
// trace::CAT_*.
struct services {
    void (*run_callback)(const cell* fn, const cell* name, const cell* args, uint32_t n,
                         cell* result, uint32_t category);
};
extern services hooks;

void register_type();

}  // namespace zef::port
