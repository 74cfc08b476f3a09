// The library's path and directory functions (library/files.zef, as the
// executable carries it) over the real actions and natives; the few
// library words and routines they call stand in as small definitions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string_view>

#include "boot/sources.h"
#include "runtime/datatypes/file.h"
#include "runtime/fire.h"
#include "runtime/platform/simple_io.h"
#include "tests/unit/files_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

// Positions in the native table. set_native_slot fills them and native_of builds the functions
// from the same numbers, so each pair must agree.
constexpr uint32_t EXISTS_SLOT = 118;
constexpr uint32_t CREATE_DIR_SLOT = 119;

uint32_t exists_stand_in(bool, const int32_t*) {
    std::string path;
    // The file system is asked only when the path could be converted; a failed conversion counts
    // as not found.
    bool found = file::to_OS_path(stack::arg(0), path) && simple_io::file_exists_q(path.c_str());
    stack::set_last(found ? &TRUE_CELL : &FALSE_CELL);
    return 0;
}

uint32_t create_dir_stand_in(bool, const int32_t*) {
    std::string path;
    // Either failure becomes the cannot create error, with the path as given by the caller.
    if (!file::to_OS_path(stack::arg(0), path) || !simple_io::make_dir(path.c_str()))
        fire(err::access_no_create, stack::arg(0));
    return 0;
}

std::string files_source() {
    for (uint32_t i = 0; i < boot::SOURCE_COUNT; i++)
        if (std::string_view(boot::SOURCES[i].name) == "library/files.zef") {
            // Cuts after the first ] that ends a line, so a header with such a line inside it
            // would be cut too early.
            std::string text(boot::SOURCES[i].text);
            return text.substr(text.find("]\n") + 2);  // after the header
        }
    // An empty text makes the check at the end of SetUp fail, since it yields no function.
    return "";
}

// The definitions are made for each test; the words and table slots they
// take are put back after it.
class library_files_test : public boot_script_test {
protected:
    void SetUp() override {
        boot_script_test::SetUp();
        define_language();
        // Comes before the slots and words are changed, so that TearDown can put the earlier ones
        // back.
        begin_replacements();
        set_native_slot(EXISTS_SLOT, exists_stand_in);
        set_native_slot(CREATE_DIR_SLOT, create_dir_stand_in);
        cell spec = block_of({word_of("path")});
        set_global("exists?", native_of(EXISTS_SLOT, spec));
        set_global("create-dir", native_of(CREATE_DIR_SLOT, spec));
        // The path %/work/ is a made-up current directory, which explains results such as
        // %/work/x/. cause-error passes on only the first of its arguments.
        define(R"(
            slash: #"/"
            first: func [s][pick s 1]
            last: func [s][pick s length? s]
            empty?: func [s][zero? length? s]
            file?: func [v][file! = type? :v]
            url?: func [v][url! = type? :v]
            error?: func [v][error! = type? :v]
            attempt: func [code /local r][either error! = type? r: try code [none][:r]]
            cause-error: func [err-type err-id args][
                args: reduce args
                do make error! [type: err-type id: err-id arg1: pick args 1]
            ]
            system: make object! [options: make object! [path: %/work/]]
        )");
        // The result is that of the last expression in the file. Seeing a function there shows
        // that evaluation reached the end and did not stop at an error.
        EXPECT_EQ(define(files_source()).substr(0, 6), "func [") << "library/files.zef";
    }
    void TearDown() override {
        put_back_replacements();
        boot_script_test::TearDown();
    }
    static std::string define(const std::string& text) {
        // Must run before the text is evaluated, because evaluation overwrites the very words
        // whose old values are to be kept.
        keep_set_words(load_source(text.c_str()));
        return run_zef(text);
    }
};

TEST_F(library_files_test, directory_specs) {
    // Only the trailing slash makes a directory; the disk is not consulted. The row with d shows
    // that dirize returns a new value and leaves its argument unchanged.
    check({
        {"dir? %a/", "true"},
        {"dir? %a", "false"},
        {"dir? %\"\"", "false"},
        {"dir? http://x/", "true"},
        {"dirize %a", "%a/"},
        {"dirize %a/", "%a/"},
        {"dirize %\"\"", "%/"},
        {"dirize \"a\"", "\"a/\""},
        {"d: %a dirize d d", "%a"},
        {"what-dir", "%/work/"},
        {"normalize-dir %x", "%/work/x/"},
        {"normalize-dir %/tmp", "%/tmp/"},
        {"normalize-dir 'sub", "%/work/sub/"},
        {"normalize-dir %../y/", "%/y/"},
    });
}

TEST_F(library_files_test, clean_path_resolves_dots) {
    // A .. above the root is dropped, so %/a/../../b is %/b. Relative files get the current
    // directory in front while strings do not, and /only leaves the path unresolved.
    check({
        {"clean-path %/a/b/../c/", "%/a/c/"},
        {"clean-path %/a/../../b", "%/b"},
        {"clean-path %x/./y", "%/work/x/y"},
        {"clean-path %/a//b", "%/a/b"},
        {"clean-path %/", "%/"},
        {"clean-path/only %x/../y", "%x/../y"},
        {"clean-path/only/dir %x", "%x/"},
        {"clean-path/dir %/a/b", "%/a/b/"},
        {"clean-path http://host/a/../b", "http://host/b"},
        {"clean-path http://host/a/./b/", "http://host/a/b/"},
        {"clean-path \"a/b/../c\"", "\"a/c\""},
    });
}

TEST_F(library_files_test, split_path_parts) {
    // The first part always ends in a slash, with %./ standing in when there is no directory. A
    // lone %., %.. or root style path has none as its second part.
    check({
        {"split-path %a/b/c", "[%a/b/ %c]"},
        {"split-path %a/b/", "[%a/ %b/]"},
        {"split-path %c", "[%./ %c]"},
        {"split-path %a/..", "[%a/ %../]"},
        {"split-path %./", "[%./ none]"},
        {"split-path %/", "[%/ none]"},
        {"split-path %..", "[%../ none]"},
        {"split-path %/x", "[%/ %x]"},
        {"split-path http://host/a/b.html", "[http://host/a/ %b.html]"},
    });
}

TEST_F(library_files_test, making_directories) {
    scratch_dir dir;
    // Making an existing directory again is no error. Without /deep the parent must exist, so
    // %x/y/ fails.
    check({
        {"make-dir %one", "%one/"},
        {"make-dir %one/", "%one/"},
        {"make-dir %\"\"", "%\"\""},
        {"make-dir/deep %a/b/c", "%a/b/c/"},
        {"make-dir %x/y/", "*** Access Error: cannot create: %x/y/"},
    });
    struct stat st;
    EXPECT_EQ(stat((dir.path() + "/a/b/c").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A level that cannot be made undoes the levels this call made.
    std::string long_name(300, 'n');
    // A name of 300 bytes is over the usual limit of 255, so the second level fails after the
    // first was made.
    std::string report = run_zef("make-dir/deep %made/" + long_name);
    EXPECT_EQ(report.substr(0, 40), "*** Access Error: cannot open: %made/nnn");
    EXPECT_NE(stat((dir.path() + "/made").c_str(), &st), 0);
}

TEST_F(library_files_test, change_dir_follows_existing_directories) {
    scratch_dir dir;
    std::string here = dir.path();
    // The rows build on each other: the first sets the current directory that the other two depend
    // on. The strings behind c_str() live until check returns, so these rows must not be moved
    // into a variable.
    check({
        {("system/options/path: %" + here + "/ make-dir %sub change-dir %sub").c_str(),
         ("%" + here + "/sub/").c_str()},
        {"what-dir", ("%" + here + "/sub/").c_str()},
        {"change-dir %missing", ("*** Access Error: cannot open: %" + here + "/sub/missing/").c_str()},
    });
}

}  // namespace
