// url!: percent encoding and decoding (against python's urllib), urls
// built from blocks, the path step shared with file!, the source form, and
// reads that go to a port.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "runtime/datatypes/url.h"
#include "tests/unit/files_support.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using url_test = boot_script_test;

TEST_F(url_test, enhex_and_dehex) {
    check({
        {"enhex \"a b&c\"", "\"a%20b%26c\""},
        {"enhex to url! \"http://x/a b\"", "\"http://x/a%20b\""},
        {"enhex \"http://x/\"", "\"http%3A%2F%2Fx%2F\""},
        {"enhex \"-._~!\"", "\"-._~%21\""},
        {"enhex \"é\"", "\"%C3%A9\""},
        {"enhex %a%20b", "\"a%20b\""},
        {"dehex \"%41%42\"", "\"AB\""},
        {"dehex \"100%\"", "\"100%\""},
        {"dehex \"%4\"", "\"%4\""},
        {"dehex \"%zz\"", "\"%zz\""},
        {"dehex \"%E9\"", "\"%E9\""},
        {"to integer! pick dehex \"%A9\" 1", "169"},
        {"to integer! pick dehex \"%C3%A9\" 1", "233"},
        {"length? dehex \"%F0%9F%98%80\"", "1"},
        {"dehex \"%C3%28\"", "*** Access Error: invalid UTF-8 encoding: #{C328}"},
        {"dehex %a%2520b", "\"a b\""},
        {"type? dehex %a", "string!"},
    });
}

TEST_F(url_test, urls_from_blocks) {
    check({
        {"to url! [http host 8080]", "http://host:8080"},
        {"to url! [http host 8080 docs index.html]", "http://host:8080/docs/index.html"},
        {"to url! [http host page #top]", "http://host/page#top"},
        {"make url! [ftp host a b]", "ftp://host/a/b"},
        {"to url! [http]", "http://"},
        {"to url! []", "*** Script Error: cannot MAKE/TO url! from: []"},
        {"to url! \"http://x\"", "http://x"},
        {"type? to file! [a b]", "file!"},
    });
}

TEST_F(url_test, source_form_escapes) {
    check({
        {"to url! \"http://x/a b\"", "http://x/a%20b"},
        {"to url! \"http://x/100%\"", "http://x/100%25"},
        {"to url! \"http://x/é\"", "http://x/%C3%A9"},
        {"form to url! \"http://x/a b\"", "\"http://x/a b\""},
        {"mold/part http://x/a%20b 11", "\"http://x/a%\""},
    });
}

TEST_F(url_test, path_steps_join_with_one_slash) {
    check({
        {"u: http://host/ v: u/x reduce [u v]", "[http://host/ http://host/x]"},
        {"u: http://host u/x", "http://host/x"},
        {"d: %dir d/file.txt", "%dir/file.txt"},
        {"d: %dir/ d/file.txt", "%dir/file.txt"},
        {"d: %dir/ d/(\"/file.txt\")", "%dir/file.txt"},
        {"d: %dir d/(\"/file.txt\")", "%dir/file.txt"},
        {"u: http://host u/x: 1", "*** Script Error: cannot set x in path u/x:"},
    });
}

TEST_F(url_test, other_schemes_go_to_a_port) {
    check({
        {"read HTTP://x", "*** Access Error: scheme is unknown: HTTP://x"},
        {"read ftp://x/y", "*** Access Error: scheme is unknown: ftp://x/y"},
        {"write ftp://x/y \"a\"", "*** Access Error: scheme is unknown: ftp://x/y"},
    });
}

// Random texts, each encoded in both modes by url::encode and by
// urllib.parse.quote with the same safe characters, and decoded back.
TEST(url_codec, percent_encoding_agrees_with_python) {
    ensure_runtime();
    std::mt19937 rng(1234);
    const uint32_t alphabet[] = {' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',',
                                 '-', '.', '/', ':', ';', '<', '=', '>', '?', '@', '[', '\\', ']',
                                 '^', '_', '`', '{', '|', '}', '~', 'a', 'Z', '0', '9', 0x7F, 1,
                                 0xE9, 0x20AC, 0x1F600};
    std::vector<std::vector<uint32_t>> texts;
    for (int i = 0; i < 200; i++) {
        std::vector<uint32_t> cps;
        for (uint32_t n = rng() % 12; n > 0; n--) cps.push_back(alphabet[rng() % std::size(alphabet)]);
        texts.push_back(cps);
    }
    char in_name[] = "/tmp/zef-url-XXXXXX";
    int fd = mkstemp(in_name);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream in(in_name, std::ios::binary);
        for (auto& t : texts) in << utf8_of(make_string_from(t)) << '\n';
    }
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
            url::decode(&out, &back);
            EXPECT_EQ(code_points(back), t);
        }
    }
}

}  // namespace
