#include "boot/links.h"

#include "boot/memory_stats_link.h"

#include <cstring>
#include <initializer_list>

#include "boot/literals.h"
#include "runtime/base/init.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/names/word.h"
#include "runtime/datatypes/numbers/float_text.h"
#include "runtime/datatypes/objects/error.h"
#include "runtime/datatypes/objects/event.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/lexer/lexer.h"

namespace zef::boot {

namespace {

// The class ids that the objects of the system object carry: fixed, below
// the ids of objects made at run time, so that code can tell their layout
// by the id. The catalog's classes and the error prototype have theirs from
// the runtime that made them.
struct class_id {
    std::initializer_list<const char*> path;  // field names from system
    uint32_t id;
};
const class_id CLASS_IDS[] = {
    {{}, 177},
    {{"build"}, 179},
    {{"build", "git"}, 181},
    {{"build", "config"}, 183},
    {{"catalog"}, 185},
    {{"state"}, 209},
    {{"state", "callbacks"}, 212},
    {{"state", "GC"}, 215},
    {{"ports"}, 217},
    {{"locale"}, 219},
    {{"locale", "currencies"}, 221},
    {{"options"}, 225},
    {{"options", "float"}, 227},
    {{"script"}, 232},
    {{"standard"}, 234},
    {{"standard", "header"}, 236},
    {{"standard", "port"}, 246},
    {{"standard", "file-info"}, 250},
    {{"standard", "url-parts"}, 253},
    {{"standard", "scheme"}, 255},
    {{"lexer"}, 257},
};

cell* system_cell() { return _context::global_value_cell(symbol::make("system")); }

// The cell that holds the object at the path, or null when a step of it
// is missing or no object.
cell* field_cell(std::initializer_list<const char*> path) {
    cell* c = system_cell();
    for (const char* name : path) {
        if (!c || type_of(c) != TYPE_OBJECT) return nullptr;
        node ctx = object_context(c);
        int32_t i = object::find_symbol(ctx, symbol::make(name));
        c = i >= 0 ? _context::values(ctx) + i : nullptr;
    }
    return c && type_of(c) == TYPE_OBJECT ? c : nullptr;
}

void link_system() {
    for (const class_id& k : CLASS_IDS) {
        cell* o = field_cell(k.path);
        if (!o) continue;
        set_object_class(o, k.id);
        object::sync_context_copy(o);
    }
    if (cell* state = field_cell({"state"})) error::set_system_state(state);
    if (cell* lexer = field_cell({"lexer"})) {
        node ctx = object_context(lexer);
        int32_t i = object::find_symbol(ctx, symbol::make("exit-states"));
        if (i >= 0) lexer::callbacks.exit_states = _context::values(ctx)[i];
    }
    float_::text.pretty_print_q = true;
}

void define_global(const char* name, const cell* value) {
    cell* w = word::load(name);
    *word::value_cell(w) = *value;
}

// event! registers between the CSV context and the GUI framework, which
// builds on it. The start-up flag is set for the registration alone: its
// words, like the names of the datatypes registered at initialisation,
// stay in the root block.
void register_event() {
    runtime::rt.start_up = true;
    event::init_type();
    runtime::rt.start_up = false;
    cell event_q = library_routine("event?", {{"value", TYPE_WORD, "any-type!"},
                                              {"return", TYPE_SET_WORD, "logic!"}});
    define_global("event?", &event_q);
    cell send = library_routine("send-event-os", {{"event", TYPE_WORD, "event!"},
                                                  {"queued?", TYPE_WORD, "logic!"},
                                                  {"return", TYPE_SET_WORD, "logic!"}});
    define_global("send-event-os", &send);
}

}  // namespace

void after_script(const char* name) {
    if (std::strcmp(name, "library/misc.zef") == 0) link_memory_stats();
    if (std::strcmp(name, "boot/system.zef") == 0) link_system();
    if (std::strcmp(name, "library/csv.zef") == 0) register_event();
}

}  // namespace zef::boot
