// The boot scripts as values: decoded from the boot image, or in a build
// without one lexed from the embedded sources, in start-up order, so that
// every word the boot code names exists in the global context before the
// first statement runs; running evaluates the scripts' top-level
// statements in that order.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/base/cell.h"

namespace zef::boot {

// The 50 datatype words (every datatype's name but datatype!, symbol!,
// context! and series!) set to their datatypes: by the boot image's
// definitions, or here in a build without one.
void define_datatype_words();
// Each datatype word's symbol and datatype, in the order of the datatypes.
void for_each_datatype_word(const std::function<void(uint32_t, const cell*)>& f);
// Registers what the datatype words name before the datatypes are built.
void prepare_datatype_words();

// Decodes the scripts from the boot image, which defines the datatype
// words and binds the boot markers' words as it is decoded, or defines the
// datatype words, lexes each source after its `Zef [...]` header and
// replaces the boot markers; the blocks stay in the root block for the
// whole run.
void load_scripts();

uint32_t script_count();
// The code of script i (its header dropped), and the source's name.
cell* script_at(uint32_t i);
const char* script_name(uint32_t i);

}  // namespace zef::boot
