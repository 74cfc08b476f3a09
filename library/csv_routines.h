// The CSV routines of the encoder, in their own file, for the csv routine
// table beside the decoder's.
#pragma once

#include "runtime/datatypes/objects/routine.h"

namespace zef::library::csv {

// write-line [data delimiter quote quotable]: a new string holding the
// line of the block's values.
routine::machine_value write_line(const routine::machine_value*);

// write-blocks [data delimiter quote quotable]: a new string of one line
// for each block of the data; false when the blocks differ in length, none
// when the data holds a value that is not a block!.
routine::machine_value write_blocks(const routine::machine_value*);

}  // namespace zef::library::csv
