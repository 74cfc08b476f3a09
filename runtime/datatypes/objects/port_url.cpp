// A url that is not read or written through HTTP becomes a port: the
// library's url parser splits it into the parts a port's spec holds.
#include "runtime/core/action_dispatch.h"
#include "runtime/core/names/context.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/objects/port.h"
#include "runtime/datatypes/objects/port_internal.h"
#include "runtime/core/stack.h"
#include "runtime/base/evaluator.h"
#include "runtime/base/fire.h"
#include "runtime/core/names/symbol.h"

namespace zef::port {

namespace {

// url-parser/parse-url's answer for the url, in a cell pushed for it; null
// while that word holds no function (the parser is not defined).
cell* parse_url(const cell* u) {
    const cell* parser = _context::global_value_cell(symbol::make("url-parser"));
    if (!parser || type_of(parser) != TYPE_OBJECT) return nullptr;
    node ctx = object_context(parser);
    int32_t i = object::find_symbol(ctx, symbol::make("parse-url"));
    if (i < 0 || type_of(_context::values(ctx) + i) != TYPE_FUNCTION) return nullptr;
    cell fn = _context::values(ctx)[i];
    cell name = *object::word_at(ctx, uint32_t(i));
    cell* arg = stack::push(u);
    cell* result = stack::push(&NONE_CELL);
    hooks.run_callback(&fn, &name, arg, 1, result, trace::CAT_NONE);
    return result;
}

}  // namespace

// The spec cell is an argument-stack cell, so the url it holds stays
// marked while the parser runs.
void url_spec(cell* spec) {
    cell* parts = parse_url(spec);
    if (!parts) fire(err::access_unknown_scheme, spec);
    if (type_of(parts) != TYPE_OBJECT) fire(err::script_invalid_arg, spec);
    *spec = *parts;
}

// The port is made from the parts object, which access errors then name.
cell* from_url(cell* u, const open_options* open) {
    cell* spec = stack::push(u);
    url_spec(spec);
    cell* p = make(nullptr, spec, TYPE_PORT);
    if (open) {
        // open answers in the cell it is given; the port is the answer here.
        cell* opened = stack::push(p);
        actions::dispatch_open(opened, open->new_, open->read, open->write, open->seek,
                               open->allow);
    }
    return p;
}

}  // namespace zef::port
