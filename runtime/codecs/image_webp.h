// WebP pictures through libwebp, kept apart from the five formats of
// image_codecs.h: WebP has a codec object of its own, with settings (a
// quality, or lossless), and is never chosen by image!'s own decode.
//
// The encoder's choices: a negative quality writes a lossless picture (one
// VP8L chunk) that decodes to exactly the pixels given, transparent ones
// included; a quality from 0 writes a lossy one (VP8), with a VP8X chunk and
// an ALPH chunk, its alpha plane compressed losslessly, when a pixel is not
// opaque; when the lossy encoding fails, the picture is written losslessly
// instead. The file is a RIFF container of form type WEBP.
//
// As with the other codecs, nothing here raises a language error or
// prints: a failure is a null node or a false answer, which the image!
// datatype turns into access/bad-media. Every buffer libwebp makes is
// given back before the call returns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/codecs/image_codecs.h"

namespace zef::OS_image::webp {

// The longest side a picture may have, either way. libwebp's encoder
// stops one short of it (its own limit is 16,383).
constexpr uint32_t MAX_SIDE = 16384;

// Whether the bytes begin like a RIFF container of form type WEBP.
bool webp_q(const uint8_t* data, size_t length);

// A new node holding the picture, or 0 when the bytes are no RIFF/WEBP
// container (a bare bitstream included), the header cannot be read,
// announces a side of 0 or above MAX_SIDE (refused before any pixel memory
// is asked for), or the picture does not decode.
node decode(const uint8_t* data, size_t length);

// The node's whole picture appended to `out`: lossless for a negative
// quality, else lossy at the quality (above 100 taken as 100). False when
// the node has no pixels, a side is above MAX_SIDE, or libwebp failed.
bool encode(node n, int32_t quality, encoded& out);

}  // namespace zef::OS_image::webp
