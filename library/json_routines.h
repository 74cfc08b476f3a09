// The JSON routines shared between their files: the escape resolver that
// both the decoder and the `unescape` routine run, and the decoder's and
// the encoder's entries for the json routine table.
#pragma once

#include "runtime/base/cell.h"
#include "runtime/datatypes/objects/routine.h"

namespace zef::library::json {

// Resolves a string's JSON escapes in place, from its head; a broken
// surrogate pair raises script/invalid-data with the string as rewritten
// so far.
void unescape_in_place(cell* s);

// decode [input out stack]: reads the one JSON value of the input and
// appends it to `out` (true); on failure appends the last good place, the
// place after the last line feed (both the input at that index) and the
// line count (false). `stack` holds the open containers while it runs.
routine::machine_value decode(const routine::machine_value*);

// encode [output value indent ascii]: appends the JSON text of the value
// to the output string.
routine::machine_value encode(const routine::machine_value*);

}  // namespace zef::library::json
