// The literals that the boot scripts take from the runtime rather than
// spell in the language: values with no source notation (routines, the
// native! and action! values, the null handle, the error catalog that the
// runtime already built, the object over the global context, the command
// line, what the build recorded of itself). A script names one with a
// marker, which the loader replaces once, before the scripts run:
//
//   name: #routine [args]   the routine the library carries for `name`
//   field: #routine name [args]
//                           the routine `name`, where fields of several
//                           objects share a name (the codecs' decode)
//   name: #native [args]    the native! of that name in the natives table
//   name: #action [args]    the action! of that name in the action table
//   #boot name              a runtime literal (see literal_value)
//   #system name            a call of one of the library's internal
//                           routines, for the bodies of system functions
//
// Each marker becomes a word bound to a context of the boot code's own:
// a get-word for a value, a plain word for a call. The context is reached
// through no global word, and its words are named so that no object or
// function context can bind them to one of its own fields.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/base/cell.h"

namespace zef::boot {

// Makes the boot code's context; once, before the first script is loaded.
// For the image maker, the markers of routines and of this run's literals
// leave their words without a value (a routine's word holds its
// interface), for adopt_literals to make at start-up.
void init_literals(bool for_image = false);

// Replaces the markers in a loaded script, in nested blocks and parens too.
void resolve_markers(cell* script);

// The boot code's context, whose words the boot image binds by entry.
node literals_context();

// Takes the boot code's context that the boot image decoded, and makes
// the values an image cannot hold: the routines and the literals of this
// run.
void adopt_literals(node context);

// One word of a routine's interface and its type block: `value
// [any-type!]`, or with a set-word `return: [logic!]`.
struct routine_argument {
    const char* word;
    uint32_t word_type;
    const char* type;
};

// The routine the library carries for the name, made from an interface
// written as cells (start-up from the image lexes nothing); unset when the
// library has none.
cell library_routine(std::string_view name, std::initializer_list<routine_argument> interface);

}  // namespace zef::boot
