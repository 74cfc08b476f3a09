/*
 * Checks the layer between the runtime and the operating system by its visible effects: bytes on
 * standard output, the joined command line, the working directory, system details and pages of
 * memory. Console output is caught by pointing the descriptor itself at a temporary file. The
 * tests share one process, so standard output and the working directory, once changed, are put
 * back before a test ends.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

#include "runtime/base/print_hooks.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/lexer/lexer_values.h"
#include "runtime/os/console.h"
#include "runtime/os/environment.h"
#include "runtime/os/virtual_memory.h"
#include "runtime/platform/os.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;

namespace {

// Standard output sent to a file while the body runs; answers what it got.
template <typename F>
std::string captured(F body) {
    // Text still buffered from earlier must leave first, or it would land in the file. The body's
    // own output counts if it has reached the descriptor by the time the body returns.
    std::fflush(stdout);
    FILE* file = std::tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
    body();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    // The duplicated descriptor shares its offset with the file, so after the body's writes
    // reading would start at the end.
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) out += char(c);
    std::fclose(file);
    return out;
}

// Sums the lengths over all calls, so a test has to zero it before it measures.
size_t heard = 0;
void listener(const void*, size_t length, int) { heard += length; }

class platform_os_test : public ::testing::Test {
protected:
    void SetUp() override { test_support::ensure_runtime(); }
};

}  // namespace

TEST_F(platform_os_test, text_of_every_unit_goes_out_as_utf8_with_escapes_passed_through) {
    const uint8_t latin1[] = {0x1B, '[', '3', '1', 'm', 'a', 'b', 'c', 0xE9};
    // 0xD800 is half of a surrogate pair and 0x110000 below lies past the last code point,
    // 0x10FFFF; both come out as U+FFFD, the bytes EF BF BD.
    const char16_t ucs2[] = {u'x', 0x20AC, 0xD800};
    const char32_t ucs4[] = {0x1F600, 0x110000};
    std::string out = captured([&] {
        console::print_line_latin1(latin1, sizeof latin1);
        // Sizes are passed in bytes, not units: 6 for these three characters.
        console::print_ucs2(reinterpret_cast<const uint8_t*>(ucs2), sizeof ucs2);
        console::print_line_ucs4(reinterpret_cast<const uint8_t*>(ucs4), sizeof ucs4);
    });
    EXPECT_EQ(out, "\x1B[31mabc\xC3\xA9\nx\xE2\x82\xAC\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD\n");
}

TEST_F(platform_os_test, long_text_arrives_whole_and_listeners_hear_every_write) {
    std::string text;
    for (int i = 0; i < 5000; i++) text += char('a' + i % 26);
    text += "\xE9";  // a Latin-1 character at the end of a chunk-sized run
    print_hooks::register_hooks(nullptr, listener);
    heard = 0;
    std::string out = captured([&] {
        console::write_text(reinterpret_cast<const uint8_t*>(text.data()), text.size(), 1, false);
        console::out.low_level[0] = u'4';
        console::out.low_level[1] = u'2';
        console::print_wide_buffer(2);
    });
    EXPECT_EQ(out, text.substr(0, 5000) + "\xC3\xA9" + "42");
    // Listeners are told characters, not UTF-8 bytes: 5001 from the text and 2 from the wide
    // buffer make 5003, though 5004 bytes reached the file.
    EXPECT_EQ(heard, 5003u);
}

TEST_F(platform_os_test, the_console_flag_follows_standard_output) {
    captured([] { console::init_output(); });
    // The flag is read after standard output is back, yet still gives the answer found during
    // init_output; the second call renews it for later tests.
    bool redirected = console::console_q();
    console::init_output();
    EXPECT_FALSE(redirected);
    EXPECT_EQ(console::console_q(), isatty(STDOUT_FILENO) == 1);
}

TEST_F(platform_os_test, command_line_quotes_arguments_with_blanks_or_quotes) {
    const char* argv[] = {"zef", "script.zef", "a b", "say \"hi\"", "", "tab\there"};
    // Inner quotes are not escaped, an empty argument becomes a pair of quotes, and a tab counts
    // as a blank.
    EXPECT_EQ(platform::join_command_line(6, argv),
              "zef script.zef \"a b\" \"say \"hi\"\" \"\" \"tab\there\"");
}

TEST_F(platform_os_test, current_directory_round_trip) {
    std::string before;
    // Without the old directory there would be nothing to return to, so failure here ends the test
    // before anything changes.
    ASSERT_TRUE(platform::get_current_dir(before));
    ASSERT_TRUE(platform::set_current_dir("/"));
    std::string now;
    ASSERT_TRUE(platform::get_current_dir(now));
    EXPECT_EQ(now, "/");
    EXPECT_FALSE(platform::set_current_dir("/no/such/directory/here"));
    ASSERT_TRUE(platform::set_current_dir(before.c_str()));
}

TEST_F(platform_os_test, os_info_describes_the_system_from_uname) {
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    cell* info = stack::push_star();
    *info = cell{TYPE_UNSET, 0, 0, 0};
    platform::os_info(info);
    ASSERT_EQ(type_of(info), TYPE_OBJECT);
    ASSERT_EQ(object::word_count(info), 4u);
    const char* names[] = {"name", "arch", "version", "build"};
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_STREQ(symbol::c_text(word_symbol(object::word_at(object_context(info), i))), names[i]);
    cell* values = object::get_values(info);
    // With sysname Linux and release 6.1.0 the name is "Linux 6.1.0", and the first version byte
    // checked below is 6.
    EXPECT_EQ(test_support::utf8_of(values[0]), std::string(u.sysname) + " " + u.release);
    EXPECT_EQ(type_of(&values[1]), TYPE_WORD);
    if (std::string(u.machine) == "x86_64") {
        EXPECT_STREQ(symbol::c_text(word_symbol(&values[1])), "x86-64");
    }
    EXPECT_EQ(type_of(&values[2]), TYPE_TUPLE);
    uint32_t major = 0;
    std::sscanf(u.release, "%u", &major);
    EXPECT_EQ(tuple_bytes(&values[2])[0], major);
    EXPECT_EQ(type_of(&values[3]), TYPE_INTEGER);
    stack::pop(1);
}

TEST_F(platform_os_test, a_reserved_range_starts_with_its_first_page_committed) {
    auto* p = static_cast<uint8_t*>(platform::virtual_reserve(1 << 20));
    p[0] = 1;
    // The last byte of the first step is writable with no commit call; the byte after it is
    // touched once its own step is committed.
    p[platform::COMMIT_STEP - 1] = 2;
    platform::virtual_commit(p + platform::COMMIT_STEP, platform::COMMIT_STEP);
    p[platform::COMMIT_STEP] = 3;
    EXPECT_EQ(p[0] + p[platform::COMMIT_STEP - 1] + p[platform::COMMIT_STEP], 6);
    platform::virtual_free(p, 1 << 20);
}

// The OS layer answers a refusal and leaves the error to the memory
// manager: nothing here may raise, since it sits below the core.
TEST_F(platform_os_test, refused_virtual_memory_is_answered_not_raised) {
    // 2^62 bytes is more than a process can address, so the refusal does not depend on how much
    // memory the machine has.
    constexpr size_t impossible = size_t(1) << 62;
    EXPECT_EQ(platform::virtual_alloc(impossible, false), nullptr);
    EXPECT_EQ(platform::virtual_reserve(impossible), nullptr);
    auto* p = static_cast<uint8_t*>(platform::virtual_reserve(1 << 20));
    ASSERT_NE(p, nullptr);
    // Addresses off a page boundary are refused by every call.
    EXPECT_FALSE(platform::virtual_commit(p + 1, platform::COMMIT_STEP));
    EXPECT_FALSE(platform::virtual_decommit(p + 1, platform::COMMIT_STEP));
    // A refused free must leave the range reserved, since the calls below go on using it.
    EXPECT_FALSE(platform::virtual_free(p + 1, 1 << 20));
    EXPECT_TRUE(platform::virtual_commit(p + platform::COMMIT_STEP, platform::COMMIT_STEP));
    EXPECT_TRUE(platform::virtual_decommit(p + platform::COMMIT_STEP, platform::COMMIT_STEP));
    EXPECT_TRUE(platform::virtual_free(p, 1 << 20));
}
