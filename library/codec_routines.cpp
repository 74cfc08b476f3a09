// The routines of the image codec objects of system/codecs. Each of the
// five platform formats' encode turns an image! into a binary! in its
// format, each decode turns a binary! or a file! into an image!, whatever
// format its first bytes announce (so JPEG bytes given to the PNG codec
// still decode); their settings are ignored. WebP's encode* takes the
// quality its encode function read from the settings, and its decode
// knows WebP alone. The boot code names them <codec>-encode and
// <codec>-decode.
#include "library/routines.h"

#include "runtime/base/fire.h"
#include "runtime/base/value.h"
#include "runtime/codecs/image_codecs.h"
#include "runtime/codecs/image_webp.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/eval/stack.h"

namespace zef::library {

namespace {

using routine::machine_value;

// The value a codec left in `out` becomes the call's result, in the
// frame's first cell.
machine_value answer(const cell* out) {
    stack::set_last(out);
    machine_value r;
    r.c = stack::arguments();
    return r;
}

template <int32_t FORMAT>
machine_value encode_as(const machine_value*) {
    cell out = UNSET_CELL;
    return answer(image::encode(stack::arg(0), FORMAT, &out));
}

// WebP: none for anything but a binary! that begins like a WebP file;
// access/bad-media for one whose header cannot be read, whose side is 0
// or above the limit, or which does not decode.
cell* decode_webp(cell* data, cell* out) {
    if (type_of(data) != TYPE_BINARY) return &(*out = NONE_CELL);
    size_t length = size_t(binary::zs_length(data));
    const uint8_t* bytes = binary::zs_head(data);
    if (!OS_image::webp::webp_q(bytes, length)) return &(*out = NONE_CELL);
    node n = OS_image::webp::decode(bytes, length);
    if (!n) fire(err::access_bad_media);
    return image::init_image(out, n);
}

// A negative quality encodes losslessly. The encoded bytes are freed by
// their owner on every way out, a failed allocation of the binary included.
machine_value encode_webp(const machine_value*) {
    const cell* img = stack::arg(0);
    uint32_t w = image::width_of(img), h = image::height_of(img);
    if (!w || !h || w > OS_image::webp::MAX_SIDE || h > OS_image::webp::MAX_SIDE) fire(err::access_bad_media);
    OS_image::encoded bytes;
    if (!OS_image::webp::encode(image::node_of(img), integer_value(stack::arg(1)), bytes) ||
        bytes.length > memory::MAX_BUFFER_BYTES)
        fire(err::access_bad_media);
    cell out = UNSET_CELL;
    binary::make_at(&out, uint32_t(bytes.length));
    binary::append_bytes(&out, bytes.data, uint32_t(bytes.length));
    return answer(&out);
}

template <cell* (*DECODE)(cell*, cell*)>
machine_value decode_with(const machine_value*) {
    cell out = UNSET_CELL;
    return answer(DECODE(stack::arg(0), &out));
}

const routine_def CODEC_ROUTINES[] = {
    {"png-encode", encode_as<OS_image::FORMAT_PNG>},   {"png-decode", decode_with<image::decode>},
    {"jpeg-encode", encode_as<OS_image::FORMAT_JPEG>}, {"jpeg-decode", decode_with<image::decode>},
    {"bmp-encode", encode_as<OS_image::FORMAT_BMP>},   {"bmp-decode", decode_with<image::decode>},
    {"gif-encode", encode_as<OS_image::FORMAT_GIF>},   {"gif-decode", decode_with<image::decode>},
    {"tiff-encode", encode_as<OS_image::FORMAT_TIFF>}, {"tiff-decode", decode_with<image::decode>},
    {"webp-encode", encode_webp},                      {"webp-decode", decode_with<decode_webp>},
};

}  // namespace

routine_table codec_routines() {
    return {CODEC_ROUTINES, uint32_t(sizeof CODEC_ROUTINES / sizeof CODEC_ROUTINES[0]), false};
}

}  // namespace zef::library
