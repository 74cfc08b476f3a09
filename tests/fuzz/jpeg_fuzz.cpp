// The JPEG decoder over arbitrary bytes (see image_decoder.h).
#include "tests/fuzz/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zef::fuzz::run_decoder(zef::OS_image::formats::decode_jpeg, zef::OS_image::FORMAT_JPEG, data, size);
    return 0;
}
