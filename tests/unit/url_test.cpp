// url!: percent encoding and decoding against python's urllib.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "runtime/datatypes/text/url.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// Random texts, each encoded in both modes by url::encode and by
// urllib.parse.quote with the same safe characters, and decoded back.
TEST(url_codec, percent_encoding_agrees_with_python) {
    ensure_runtime();
    std::mt19937 rng(1234);
    // Holds punctuation, some unreserved characters, two control characters and code points of 2,
    // 3 and 4 UTF-8 bytes. It must not hold a line feed, because the texts go to Python one per
    // line.
    const uint32_t alphabet[] = {' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',',
                                 '-', '.', '/', ':', ';', '<', '=', '>', '?', '@', '[', '\\', ']',
                                 '^', '_', '`', '{', '|', '}', '~', 'a', 'Z', '0', '9', 0x7F, 1,
                                 0xE9, 0x20AC, 0x1F600};
    std::vector<std::vector<uint32_t>> texts;
    for (int i = 0; i < 200; i++) {
        std::vector<uint32_t> cps;
        // The length runs from 0 to 11, so empty texts occur and become empty lines.
        for (uint32_t n = rng() % 12; n > 0; n--) cps.push_back(alphabet[rng() % std::size(alphabet)]);
        texts.push_back(cps);
    }
    char in_name[] = "/tmp/zef-url-XXXXXX";
    int fd = mkstemp(in_name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        // The inner scope closes the stream, so the whole text is in the file before Python opens
        // it.
        std::ofstream in(in_name, std::ios::binary);
        for (auto& t : texts) in << utf8_of(make_string_from(t)) << '\n';
    }
    // Prints two lines for each text, first with no extra safe characters and then with those of
    // the URL mode. The [:-1] drops the empty piece after the last line feed, which is no text.
    std::string command = std::string("python3 -c \"import sys, urllib.parse as u\n"
                                      "for l in open(sys.argv[1], encoding='utf-8').read().split('\\n')[:-1]:\n"
                                      " print(u.quote(l, safe='')); print(u.quote(l, safe=\\\"!#$&'()*+,/:=?@\\\"))\" ") +
                          in_name;
    FILE* py = popen(command.c_str(), "r");
    ASSERT_NE(py, nullptr);
    std::string answers;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, py)) > 0) answers.append(chunk, got);
    ASSERT_EQ(pclose(py), 0);
    std::remove(in_name);

    size_t at = 0;
    for (auto& t : texts) {
        cell source = make_string_from(t);
        // The modes must come in the order in which the script prints them, because at moves
        // through the answers one line per mode.
        for (uint8_t mode : {url::MODE_COMPONENT, url::MODE_URL}) {
            size_t end = answers.find('\n', at);
            std::string expected = answers.substr(at, end - at);
            at = end + 1;
            cell out;
            string::make_at(&out, 16);
            url::encode(&source, &out, mode);
            EXPECT_EQ(utf8_of(out), expected) << utf8_of(source);
            cell back;
            string::make_at(&back, 16);
            // Decoding takes no mode: the output of both must lead back to the same code points.
            url::decode(&out, &back);
            EXPECT_EQ(code_points(back), t);
        }
    }
}

}  // namespace
