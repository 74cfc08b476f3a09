// zefbin: the binary serialisation of values. One container ("ZEFBIN",
// a version byte, a flags byte, then the body) in two encodings of the
// same records: the fixed form of 32-bit little-endian words and the
// compact form of bytes and LEB128 varints. Series, contexts and functions
// met more than once are stored once and referred to by a path of element
// indexes afterwards, so sharing and cycles survive a round trip.
//
// The codec object of system/codecs and the start-up's boot image are the
// only callers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::zefbin {

struct state {
    // True while encoding and while decoding user data; false only while
    // the boot image is decoded. It picks the reactions to damaged input.
    bool codec_q = false;
    // After a boot decode, the index in the destination block of the first
    // cell that decode filled.
    uint32_t root_base = 0;
};
extern state zb;

// A binary! holding a container with the value as its one root, in the
// compact form or the fixed one; pushed on the argument stack.
cell* encode(const cell* value, bool compact);

// The boot image: a container, compact or fixed, whose payload gives each
// word of `definitions` (pairs of a global set-word and its value) its
// value, then holds the context's words as its first entry and the root
// value as its second. Words bound to the context are written by that
// entry, and each is given its value from the context by a definition
// before its first use; a word bound to any other context but the global
// one is refused. Pushed on the argument stack.
cell* encode_boot(const cell* definitions, node context, const cell* root, bool compact = true);

// Appends the values of every top-level record of the container to the
// destination block. Every read stays below data + length. Codec mode
// raises language errors on damaged input; boot mode reports and ends the
// process, as a damaged executable cannot start. The payload is what
// script/invalid-data names.
void decode(const uint8_t* data, size_t length, cell* destination, bool codec,
            const cell* payload = nullptr);

// Decodes an image into the root block, the collector held off, and
// answers the index of its first entry there.
uint32_t load_boot_image(const uint8_t* image, size_t length);

}  // namespace zef::zefbin
