// enbase and debase: the four text encodings of bytes, their separators and
// comments, malformed text, and round trips (base 64 against python).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "runtime/datatypes/binary.h"
#include "tests/unit/files_support.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using binary_base_test = boot_script_test;

constexpr char HEX_DIGITS[] = "0123456789abcdef";

TEST_F(binary_base_test, encoders) {
    check({
        {"enbase #{4D616E}", "\"TWFu\""},
        {"enbase #{4D61}", "\"TWE=\""},
        {"enbase #{4D}", "\"TQ==\""},
        {"enbase \"abc\"", "\"YWJj\""},
        {"enbase/base \"abc\" 16", "\"616263\""},
        {"enbase/base #{0AFF} 16", "\"0AFF\""},
        {"enbase/base #{000001} 58", "\"112\""},
        {"enbase/base #{41} 2", "\"01000001\""},
        {"enbase/base \"a\" 10", "*** Script Error: invalid argument: 10"},
        {"enbase #{}", "\"\""},
        {"enbase/base #{} 58", "\"\""},
        {"enbase/base #{} 2", "\"\""},
    });
}

TEST_F(binary_base_test, decoders) {
    check({
        {"debase \"YWJj\"", "#{616263}"},
        {"debase/base \"0aff\" 16", "#{0AFF}"},
        {"debase/base \"ABC\" 16", "#{AB}"},
        {"debase/base \"\" 16", "#{}"},
        {"debase/base \"0G\" 16", "none"},
        {"debase \"TW Fu ; a comment^/\"", "#{4D616E}"},
        {"debase \"TW'Fu\"", "#{4D616E}"},
        {"debase/base \"0100000\" 2", "none"},
        {"debase/base \"0100 0001\" 2", "#{41}"},
        {"debase \"TQ=\"", "#{4D}"},
        {"debase \"T=\"", "none"},
        {"debase \"TWE=\"", "#{4D61}"},
        {"debase \"TWE\"", "#{}"},
        {"debase \"TWFuTW\"", "#{4D616E}"},
        {"debase \"TW^KFu\"", "none"},
        {"debase/base \"112\" 58", "#{000001}"},
        {"debase/base \"10\" 58", "none"},
        {"debase/base \"2g\" 58", "#{61}"},
        {"debase/base \"1\" 3", "*** Script Error: invalid argument: 3"},
    });
}

// Random byte strings through every base and back; base 64 also against
// python's base64 module.
TEST(binary_base_codecs, round_trips) {
    ensure_runtime();
    std::mt19937 rng(99);
    std::string all;
    std::vector<std::string> inputs;
    for (int i = 0; i < 100; i++) {
        std::string raw;
        for (uint32_t n = rng() % 40; n > 0; n--) raw += char(rng() % 4 == 0 ? 0 : rng() & 0xFF);
        inputs.push_back(raw);
        for (char c : raw) all += HEX_DIGITS[uint8_t(c) >> 4], all += HEX_DIGITS[uint8_t(c) & 15];
        all += '\n';
    }
    FILE* py = popen(("python3 -c \"import sys, base64\nfor l in sys.argv[1].split():\n"
                      " print(base64.b64encode(bytes.fromhex(l)).decode())\" '" + all + "'").c_str(), "r");
    ASSERT_NE(py, nullptr);
    std::vector<std::string> expected;
    char line[4096];
    while (fgets(line, sizeof line, py)) expected.push_back(std::string(line, strcspn(line, "\n")));
    pclose(py);

    using encoder = char* (*)(const uint8_t*, uint32_t, char*);
    using decoder = node (*)(const uint8_t*, uint32_t, uint32_t);
    const struct { encoder enc; decoder dec; } bases[] = {
        {binary::enbase2, binary::debase2}, {binary::enbase16, binary::debase16},
        {binary::enbase58, binary::debase58}, {binary::enbase64, binary::debase64},
    };
    size_t row = 0;
    for (const std::string& raw : inputs) {
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(raw.data());
        uint32_t n = uint32_t(raw.size());
        for (const auto& b : bases) {
            std::vector<char> text(size_t(n) * 9 + 64);
            char* end = b.enc(bytes, n, text.data());
            std::string encoded(text.data(), end);
            if (b.enc == binary::enbase64 && !raw.empty()) {
                ASSERT_LT(row, expected.size());
                EXPECT_EQ(encoded, expected[row]);
            }
            node back = b.dec(reinterpret_cast<const uint8_t*>(encoded.data()), uint32_t(encoded.size()), 1);
            ASSERT_NE(back, 0u);
            memory::series_buffer* out = memory::buffer(back);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out->head_ptr()), out->used()), raw);
        }
        if (!raw.empty()) row++;
    }
}

}  // namespace
