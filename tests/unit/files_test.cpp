// file!: local path conversion, the %file source form, and the file
// actions against a scratch directory: reading whole, in part, as bytes or
// lines; writing with append, offset and lines; directory listings;
// query, delete and rename.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/datatypes/file.h"
#include "runtime/platform/simple_io.h"
#include "tests/unit/files_support.h"
#include "tests/unit/text_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

class files_test : public boot_script_test {
protected:
    std::string cwd() {
        char here[4096];
        return getcwd(here, sizeof here) ? here : "";
    }
};

TEST_F(files_test, local_paths_only_fold_separators) {
    check({
        {"to-local-file %/home/u/x.txt", "\"/home/u/x.txt\""},
        {"to-local-file %a//b///c", "\"a/b/c\""},
        {"to-local-file %dir/sub/", "\"dir/sub/\""},
        {"to-local-file %../x/./y", "\"../x/./y\""},
        {"to-local-file %/", "\"/\""},
        {"to-local-file %//x/y", "\"/x/y\""},
        {"to-local-file %\"a\\b:c\"", "\"a\\b:c\""},
        {"to-local-file \"/c/dir\"", "\"/c/dir\""},
        {"to-local-file %\"\"", "\"\""},
        {"to-local-file/full %/etc/", "\"/etc/\""},
    });
    scratch_dir dir;
    std::string here = cwd();
    EXPECT_EQ(run_zef("to-local-file/full %dir/sub/"), "\"" + here + "/dir/sub/\"");
    EXPECT_EQ(run_zef("to-local-file/full %\"\""), "\"" + here + "/\"");
}

TEST_F(files_test, source_form_quotes_what_a_bare_file_cannot_hold) {
    check({
        {"mold %a.txt", "\"%a.txt\""},
        {"mold %\"my file.txt\"", "{%\"my file.txt\"}"},
        {"mold %\"\"", "{%\"\"}"},
        {"mold %\"100%\"", "{%\"100%\"}"},
        {"mold %\"a^(22)b^^\"", "{%\"a^^(22)b^^^^\"}"},
        {"form %\"my file.txt\"", "\"my file.txt\""},
        {"mold/part %abcdef 3", "\"%ab\""},
        {"f: %\"a^(22)b c^/^^\" equal? f pick transcode mold f 1", "true"},
    });
    // Characters above 126 stay bare.
    cell f = make_string("café", TYPE_FILE);
    EXPECT_EQ(utf8_of(make_string(molded(f).substr(0, 4))), "%caf");
    EXPECT_EQ(molded(f).size(), 5u);
}

TEST(file_paths, directory_paths_are_told_by_their_text) {
    ensure_runtime();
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
    cell f = make_string_from({'a', 0, 'b'});
    std::string out;
    EXPECT_FALSE(file::to_OS_path(&f, out));
    cell ok = make_string("a//b", TYPE_FILE);
    EXPECT_TRUE(file::to_OS_path(&ok, out));
    EXPECT_EQ(out, "a/b");
}

TEST_F(files_test, reading_text_bytes_and_lines) {
    scratch_dir dir;
    dir.put("crlf.txt", "a\r\nb\rc");
    dir.put("bom.txt", "\xEF\xBB\xBFhi");
    dir.put("lines.txt", "a\r\nb\n\nc");
    dir.put("one.txt", "a\n");
    dir.put("empty.txt", "");
    dir.put("ten.txt", "0123456789");
    dir.put("three.txt", "abc");
    dir.put("bad.txt", "a\xFF");
    check({
        {"read %crlf.txt", "\"a^/b^/c\""},
        {"read %bom.txt", "\"hi\""},
        {"read/binary %crlf.txt", "#{610D0A620D63}"},
        {"read/lines %lines.txt", "[\"a\" \"b\" \"\" \"c\"]"},
        {"read/lines %one.txt", "[\"a\"]"},
        {"read %empty.txt", "\"\""},
        {"read/binary %empty.txt", "#{}"},
        {"read/lines %empty.txt", "[]"},
        {"read/part %ten.txt 0", "\"\""},
        {"read/binary/part %three.txt 5", "#{616263}"},
        {"read/seek %ten.txt 2", "\"23456789\""},
        {"read/seek/part %ten.txt 2 3", "\"234\""},
        {"read/seek %ten.txt 20", "\"\""},
        {"read/part %ten.txt \"x\"", "*** Script Error: invalid /part argument: \"x\""},
        {"read %missing.txt", "*** Access Error: cannot open: %missing.txt"},
        {"read %ten.txt/", "*** Access Error: cannot open: %ten.txt/"},
        {"read %bad.txt", "*** Access Error: invalid UTF-8 encoding: #{FF}"},
        {"read/binary %bad.txt", "#{61FF}"},
        {"read/info %three.txt", "\"abc\""},
        {"read/as %three.txt 'utf-8", "*** Internal Error: reserved for future use (or not yet implemented)"},
    });
}

TEST_F(files_test, reading_what_reports_no_size) {
    scratch_dir dir;
    std::string stat = run_zef("read %/proc/self/stat");
    EXPECT_GT(stat.size(), 10u);
    EXPECT_EQ(run_zef("read/binary/seek/part %/proc/self/cmdline 0 1").size(), 5u);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "x\r\ny", 4), 4);
    close(fds[1]);
    std::string source = "read to file! \"/proc/self/fd/" + std::to_string(fds[0]) + "\"";
    EXPECT_EQ(run_zef(source), "\"x^/y\"");
    close(fds[0]);
}

TEST_F(files_test, writing_values) {
    scratch_dir dir;
    run_zef("write %lf.txt \"a^/b\"");
    EXPECT_EQ(dir.get("lf.txt"), "a\nb");
    run_zef("write/binary %lf.txt \"a^/b\"");
    EXPECT_EQ(dir.get("lf.txt"), "a\nb");
    run_zef("write %bin.dat #{00FF0D0A}");
    EXPECT_EQ(dir.get("bin.dat"), std::string("\0\xFF\r\n", 4));
    run_zef("write %block.txt [1 \"two\" %three]");
    EXPECT_EQ(dir.get("block.txt"), "[1 \"two\" %three]");
    run_zef("write/lines %lines.txt [1 \"two\" %three #{01}]");
    EXPECT_EQ(dir.get("lines.txt"), "1\ntwo\nthree\n\x01\n");
    run_zef("write/lines %line.txt \"one\"");
    EXPECT_EQ(dir.get("line.txt"), "one\n");
    run_zef("write/part %part.txt \"héllo\" 2");
    EXPECT_EQ(dir.get("part.txt"), "h\xC3\xA9");
    run_zef("write/part %part.txt #{010203} 0");
    EXPECT_EQ(dir.get("part.txt"), "\x01\x02\x03");
    run_zef("write/part %part.txt \"abc\" 0");
    EXPECT_EQ(dir.get("part.txt"), "");
    EXPECT_EQ(run_zef("write %x.txt \"x\""), "unset");
    check({
        {"write/part %p.txt \"abc\" \"x\"", "*** Script Error: invalid /part argument: \"x\""},
        {"write/seek %p.txt \"abc\" 'x", "*** Script Error: invalid /seek argument: x"},
        {"write %no/such/dir.txt \"x\"", "*** Access Error: cannot open: %no/such/dir.txt"},
        {"write/allow %p.txt \"x\" [read]", "*** Internal Error: reserved for future use (or not yet implemented)"},
    });
}

TEST_F(files_test, writing_with_append_and_offset) {
    scratch_dir dir;
    dir.put("f.txt", "0123456789");
    run_zef("write %f.txt \"ab\"");
    EXPECT_EQ(dir.get("f.txt"), "ab");
    run_zef("write/append %f.txt \"cd\"");
    EXPECT_EQ(dir.get("f.txt"), "abcd");
    dir.put("f.txt", "0123456789");
    run_zef("write/seek %f.txt \"XY\" 3");
    EXPECT_EQ(dir.get("f.txt"), "012XY56789");
    run_zef("write/seek %f.txt \"Z\" 0");
    EXPECT_EQ(dir.get("f.txt"), "Z12XY56789");
    run_zef("write/append/seek %f.txt \"!\" 1");
    EXPECT_EQ(dir.get("f.txt"), "Z12XY56789!");
    run_zef("write/append %new.txt \"n\"");
    EXPECT_EQ(dir.get("new.txt"), "n");
}

TEST_F(files_test, directory_listings) {
    scratch_dir dir;
    dir.put("a.txt", "");
    ASSERT_EQ(mkdir((dir.path() + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("sub", (dir.path() + "/link").c_str()), 0);
    dir.put("sub/in.txt", "");
    ASSERT_EQ(mkdir((dir.path() + "/empty").c_str(), 0700), 0);
    check({
        {"sort read %./", "[%a.txt %empty/ %link/ %sub/]"},
        {"sort read %.", "[%a.txt %empty/ %link/ %sub/]"},
        {"read %sub/", "[%in.txt]"},
        {"sort read %sub/..", "[%a.txt %empty/ %link/ %sub/]"},
        {"read %empty/", "[]"},
        {"read %nothing/", "*** Access Error: cannot open: %nothing/"},
    });
    EXPECT_NE(run_zef("read %/"), "[]");
}

TEST_F(files_test, query_delete_and_rename) {
    scratch_dir dir;
    dir.put("a.txt", "a");
    dir.put("b.txt", "b");
    ASSERT_EQ(mkdir((dir.path() + "/d").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir.path() + "/full").c_str(), 0700), 0);
    dir.put("full/x", "");
    check({
        {"type? query %a.txt", "date!"},
        {"type? query %d/", "date!"},
        {"query %a.txt/", "none"},
        {"query %missing", "none"},
        {"d: query %a.txt d/zone", "0:00:00"},
        {"d: query %a.txt (now/utc - d) < 0:01:00", "true"},
        {"rename %a.txt %b.txt", "false"},
        {"rename %a.txt %c.txt", "true"},
        {"rename %c.txt %d", "false"},
        {"rename %missing %e.txt", "false"},
        {"delete %c.txt", "true"},
        {"delete %c.txt", "false"},
        {"delete %full/", "false"},
        {"delete %d", "true"},
    });
    EXPECT_EQ(dir.get("b.txt"), "b");
    struct stat st;
    EXPECT_NE(stat((dir.path() + "/c.txt").c_str(), &st), 0);
    EXPECT_EQ(stat((dir.path() + "/full/x").c_str(), &st), 0);
}

TEST(simple_io_calls, make_dir_and_exists) {
    ensure_runtime();
    scratch_dir dir;
    EXPECT_TRUE(simple_io::make_dir("made"));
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
    EXPECT_EQ(simple_io::seek(fd, 2), 2);
    uint8_t buffer[8];
    EXPECT_EQ(simple_io::read_data(fd, buffer, 8), 3);
    simple_io::close_file(fd);
    EXPECT_EQ(simple_io::open_file("missing", simple_io::MODE_READ), -1);
}

}  // namespace
