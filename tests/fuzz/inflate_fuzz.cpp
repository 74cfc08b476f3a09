// The raw DEFLATE decoder over arbitrary bytes (codec_fuzz.h says what is
// checked), and the encoder's round trip: the bytes compressed at a level
// chosen by their length decode to themselves.
#include "tests/fuzz/codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zef;
    fuzz::check_decoder(compression::deflate_decompress, fuzz::after_query::decodes, data, size);
    int level = int(size % 9) + 1;
    size_t packed_size = 0;
    compression::deflate_compress(nullptr, 0, data, size, level, &packed_size);
    std::vector<uint8_t> packed(packed_size), unpacked(size);
    size_t n = 0;
    if (compression::deflate_compress(packed.data(), packed_size, data, size, level, &n) != 0 || n != packed_size)
        __builtin_trap();
    if (compression::deflate_decompress(unpacked.data(), size, packed.data(), n, &n) != 0 || n != size)
        __builtin_trap();
    for (size_t i = 0; i < size; i++)
        if (unpacked[i] != data[i]) __builtin_trap();
    return 0;
}
