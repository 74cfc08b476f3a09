// port!: making ports from a spec and a registered scheme, and their source
// form; the actions a port hands to its actor are in port_forward.cpp, the
// native actor tables in port_native.cpp.
#include "runtime/datatypes/objects/port.h"

#include <cstring>
#include <initializer_list>

#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/objects/port_internal.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/core/stack.h"
#include "runtime/base/fire.h"
#include "runtime/core/mold.h"
#include "runtime/core/names/symbol.h"

namespace zef::port {

services hooks{};

cell* field(const cell* o, const char* name) {
    node ctx = object_context(o);
    int32_t i = object::find_symbol(ctx, symbol::make(name));
    return i >= 0 ? _context::values(ctx) + i : nullptr;
}

cell action_word(uint32_t action) {
    return *_context::add_global(symbol::make(ACTION_DEFINITIONS[action - 1].word));
}

namespace {

bool object_like(const cell* c) {
    uint32_t t = type_of(c);
    return t == TYPE_OBJECT || t == TYPE_PORT;
}

// The value of the system object's field along the path, copied; none when
// a step is missing.
cell system_field(std::initializer_list<const char*> path) {
    const cell* c = _context::global_value_cell(symbol::make("system"));
    for (const char* name : path) {
        if (!c || !object_like(c)) return NONE_CELL;
        c = field(c, name);
    }
    return c ? *c : NONE_CELL;
}

// A spec that is no object becomes one through object!'s make, on the
// url-parts prototype with its class and event information cleared (make
// copies the prototype itself).
void spec_from_parts(cell* spec) {
    cell* proto = stack::push(&NONE_CELL);
    *proto = system_field({"standard", "url-parts"});
    if (type_of(proto) == TYPE_OBJECT) {
        set_object_class(proto, 0);
        set_object_events(proto, 0);
    }
    *spec = *datatype::implementation<action_sig::make>(TYPE_OBJECT, ACT_MAKE)(proto, spec,
                                                                               TYPE_OBJECT);
}

// The scheme object that follows the name in system/schemes; none when the
// name is not registered.
cell registered_scheme(const cell* name) {
    cell schemes = system_field({"schemes"});
    if (type_of(&schemes) != TYPE_BLOCK) return NONE_CELL;
    uint32_t wanted = symbol::resolve(word_symbol(name));
    const cell* pairs = block::zs_head(&schemes);
    for (int32_t i = 0; i + 1 < block::zs_length(&schemes); i += 2) {
        uint32_t t = type_of(pairs + i);
        if (t >= TYPE_WORD && t <= TYPE_ISSUE && symbol::resolve(word_symbol(pairs + i)) == wanted)
            return pairs[i + 1];
    }
    return NONE_CELL;
}

int32_t write(cell* buffer, const char* text, int32_t part) {
    string::append_text(buffer, text);
    return part - int32_t(std::strlen(text));
}

// "make port! [", the fields as object!'s body writer gives them one level
// further in, and "]" after the outer indentation.
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t level) {
    if (mold::cycle_mark(value, buffer, part, true)) return part;
    part = write(buffer, "make port! [", part);
    part = object::form_body(value, buffer, only, all, flat, arg, part, true, level + 1, true);
    if (!flat && level > 0) part = mold::indent(buffer, level, part);
    return write(buffer, "]", part);
}

// A port forms as it molds.
int32_t form(cell* value, cell* buffer, cell* arg, int32_t part) {
    return mold(value, buffer, false, false, false, arg, part, 0);
}

}  // namespace

cell* make(cell*, cell* spec_in, int) {
    cell* given = stack::push(spec_in);
    cell* spec = stack::push(spec_in);
    // A url's parts are the url parser's, as when the url is opened.
    if (type_of(spec) == TYPE_URL) url_spec(spec);
    else if (type_of(spec) != TYPE_OBJECT) spec_from_parts(spec);
    if (object::word_count(spec) == 0 || type_of(object::get_values(spec)) != TYPE_WORD)
        fire(err::access_no_scheme, given);
    cell scheme_word = *object::get_values(spec);

    cell* port = stack::push(&NONE_CELL);
    *port = system_field({"standard", "port"});
    if (type_of(port) != TYPE_OBJECT) fire(err::access_invalid_port);
    object::clone(port, port, false, nullptr, true);
    cell_ops::set_type(port, TYPE_PORT);
    set_object_class(port, CLASS_ID);
    object::sync_context_copy(port);
    if (cell* slot = field(port, "spec")) *slot = *spec;
    if (cell* slot = field(port, "scheme")) *slot = scheme_word;

    cell scheme = registered_scheme(&scheme_word);
    if (type_of(&scheme) != TYPE_OBJECT) fire(err::access_unknown_scheme, given);
    const cell* actor = field(&scheme, "actor");
    if (!actor || (type_of(actor) != TYPE_OBJECT && type_of(actor) != TYPE_HANDLE))
        fire(err::access_invalid_actor, given);
    cell kept = *actor;
    if (cell* slot = field(port, "actor")) *slot = kept;
    return port;
}

void register_type() {
    datatype::register_type(TYPE_PORT, TYPE_OBJECT, "port!", {
        .make = make,
        .form = form,
        .mold = mold,
        .append = forward::append<ACT_APPEND>,
        .at = forward::direct_second<ACT_AT>,
        .back = forward::direct<ACT_BACK>,
        .change = forward::change,
        .clear = forward::one<ACT_CLEAR>,
        .copy = forward::copy,
        .find = forward::find,
        .head = forward::direct<ACT_HEAD>,
        .head_q = forward::direct<ACT_HEAD_Q>,
        .index_q = forward::direct<ACT_INDEX_Q>,
        .insert = forward::append<ACT_INSERT>,
        .length_q = forward::length_q,
        .move = forward::move,
        .next = forward::direct<ACT_NEXT>,
        .pick = forward::pick,
        .poke = forward::poke,
        .put = forward::put,
        .remove = forward::remove,
        .reverse = forward::reverse,
        .select = forward::select,
        .sort = forward::sort,
        .skip = forward::direct_second<ACT_SKIP>,
        .swap = forward::two<ACT_SWAP>,
        .tail = forward::direct<ACT_TAIL>,
        .tail_q = forward::direct<ACT_TAIL_Q>,
        .take = forward::take,
        .trim = forward::trim,
        .create = forward::one<ACT_CREATE>,
        .close = forward::one<ACT_CLOSE>,
        .delete_ = forward::one<ACT_DELETE>,
        .modify = forward::modify,
        .open = forward::open,
        .query = forward::one<ACT_QUERY>,
        .read = forward::read,
        .rename = forward::two<ACT_RENAME>,
        .update = forward::one<ACT_UPDATE>,
        .write = forward::write,
    });
    actions::port_actor_lookup = native_entry;
}

}  // namespace zef::port
