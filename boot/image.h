// The boot image: the boot scripts and the library as zefbin, made at
// build time from the same sources and linked into the executable, so
// that start-up decodes them instead of lexing them. A build without an
// image (the image maker itself, the unit tests) lexes the sources.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::boot {

struct image {
    const uint8_t* data;
    size_t size;
};

// The image linked in, or {null, 0} when there is none.
image embedded_image();

// Lexes source i after its `Zef [...]` header into `code`, whose head
// then stands past the header; a source without one raises
// syntax/no-header with its name.
void lex_source(uint32_t i, cell* code);

// Decodes the linked image into the root block and answers the index
// there of the block of scripts, or -1 when there is no image.
int32_t decode_scripts();

// The container of the block of every source, lexed, for the image
// maker, in the compact form that the executable links or in the fixed
// one; pushed on the argument stack.
cell* encode_scripts(bool compact = true);

}  // namespace zef::boot
