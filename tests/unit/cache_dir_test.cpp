/*
 * Runs the cache directory and file functions against real directories and reads the resulting
 * permission bits back from the file system. Tests that touch the disk hand a fresh scratch
 * directory to the code in place of the temporary directory, and its destructor deletes the tree
 * at the end of the scope.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "runtime/platform/cache_dir.h"

using zef::platform::cache_directory_in;
using zef::platform::create_private_file;

namespace {

// A scratch directory standing in for /tmp, removed with what it holds.
struct scratch {
    std::string path;
    scratch() {
        char name[] = "/tmp/zef-cache-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Keeps only the nine permission bits, so results compare directly with constants such as 0700. A
// path that cannot be read leaves the zeroed struct and gives 0.
mode_t mode_of(const std::string& path) {
    struct stat st{};
    lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

TEST(cache_dir_test, home_gives_its_zef_directory) {
    EXPECT_EQ(cache_directory_in("/home/u", "/nowhere"), "/home/u/.zef/");
    EXPECT_EQ(cache_directory_in("/home/u/", "/nowhere"), "/home/u/.zef/");
}

TEST(cache_dir_test, without_home_a_private_directory_of_this_user_under_tmp) {
    scratch tmp;
    std::string expected = tmp.path + "/zef-" + std::to_string(geteuid()) + "/";
    // A null home and an empty one count alike. The second pass meets the directory that the first
    // one made and must accept it.
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(cache_directory_in(home, tmp.path), expected);
        EXPECT_EQ(mode_of(expected), 0700u);
    }
    // Our own directory left open to others is closed again.
    chmod(expected.c_str(), 0755);
    EXPECT_EQ(cache_directory_in(nullptr, tmp.path), expected);
    EXPECT_EQ(mode_of(expected), 0700u);
}

TEST(cache_dir_test, a_link_or_a_file_in_the_way_is_never_used) {
    for (bool link : {true, false}) {
        scratch tmp;
        std::string fixed = tmp.path + "/zef-" + std::to_string(geteuid());
        std::string elsewhere = tmp.path + "/elsewhere";
        mkdir(elsewhere.c_str(), 0700);
        // The link leads to a directory of this user's with mode 0700, so only its being a link
        // can rule it out.
        if (link) ASSERT_EQ(symlink(elsewhere.c_str(), fixed.c_str()), 0);
        else ASSERT_TRUE(create_private_file(fixed));
        std::string got = cache_directory_in(nullptr, tmp.path);
        EXPECT_NE(got, fixed + "/");
        // rfind from position 0 is a prefix test: the fallback is the refused name plus a dash and
        // some suffix.
        EXPECT_EQ(got.rfind(fixed + "-", 0), 0u) << got;
        EXPECT_EQ(mode_of(got), 0700u);
    }
}

TEST(cache_dir_test, private_files_are_made_with_mode_0600_and_existing_ones_kept) {
    scratch tmp;
    std::string file = tmp.path + "/console-cfg.zef";
    ASSERT_TRUE(create_private_file(file));
    EXPECT_EQ(mode_of(file), 0600u);
    // 0640 differs from the mode at creation, so a second call that reset it would show.
    chmod(file.c_str(), 0640);
    EXPECT_TRUE(create_private_file(file));
    EXPECT_EQ(mode_of(file), 0640u);
    EXPECT_FALSE(create_private_file(tmp.path + "/missing/dir/file"));
}

// What the disk cache's scripts cannot arrange for themselves: a directory
// of another user's (which only root can make), and a directory its owner
// may not write to (which does not stop root).
TEST(cache_dir_test, another_users_directory_is_unsafe_and_a_read_only_one_keeps_its_entries) {
    using zef::platform::make_private_directory;
    using zef::platform::private_dir;
    using zef::platform::replace_file;
    scratch tmp;
    std::string dir = tmp.path + "/cache/AB";
    ASSERT_EQ(make_private_directory(dir + "/"), private_dir::ready);
    std::string entry = dir + "/ABCD";
    const uint8_t old_bytes[] = {'o', 'l', 'd'}, new_bytes[] = {'n', 'e', 'w', '!'};
    ASSERT_TRUE(replace_file(entry, old_bytes, sizeof old_bytes));
    EXPECT_EQ(mode_of(entry), 0600u);
    // Root ignores write permission, so the read-only half below would prove nothing and the test
    // returns early.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
        EXPECT_EQ(make_private_directory(dir), private_dir::unsafe);
        return;
    }
    chmod(dir.c_str(), 0500);
    EXPECT_EQ(make_private_directory(dir), private_dir::ready);
    EXPECT_FALSE(replace_file(entry, new_bytes, sizeof new_bytes));
    // Lists the directory and lets the scratch cleanup remove it.
    chmod(dir.c_str(), 0700);
    // The old entry alone, whole.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    // The new content is four bytes against three, so the size alone tells which one is there.
    EXPECT_EQ(std::filesystem::file_size(entry), sizeof old_bytes);
}
