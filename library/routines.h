// The routines of the library: the C++ bodies behind the routine! values
// that the boot code makes (the global routines, the type predicates, the
// routines of system/state/GC and the few that library functions call
// from their bodies). The boot code names each one by the word it is made
// for; this is where that name finds its body.
#pragma once

#include <string_view>

#include "runtime/datatypes/objects/routine.h"

namespace zef::library {

struct routine_def {
    const char* name;
    routine::entry_fn fn;
};

// The body of the routine the boot code makes under the name, or null;
// `cell_arguments` tells how its table's routines take their arguments.
const routine_def* find_routine(std::string_view name, bool* cell_arguments = nullptr);

// The tables the lookup walks, one per topic. A table's routines take
// either the argument cells themselves and answer a cell (cell_arguments),
// or find their arguments, checked against their spec, in their own frame
// and answer by their return type.
struct routine_table {
    const routine_def* first;
    uint32_t count;
    bool cell_arguments = true;
};
routine_table global_routines();
routine_table predicate_routines();
routine_table system_routines();
routine_table console_routines();  // console/routines.cpp
routine_table zefbin_routines();   // library/zefbin_routines.cpp
routine_table codec_routines();    // library/codec_routines.cpp
routine_table json_routines();     // library/json_routines.cpp
routine_table csv_routines();      // library/csv_routines.cpp
routine_table text_routines();     // library/text_routines.cpp
routine_table replace_routines();  // library/replace_routines.cpp
routine_table join_routines();     // library/join_routines.cpp
routine_table thru_routines();     // library/thru_routines.cpp
routine_table event_routines();    // library/event_routines.cpp
routine_table gui_routines();      // gui/routines.cpp

// The answer of a routine made with cell arguments: the cell of its result.
inline routine::machine_value answer_cell(cell* c) {
    routine::machine_value r;
    r.c = c;
    return r;
}

// A tuple! of n bytes (at most 12), the first byte in the lowest byte of
// word 1.
cell tuple_of(const uint8_t* bytes, uint32_t n);

}  // namespace zef::library
