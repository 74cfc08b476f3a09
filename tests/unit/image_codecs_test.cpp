// What no script can see of the image decoders: a header that declares a
// picture too large for a store (or for WebP) is refused before any pixel
// memory is asked for, and one that fits but lacks its data gives its
// store back to no one (the node is garbage, freed by the next collection).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "runtime/codecs/image_codecs.h"
#include "runtime/codecs/image_webp.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/image_buffer.h"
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

// CMYK and YCCK pictures come from print work, which the tools at hand do
// not write: one is made here with libjpeg itself, the way Adobe's writers
// store it (inverted, with the Adobe marker), and must decode to the
// colours it stands for.
TEST(image_codecs_test, inverted_cmyk_jpeg_decodes_to_its_rgb_colours) {
    test_support::ensure_runtime();
    struct colour {
        uint8_t c, m, y, k;  // as printed: 255 is full ink
        uint32_t rgb;
    };
    const colour colours[] = {{0, 255, 255, 0, 0xFF0000}, {255, 0, 255, 0, 0x00FF00},
                              {0, 0, 0, 0, 0xFFFFFF},     {0, 0, 0, 255, 0x000000},
                              {0, 0, 255, 128, 0x7F7F00}};
    for (const colour& c : colours) {
        jpeg_compress_struct info{};
        jpeg_error_mgr errors;
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = 8;
        info.image_height = 8;
        info.input_components = 4;
        info.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 100, TRUE);
        jpeg_start_compress(&info, TRUE);
        uint8_t row[8 * 4];
        for (int x = 0; x < 8; x++) {
            row[4 * x] = uint8_t(255 - c.c);
            row[4 * x + 1] = uint8_t(255 - c.m);
            row[4 * x + 2] = uint8_t(255 - c.y);
            row[4 * x + 3] = uint8_t(255 - c.k);
        }
        JSAMPROW rows[1] = {row};
        for (int y = 0; y < 8; y++) jpeg_write_scanlines(&info, rows, 1);
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);

        node n = OS_image::from_bytes(buffer, size);
        std::free(buffer);
        ASSERT_NE(n, 0u);
        uint32_t p = OS_image::get_pixel(n, 27);
        EXPECT_EQ(p >> 24, 255u);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(int(p >> shift & 0xFF), int(c.rgb >> shift & 0xFF), 2) << std::hex << c.rgb;
    }
}

namespace {

// A WebP file of one VP8X chunk announcing a canvas of width x height (no
// flags) and nothing after it.
std::vector<uint8_t> webp_canvas(uint32_t width, uint32_t height) {
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 22, 0, 0, 0, 'W', 'E', 'B', 'P',
                                 'V', 'P', '8', 'X', 10, 0, 0, 0, 0,  0, 0, 0};
    for (uint32_t side : {width - 1, height - 1})
        for (int shift = 0; shift < 24; shift += 8) file.push_back(uint8_t(side >> shift));
    return file;
}

}  // namespace

// WebP's own limit is 16384 a side, below the store's: a header past it is
// refused before the store is asked for, and one that fits but holds no
// picture gives its store back at once.
TEST(image_codecs_test, webp_headers_past_the_limit_make_no_store) {
    test_support::ensure_runtime();
    collector::collect();
    struct header {
        uint32_t width, height;
    };
    for (header h : {header{20000, 20000}, header{16385, 1}, header{1, 16385}, header{2, 2}}) {
        uint32_t stores = OS_image::images.stores;
        uint64_t made = OS_image::images.made_bytes;
        std::vector<uint8_t> file = webp_canvas(h.width, h.height);
        ASSERT_TRUE(OS_image::webp::webp_q(file.data(), file.size()));
        EXPECT_EQ(OS_image::webp::decode(file.data(), file.size()), 0u) << h.width << "x" << h.height;
        EXPECT_EQ(OS_image::images.stores, stores) << h.width << "x" << h.height;
        if (h.width > OS_image::webp::MAX_SIDE || h.height > OS_image::webp::MAX_SIDE) {
            EXPECT_EQ(OS_image::images.made_bytes, made) << h.width << "x" << h.height;
        }
    }
}
