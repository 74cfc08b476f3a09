// The routines of the five image codec objects of system/codecs: each
// codec's encode turns an image! into a binary! in its format, each decode
// turns a binary! or a file! into an image!, whatever format its first
// bytes announce (so JPEG bytes given to the PNG codec still decode). The
// settings are ignored. The boot code names them <codec>-encode and
// <codec>-decode.
#include "library/routines.h"

#include "runtime/datatypes/image.h"
#include "runtime/datatypes/logic.h"
#include "runtime/eval/stack.h"
#include "runtime/platform/image_codecs.h"

namespace zef::library {

namespace {

using routine::machine_value;

machine_value frame_result() {
    machine_value r;
    r.c = stack::arguments();
    return r;
}

template <int32_t FORMAT>
machine_value encode_as(const machine_value*) {
    cell out = UNSET_CELL;
    image::encode(stack::arg(0), FORMAT, &out);
    stack::set_last(&out);
    return frame_result();
}

machine_value decode_image(const machine_value*) {
    cell out = UNSET_CELL;
    image::decode(stack::arg(0), &out);
    stack::set_last(&out);
    return frame_result();
}

const routine_def CODEC_ROUTINES[] = {
    {"png-encode", encode_as<OS_image::FORMAT_PNG>},   {"png-decode", decode_image},
    {"jpeg-encode", encode_as<OS_image::FORMAT_JPEG>}, {"jpeg-decode", decode_image},
    {"bmp-encode", encode_as<OS_image::FORMAT_BMP>},   {"bmp-decode", decode_image},
    {"gif-encode", encode_as<OS_image::FORMAT_GIF>},   {"gif-decode", decode_image},
    {"tiff-encode", encode_as<OS_image::FORMAT_TIFF>}, {"tiff-decode", decode_image},
};

}  // namespace

routine_table codec_routines() {
    return {CODEC_ROUTINES, uint32_t(sizeof CODEC_ROUTINES / sizeof CODEC_ROUTINES[0]), false};
}

}  // namespace zef::library
