// image!'s side of the codecs: recognising encoded pictures, decoding bytes
// or a file into a new image, and encoding an image into a binary!. The
// formats themselves are the codecs' (codecs/image_codecs.h); this
// file turns their failures into the language's errors.
//
// Decoding reads the bytes where they lie: making the new node allocates
// only a small byte series and the pixel store outside the heap, and no
// collection runs before a safe point, so the source binary's address
// stays good for the whole decode.
#include "runtime/base/fire.h"
#include "runtime/codecs/image_codecs.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/binary.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/text/file.h"
#include "runtime/datatypes/text/file_io.h"

namespace zef::image {

namespace {

// The binary's bytes from its position.
const uint8_t* bytes_of(cell* b, size_t* length) {
    *length = size_t(binary::zs_length(b));
    return binary::zs_head(b);
}

}  // namespace

bool known_format_q(cell* b) {
    size_t length = 0;
    const uint8_t* data = bytes_of(b, &length);
    return OS_image::sniff(data, length) != OS_image::NO_FORMAT;
}

cell* decode_binary(cell* b, cell* out) {
    size_t length = 0;
    const uint8_t* data = bytes_of(b, &length);
    if (OS_image::sniff(data, length) == OS_image::NO_FORMAT) return &(*out = NONE_CELL);
    node n = OS_image::from_bytes(data, length);
    if (!n) fire(err::access_bad_media);
    return init_image(out, n);
}

// The file is read whole and decoded from memory, so no handle stays open
// while the picture decodes. Bytes that hold no picture cannot be opened
// as one either.
cell* load_file(cell* out, cell* file) {
    std::string path;
    cell* bytes = file::to_OS_path(file, path) ? simple_io::read_file(path.c_str(), -1, -1, true, false)
                                               : nullptr;
    if (!bytes) fire(err::access_cannot_open, file);
    size_t length = 0;
    const uint8_t* data = bytes_of(bytes, &length);
    node n = OS_image::from_bytes(data, length);
    stack::pop(1);
    if (!n) fire(err::access_cannot_open, file);
    return init_image(out, n);
}

cell* decode(cell* data, cell* out) {
    switch (type_of(data)) {
        case TYPE_BINARY: return decode_binary(data, out);
        case TYPE_FILE: return load_file(out, data);
        default: fire(err::script_invalid_arg, data);
    }
}

// The whole picture is encoded, wherever the image's position stands.
cell* encode(const cell* img, int32_t format, cell* out) {
    if (!width_of(img) || !height_of(img)) fire(err::access_bad_media);
    OS_image::encoded bytes;
    if (!OS_image::encode(node_of(img), format, bytes) || bytes.length > memory::MAX_BUFFER_BYTES)
        fire(err::access_bad_media);
    binary::make_at(out, uint32_t(bytes.length));
    binary::append_bytes(out, bytes.data, uint32_t(bytes.length));
    return out;
}

}  // namespace zef::image
