// What no script can see of the image decoders: a header that declares a
// picture too large for a store is refused before any pixel memory is
// asked for, and one that fits but lacks its data gives its store back to
// no one (the node is garbage, freed by the next collection).
#include <gtest/gtest.h>

#include <vector>

#include "runtime/collector.h"
#include "runtime/platform/image_buffer.h"
#include "runtime/platform/image_codecs.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;

namespace {

// An 8-bit RGBA PNG with the size given in its IHDR (CRC included) and one
// pixel of data.
std::vector<uint8_t> png_with(std::vector<uint8_t> ihdr) {
    const uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> file;
    file.reserve(128);
    file.insert(file.end(), signature, signature + sizeof signature);
    file.insert(file.end(), ihdr.begin(), ihdr.end());
    const uint8_t rest[] = {0x00, 0x00, 0x00, 0x0B, 'I',  'D',  'A',  'T',  0x78, 0x9C, 0x63, 0x60,
                            0x00, 0x02, 0x00, 0x00, 0x05, 0x00, 0x01, 0x7A, 0x5E, 0xAB, 0x3F, 0x00,
                            0x00, 0x00, 0x00, 'I',  'E',  'N',  'D',  0xAE, 0x42, 0x60, 0x82};
    file.insert(file.end(), rest, rest + sizeof rest);
    return file;
}

}  // namespace

TEST(image_codecs_test, oversized_headers_are_refused_before_a_store_is_made) {
    test_support::ensure_runtime();
    collector::collect();
    struct header {
        const char* what;
        std::vector<uint8_t> ihdr;
    };
    const header cases[] = {
        {"70000 x 70000", {0, 0, 0, 0x0D, 'I', 'H', 'D', 'R', 0x00, 0x01, 0x11, 0x70, 0x00, 0x01, 0x11,
                           0x70, 8, 6, 0, 0, 0, 0x3F, 0x3E, 0x34, 0xCB}},
        {"65535 x 65535", {0, 0, 0, 0x0D, 'I', 'H', 'D', 'R', 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF,
                           0xFF, 8, 6, 0, 0, 0, 0xB6, 0x05, 0xD9, 0x50}},
    };
    for (const header& h : cases) {
        uint32_t stores = OS_image::images.stores;
        uint64_t bytes = OS_image::images.live_bytes;
        std::vector<uint8_t> file = png_with(h.ihdr);
        EXPECT_EQ(OS_image::from_bytes(file.data(), file.size()), 0u) << h.what;
        EXPECT_EQ(OS_image::images.stores, stores) << h.what;
        EXPECT_EQ(OS_image::images.live_bytes, bytes) << h.what;
    }
    // The same file at 1 x 1 decodes.
    std::vector<uint8_t> one = png_with({0, 0, 0, 0x0D, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 6,
                                         0, 0, 0, 0x1F, 0x15, 0xC4, 0x89});
    node n = OS_image::from_bytes(one.data(), one.size());
    ASSERT_NE(n, 0u);
    EXPECT_EQ(OS_image::get_pixel(n, 0), 0u);
}
