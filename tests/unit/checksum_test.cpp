// The sums' fast paths (folded CRC, Adler-32 in vectors) against the plain
// byte-at-a-time definitions, at every length and alignment where a path
// changes; and the HMAC entry the native never reaches with a sum's word:
// the checks in front of it refuse /with there, so its notice is seen only
// from here.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "runtime/codecs/checksum.h"
#include "tests/unit/runtime_fixture.h"

namespace zef {
namespace {

uint32_t plain_crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    while (n--) {
        c ^= *p++;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    }
    return ~c;
}

uint32_t plain_adler32(const uint8_t* p, size_t n) {
    uint32_t a = 1, b = 0;
    while (n--) {
        a = (a + *p++) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

TEST(Checksum, SumsMatchTheirPlainDefinitions) {
    std::vector<uint8_t> data(20000);
    std::mt19937 rng(3);
    for (uint8_t& b : data) b = uint8_t(rng());
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; n++) lengths.push_back(n);
    for (size_t n : {1023u, 3853u, 3854u, 3855u, 5552u, 5553u, 7709u, 19000u}) lengths.push_back(n);
    for (size_t offset : {0u, 1u, 7u, 13u}) {
        for (size_t n : lengths) {
            SCOPED_TRACE(std::to_string(n) + " bytes at " + std::to_string(offset));
            const uint8_t* p = data.data() + offset;
            ASSERT_EQ(uint32_t(checksum::crc32(p, n)), plain_crc32(p, n));
            ASSERT_EQ(uint32_t(checksum::adler32(p, n)), plain_adler32(p, n));
        }
    }
    // All ones: the sums at their largest before each reduction.
    std::vector<uint8_t> ones(20000, 0xFF);
    EXPECT_EQ(uint32_t(checksum::adler32(ones.data(), ones.size())), plain_adler32(ones.data(), ones.size()));
    EXPECT_EQ(uint32_t(checksum::crc32(ones.data(), ones.size())), plain_crc32(ones.data(), ones.size()));
    // Carried on in pieces, the CRC is the CRC of the whole.
    uint32_t c = checksum::crc32_update(0, data.data(), 100);
    c = checksum::crc32_update(c, data.data() + 100, 9000);
    EXPECT_EQ(c, plain_crc32(data.data(), 9100));
}

TEST(Checksum, HmacOfAMethodWithoutDigestPrintsItsNotice) {
    test_support::ensure_runtime();
    const uint8_t data[] = {'a', 'b', 'c'};
    for (checksum::method_word w :
         {checksum::WORD_CRC32, checksum::WORD_TCP, checksum::WORD_HASH, checksum::WORD_ADLER32}) {
        testing::internal::CaptureStdout();
        checksum::digest d = checksum::hmac_checked(data, 3, data, 3, w);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "The selected algorithm doesn't support HMAC calculation\n");
        EXPECT_EQ(d.size, 0u);
    }
    testing::internal::CaptureStdout();
    checksum::digest d = checksum::hmac_checked(data, 3, data, 3, checksum::WORD_MD5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(d.size, 16u);
}

TEST(Checksum, MethodWordsAndTheirCodes) {
    test_support::ensure_runtime();
    struct row {
        checksum::method_word w;
        int code;
        uint32_t size;
    };
    const row rows[] = {{checksum::WORD_TCP, 0, 0},     {checksum::WORD_CRC32, 1, 0},
                        {checksum::WORD_MD5, 2, 16},    {checksum::WORD_SHA1, 3, 20},
                        {checksum::WORD_SHA256, 4, 32}, {checksum::WORD_SHA384, 5, 48},
                        {checksum::WORD_SHA512, 6, 64}};
    for (const row& r : rows) {
        EXPECT_EQ(checksum::method_code_of(r.w), r.code);
        EXPECT_EQ(checksum::digest_size(r.code), r.size);
    }
}

}  // namespace
}  // namespace zef
