// The HMAC entry the native never reaches with a sum's word: the checks in
// front of it refuse /with there, so its notice is seen only from here.
#include <gtest/gtest.h>

#include <string>

#include "runtime/codecs/checksum.h"
#include "tests/unit/runtime_fixture.h"

namespace zef {
namespace {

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
