// file!: how a path's text tells a directory, the conversion to an OS path,
// and the simple I/O calls that the file actions are built on, against a
// scratch directory.
#include <gtest/gtest.h>
#include <ftw.h>
#include <unistd.h>

#include <string>

#include "runtime/datatypes/text/file.h"
#include "runtime/datatypes/text/file_io.h"
#include "runtime/os/simple_io.h"
#include "tests/unit/runtime_fixture.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// A fresh directory made with mkdtemp, the process's current directory
// while it lives; removed with what it holds afterwards.
class scratch_dir {
public:
    scratch_dir() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zef-files-XXXXXX";
        path_ = mkdtemp(pattern);
        char here[4096];
        previous_ = getcwd(here, sizeof here) ? here : "/";
        EXPECT_EQ(chdir(path_.c_str()), 0);
    }
    // The process steps out of the directory before it is deleted, so later tests don't run in a
    // directory that is gone.
    ~scratch_dir() {
        (void)!chdir(previous_.c_str());
        // FTW_DEPTH visits the contents before their directory, which remove needs to find empty.
        // FTW_PHYS keeps the walk from following symbolic links out of the tree.
        nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    // A second owner of the same path would delete the directory while the first still uses it.
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

private:
    static int remove_entry(const char* p, const struct stat*, int, struct FTW*) {
        // A nonzero result stops the walk, so a failed removal leaves the rest in place.
        return ::remove(p);
    }
    std::string path_;
    std::string previous_;
};

TEST(file_paths, directory_paths_are_told_by_their_text) {
    ensure_runtime();
    // Dots mark a directory when they are the whole last part, as in "x/..", but not at the end of
    // a name, as in "a..". A backslash is not a separator, and the empty text is no directory.
    const struct { const char* text; bool directory; } rows[] = {
        {"a/", true},   {".", true},      {"..", true},  {"x/..", true}, {"x/.", true},
        {"x.", false},  {"a", false},     {"", false},   {"a..", false}, {"a\\", false},
        {"/", true},    {"./", true},
    };
    for (const auto& r : rows) {
        cell f = make_string(r.text, TYPE_FILE);
        EXPECT_EQ(simple_io::file_kind(&f), r.directory) << r.text;
    }
}

TEST(file_paths, a_path_holding_a_nul_never_reaches_the_system) {
    ensure_runtime();
    // The bytes are listed one by one because a C string would end at the nul.
    cell f = make_string_from({'a', 0, 'b'});
    std::string out;
    EXPECT_FALSE(file::to_OS_path(&f, out));
    cell ok = make_string("a//b", TYPE_FILE);
    // The conversion also folds a doubled slash into one.
    EXPECT_TRUE(file::to_OS_path(&ok, out));
    EXPECT_EQ(out, "a/b");
}

TEST(simple_io_calls, make_dir_and_exists) {
    ensure_runtime();
    scratch_dir dir;
    EXPECT_TRUE(simple_io::make_dir("made"));
    // Making a directory that exists fails, and so does one whose parent is missing: parents are
    // not created on the way.
    EXPECT_FALSE(simple_io::make_dir("made"));
    EXPECT_FALSE(simple_io::make_dir("no/parent"));
    EXPECT_TRUE(simple_io::file_exists_q("made"));
    EXPECT_FALSE(simple_io::file_exists_q("nothing"));
    int fd = simple_io::open_file("f", simple_io::MODE_WRITE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(simple_io::write_raw(fd, reinterpret_cast<const uint8_t*>("hello"), 5), 5);
    EXPECT_EQ(simple_io::file_size(fd), 5u);
    EXPECT_TRUE(simple_io::close_file(fd));
    fd = simple_io::open_file("f", simple_io::MODE_READ);
    // Five bytes less the two skipped leave three, so asking for eight gives a short read of 3 and
    // not an error.
    EXPECT_EQ(simple_io::seek(fd, 2), 2);
    uint8_t buffer[8];
    EXPECT_EQ(simple_io::read_data(fd, buffer, 8), 3);
    simple_io::close_file(fd);
    EXPECT_EQ(simple_io::open_file("missing", simple_io::MODE_READ), -1);
}

}  // namespace
