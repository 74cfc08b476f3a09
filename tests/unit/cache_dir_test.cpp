#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
        if (link) ASSERT_EQ(symlink(elsewhere.c_str(), fixed.c_str()), 0);
        else ASSERT_TRUE(create_private_file(fixed));
        std::string got = cache_directory_in(nullptr, tmp.path);
        EXPECT_NE(got, fixed + "/");
        EXPECT_EQ(got.rfind(fixed + "-", 0), 0u) << got;
        EXPECT_EQ(mode_of(got), 0700u);
    }
}

TEST(cache_dir_test, private_files_are_made_with_mode_0600_and_existing_ones_kept) {
    scratch tmp;
    std::string file = tmp.path + "/console-cfg.zef";
    ASSERT_TRUE(create_private_file(file));
    EXPECT_EQ(mode_of(file), 0600u);
    chmod(file.c_str(), 0640);
    EXPECT_TRUE(create_private_file(file));
    EXPECT_EQ(mode_of(file), 0640u);
    EXPECT_FALSE(create_private_file(tmp.path + "/missing/dir/file"));
}
