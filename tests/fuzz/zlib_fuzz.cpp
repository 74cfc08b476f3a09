// The zlib container's decoder over arbitrary bytes; codec_fuzz.h says
// what is checked.
#include "tests/fuzz/codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zef::fuzz::check_decoder(zef::compression::zlib_decompress, zef::fuzz::after_query::may_fail_check, data, size);
    return 0;
}
