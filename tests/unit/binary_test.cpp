// binary!: bytes of other values, insertion and change, trimming, the
// bitwise actions, comparison, conversion and the source form.
#include <gtest/gtest.h>

#include "runtime/datatypes/binary.h"
#include "runtime/error_state.h"
#include "tests/unit/files_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using binary_test = boot_script_test;

TEST_F(binary_test, insertion_turns_values_into_bytes) {
    check({
        {"append #{} #{}", "#{}"},
        {"append #{01} 255", "#{01FF}"},
        {"append #{01} -1", "#{01FF}"},
        {"b: #{01} try [append b 256] b", "#{01}"},
        {"append #{01} 256", "*** Script Error: invalid argument: 256"},
        {"append/dup #{} #{ABCD} 3", "#{ABCDABCDABCD}"},
        {"insert/part #{} [1 2 3] 2", "#{}"},
        {"head insert/part #{} [1 2 3] 2", "#{0102}"},
        {"head insert/only/part #{} [\"abc\" \"def\"] 4", "#{61626364}"},
        {"append #{} [1 #\"a\" \"é\" #{FF} [2 3] 1.2.3]", "#{0161C3A9FF0203010203}"},
        {"append #{} 'word", "*** Script Error: cannot MAKE/TO binary! from: word"},
        {"b: #{0102} append b b", "#{01020102}"},
        {"b: #{010203} head insert b next b", "#{0203010203}"},
        {"b: #{0304} index? insert b #{0102}", "3"},
        {"b: #{0304} insert b #{0102} head b", "#{01020304}"},
        {"append #{} \"a^/b\"", "#{610A62}"},
    });
}

TEST_F(binary_test, change_overwrites_from_the_head) {
    check({
        {"head change #{010203} #{FF}", "#{FF0203}"},
        {"head change/part #{010203} #{FF} 2", "#{FF03}"},
        {"head change #{0102} 'ab", "#{6162}"},
        {"head change/dup #{0102} #{AA} 3", "#{AAAAAA}"},
        {"head change/part #{010203} #{} 1", "#{0203}"},
        {"change #{010203} #{FF}", "#{0203}"},
        {"b: #{010203} head change b next b", "#{020303}"},
        {"b: #{01} try [change b 300] b", "#{01}"},
    });
}

TEST_F(binary_test, trim_removes_zero_bytes) {
    check({
        {"trim #{0000010000}", "#{01}"},
        {"trim/head #{0000010000}", "#{010000}"},
        {"trim/tail #{0000010000}", "#{000001}"},
        {"trim/all #{00010002}", "#{0102}"},
        {"trim/with #{01020301} #{01}", "#{0203}"},
        {"trim/with #{61626361} \"a\"", "#{6263}"},
        {"trim/auto #{00}", "*** Internal Error: reserved for future use (or not yet implemented)"},
    });
}

TEST_F(binary_test, bitwise_actions_and_complement) {
    check({
        {"and~ #{FF0F} #{0F}", "#{0F00}"},
        {"or~ #{FF0F} #{0F}", "#{FF0F}"},
        {"xor~ #{FF0F} #{0F}", "#{F00F}"},
        {"xor~ #{0F} #{FF0F}", "#{F00F}"},
        {"and~ #{FF} 1", "*** Script Error: invalid argument: 1"},
        {"b: #{00FF} complement b b", "#{FF00}"},
    });
}

TEST_F(binary_test, comparison_is_bytewise) {
    check({
        {"lesser? #{0102} #{0103}", "true"},
        {"lesser? #{01} #{0102}", "true"},
        {"equal? #{01} #{0100}", "false"},
        {"equal? #{0102} #{0102}", "true"},
        {"greater? #{FF} #{0102}", "true"},
        {"b: #{01} same? b b", "true"},
        {"same? #{01} #{01}", "false"},
        {"equal? #{01} 1", "false"},
    });
}

TEST_F(binary_test, conversions_to_binary) {
    check({
        {"to binary! 1", "#{00000001}"},
        {"to binary! -1", "#{FFFFFFFF}"},
        {"to binary! 1.0", "#{3FF0000000000000}"},
        {"to binary! \"é\"", "#{C3A9}"},
        {"to binary! #FF00", "#{FF00}"},
        {"to binary! #ab", "#{AB}"},
        {"to binary! #xyz", "*** Script Error: data not in correct format: #xyz"},
        {"to binary! #\"é\"", "#{C3A9}"},
        {"to binary! [1 2 \"a\"]", "#{010261}"},
        {"to binary! 1.2.3", "#{010203}"},
        {"to binary! %a/b", "#{612F62}"},
        {"to binary! none", "*** Script Error: cannot MAKE/TO binary! from: none"},
        {"make binary! 10", "#{}"},
        {"make binary! \"ab\"", "#{6162}"},
        {"length? to string! #{C3A9}", "1"},
    });
}

TEST_F(binary_test, series_actions_come_from_string) {
    check({
        {"pick #{0102FF} 3", "255"},
        {"length? next #{010203}", "2"},
        {"find #{01020304} #{0304}", "#{0304}"},
        {"copy/part #{01020304} 2", "#{0102}"},
        {"b: #{0102} poke b 1 #\"a\" b", "#{6102}"},
        {"b: #{0102} poke b 2 256 b", "#{0100}"},
        {"b: #{0102} poke b 2 -1 b", "#{01FF}"},
        {"b: #{0102} poke b 2 \"x\"", "*** Script Error: invalid argument: \"x\""},
        {"reverse #{010203}", "#{030201}"},
    });
}

TEST_F(binary_test, source_form_breaks_long_runs) {
    check({
        {"mold #{}", "\"#{}\""},
        {"mold #{0A0B0C}", "\"#{0A0B0C}\""},
        {"form #{0A0B0C}", "\"#{0A0B0C}\""},
        {"mold/only #{0A0B}", "\"0A0B\""},
        {"length? mold append/dup #{} #{00} 30", "63"},
        {"mold/part #{01020304} 5", "\"#{010\""},
    });
    std::string b32 = run_zef("mold append/dup #{} #{AB} 32");
    std::string row(64, ' ');
    for (int i = 0; i < 32; i++) row[size_t(2 * i)] = 'A', row[size_t(2 * i + 1)] = 'B';
    EXPECT_EQ(b32, "{#{^/    " + row + "^/    }}");
    std::string b40 = run_zef("mold append/dup #{} #{AB} 40");
    EXPECT_EQ(b40, "{#{^/    " + row + "^/    " + row.substr(0, 16) + "^/}}");
    std::string flat = run_zef("mold/flat append/dup #{} #{AB} 40");
    EXPECT_EQ(flat.find('^'), std::string::npos);
}

TEST(binary_api, byte_series_builders) {
    ensure_runtime();
    cell b;
    binary::make_at(&b, 0);
    EXPECT_EQ(type_of(&b), uint32_t(TYPE_BINARY));
    const uint8_t bytes[] = {1, 2, 3};
    binary::append_bytes(&b, bytes, 3);
    binary::insert_bytes(&b, 1, bytes, 2);                 // 01 01 02 02 03
    binary::overwrite_bytes(&b, 4, bytes, 3);              // 01 01 02 02 01 02 03
    binary::append_bytes(&b, binary::zs_head(&b) + 5, 2);  // from its own buffer
    binary::append_int32(0x01020304, &b);
    EXPECT_EQ(molded(b), "#{01010202010203020301020304}");
    EXPECT_EQ(binary::zs_length(&b), 13);
    binary::zs_skip(&b, 12);
    EXPECT_EQ(binary::byte_at(&b, 12), 4u);
    binary::zs_clear(&b);
    set_series_head(&b, 0);
    EXPECT_EQ(binary::zs_length(&b), 12);
    set_series_head(&b, 99);
    EXPECT_EQ(binary::zs_length(&b), 0);
    EXPECT_EQ(series_head(&b), 12);
}

}  // namespace
