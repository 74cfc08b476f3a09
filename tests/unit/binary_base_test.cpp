// The binary-to-text codecs of bases 2, 16, 58 and 64: random byte
// strings through each and back, base 64 also against python.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "runtime/base/memory.h"
#include "runtime/datatypes/series/binary.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// Encodes random byte strings in four bases and decodes them again, expecting the same bytes. The
// strings are also written as hex lines for one python process, whose base 64 output is collected
// before the comparison loop and matched row by row.
constexpr char HEX_DIGITS[] = "0123456789abcdef";

// Random byte strings through every base and back; base 64 also against
// python's base64 module.
TEST(binary_base_codecs, round_trips) {
    ensure_runtime();
    // The fixed seed gives the same inputs on each run.
    std::mt19937 rng(99);
    std::string all;
    std::vector<std::string> inputs;
    for (int i = 0; i < 100; i++) {
        std::string raw;
        // Lengths run from 0 to 39, and at least a quarter of the bytes are forced to zero, since
        // base 58 treats leading zeros specially.
        for (uint32_t n = rng() % 40; n > 0; n--) raw += char(rng() % 4 == 0 ? 0 : rng() & 0xFF);
        inputs.push_back(raw);
        for (char c : raw) all += HEX_DIGITS[uint8_t(c) >> 4], all += HEX_DIGITS[uint8_t(c) & 15];
        all += '\n';
    }
    // split() drops the blank lines that empty strings leave, so python prints no row for them;
    // that is why row advances only on non-empty input.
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
            // Base 2 needs the most room, eight characters per byte; nine per byte plus 64 leaves
            // space for anything added between digits.
            std::vector<char> text(size_t(n) * 9 + 64);
            char* end = b.enc(bytes, n, text.data());
            std::string encoded(text.data(), end);
            if (b.enc == binary::enbase64 && !raw.empty()) {
                ASSERT_LT(row, expected.size());
                EXPECT_EQ(encoded, expected[row]);
            }
            node back = b.dec(reinterpret_cast<const uint8_t*>(encoded.data()), uint32_t(encoded.size()), 1);
            // Even an empty string must decode to a real node, as 0 is the failure answer.
            ASSERT_NE(back, 0u);
            memory::series_buffer* out = memory::buffer(back);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out->head_ptr()), out->used()), raw);
        }
        if (!raw.empty()) row++;
    }
}

}  // namespace
