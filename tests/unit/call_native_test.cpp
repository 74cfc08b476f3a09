// call, browse and size? against real programs and files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "runtime/base/error_state.h"
#include "runtime/base/unwind.h"
#include "tests/unit/natives_support.h"

using namespace zef;
using namespace zef::test_support;

namespace {

using call_native_test = eval_test;

enum { WAIT, SHOW, CONSOLE, SHELL, INPUT, OUTPUT, ERROR };

// call with the refinements given (their arguments follow the command in
// the order input, output, error); the targets change through their nodes.
int32_t call(cell command, std::initializer_list<int> given, cell* in = nullptr, cell* out = nullptr,
             cell* err = nullptr) {
    std::vector<refined> with;
    // A stream left null drops its refinement altogether, so the given list holds only refinements
    // without an argument, such as WAIT and SHELL.
    if (in) with.push_back({INPUT, in});
    if (out) with.push_back({OUTPUT, out});
    if (err) with.push_back({ERROR, err});
    cell result = call_refined(natives::call_star, command, given, with);
    // The integer is an exit code, a process id when nothing is waited for, or -1 when the call
    // fails.
    return cell_ops::get_int(&result);
}

// Binary mode keeps line ends as written. A file that does not open gives an empty string.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string temp_path(const char* name) { return std::string(::testing::TempDir()) + name; }

TEST_F(call_native_test, output_lands_before_the_text_at_the_position_with_lf_line_ends) {
    cell out = make_string("X");
    EXPECT_EQ(call(make_string("echo hi"), {}, nullptr, &out), 0);
    EXPECT_EQ(utf8_of(out), "hi\nX");
    out = make_string("ab");
    // With the position at 1 the output goes between a and b. The shell's printf emits x, CR LF,
    // y, CR LF and the two UTF-8 bytes of é; each CR LF becomes LF. The head is set back to 0
    // afterwards so that the whole string is compared.
    set_series_head(&out, 1);
    call(make_string("printf 'x\\r\\ny\\r\\n\\303\\251'"), {SHELL}, nullptr, &out);
    set_series_head(&out, 0);
    EXPECT_EQ(utf8_of(out), "ax\ny\n\u00e9b");
}

TEST_F(call_native_test, binary_targets_take_the_bytes_as_they_are) {
    cell out = make_binary("[]");
    set_series_head(&out, 1);
    cell err = make_string("");
    // One call feeds both kinds of target: the binary keeps the CR and the byte 0377, which is not
    // valid UTF-8, while the string gets decoded text. The exit code 3 comes back although WAIT is
    // not given.
    EXPECT_EQ(call(make_string("printf 'a\\r\\n\\377'; echo e >&2; exit 3"), {SHELL}, nullptr, &out, &err), 3);
    memory::series_buffer* b = series_buffer_of(&out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->head_ptr()), b->length()), "[a\r\n\377]");
    EXPECT_EQ(utf8_of(err), "e\n");
}

TEST_F(call_native_test, input_from_strings_binaries_and_files) {
    cell out = make_string("");
    cell in = make_string("one\ntwo \u00e9\n");
    call(make_string("cat"), {}, &in, &out);
    EXPECT_EQ(utf8_of(out), "one\ntwo \u00e9\n");

    out = make_string("");
    in = make_binary("zzabc");
    // Skips zz, so only the three bytes from the position on reach wc.
    set_series_head(&in, 2);
    call(make_string("wc -c"), {}, &in, &out);
    // atoi skips the leading blanks that some versions of wc print.
    EXPECT_EQ(std::atoi(utf8_of(out).c_str()), 3);

    std::string path = temp_path("zef_call_input.txt");
    std::ofstream(path) << "from a file";
    out = make_string("");
    in = make_string(path, TYPE_FILE);
    call(make_string("cat"), {}, &in, &out);
    EXPECT_EQ(utf8_of(out), "from a file");
    in = make_string(path + ".missing", TYPE_FILE);
    // An input file that cannot be opened gives the same -1 as a program that cannot be started.
    EXPECT_EQ(call(make_string("cat"), {}, &in, &out), -1);
    std::remove(path.c_str());
}

TEST_F(call_native_test, output_files_are_appended_to) {
    std::string path = temp_path("zef_call_output.txt");
    std::ofstream(path) << "old\n";
    cell file = make_string(path, TYPE_FILE);
    call(make_string("echo new"), {}, nullptr, &file);
    // Without SHELL a redirection in the command would be a plain argument, so the command starts
    // sh itself. The file already holds two lines by then, and the error text must follow them.
    call(make_string("sh -c 'echo err >&2'"), {}, nullptr, nullptr, &file);
    EXPECT_EQ(read_file(path), "old\nnew\nerr\n");
    std::remove(path.c_str());
}

TEST_F(call_native_test, exit_codes_process_ids_and_failures) {
    EXPECT_EQ(call(make_string("false"), {WAIT}), 1);
    EXPECT_EQ(call(make_string("exit 7"), {WAIT, SHELL}), 7);
    // Without WAIT the result is the id of the new process instead of its exit code.
    int32_t pid = call(make_string("true"), {});
    EXPECT_GT(pid, 0);
    EXPECT_EQ(call(make_string("no-such-program-xyz"), {WAIT}), -1);
    EXPECT_EQ(call(make_string("no-such-program-xyz"), {}), -1);
    cell empty = make_string("echo");
    set_series_head(&empty, 4);  // nothing from the position: nothing runs
    EXPECT_EQ(call(empty, {WAIT}), 0);
    // The explicit length 6 keeps the NUL and the x after it. Cut at the NUL the command would be
    // a plain true and give 0; -1 shows that it is refused.
    EXPECT_EQ(call(make_string(std::string("true\0x", 6)), {WAIT}), -1);
    EXPECT_EQ(call(make_string("/bin/true", TYPE_FILE), {WAIT}), 0);
}

TEST_F(call_native_test, without_the_shell_arguments_reach_the_program_literally) {
    std::string victim = temp_path("zef_call_victim");
    std::ofstream(victim) << "x";
    cell out = make_string("");
    // Quotes still group words, so printf gets two arguments after its format and repeats the
    // format for each, ending both with a bar. The semicolon and $( ) stay text, and the file that
    // rm would have deleted must still exist.
    call(make_string("printf '%s|' 'a; rm -f " + victim + "' '$(echo no)'"), {}, nullptr, &out);
    EXPECT_EQ(utf8_of(out), "a; rm -f " + victim + "|$(echo no)|");
    EXPECT_EQ(access(victim.c_str(), F_OK), 0);
    std::remove(victim.c_str());
}

TEST_F(call_native_test, a_child_writing_while_it_is_fed_a_megabyte_finishes) {
    // A megabyte is more than a pipe holds by default. If the caller wrote all the input before
    // reading, cat would block on its full output pipe and both sides would wait forever.
    cell in = make_string(std::string(1 << 20, 'q'));
    cell out = make_string("");
    EXPECT_EQ(call(make_string("cat"), {}, &in, &out), 0);
    EXPECT_EQ(series_buffer_of(&out)->length(), 1u << 20);
}

TEST_F(call_native_test, checked_calls_refuse_other_stream_types) {
    cell bad = integer_cell(1);
    // The final true asks for the argument types to be checked, which is what turns the integer
    // into an error.
    EXPECT_THROW(call_refined(natives::call_star, make_string("cat"), {}, {{INPUT, &bad}}, true), unwind);
    EXPECT_EQ(last_error.id, err::script_expect_arg);
}

TEST_F(call_native_test, size_of_files_and_none_for_directories_and_missing_files) {
    std::string path = temp_path("zef_size.txt");
    std::ofstream(path) << "12345";
    cell size = call_native(natives::size_q_star, {make_string(path, TYPE_FILE)});
    ASSERT_EQ(type_of(&size), uint32_t(TYPE_INTEGER));
    EXPECT_EQ(cell_ops::get_int(&size), 5);
    std::remove(path.c_str());
    const char* none_cases[] = {"./", ".", "..", "/tmp", "/tmp/", "zef-missing-file", ""};
    for (const char* p : none_cases) {
        cell r = call_native(natives::size_q_star, {make_string(p, TYPE_FILE)});
        EXPECT_EQ(type_of(&r), uint32_t(TYPE_NONE)) << p;
    }
}

TEST_F(call_native_test, browse_hands_the_target_to_the_opener_as_one_argument) {
    std::string dir = temp_path("zef_browse_bin");
    mkdir(dir.c_str(), 0700);
    std::string log = dir + "/args";
    std::string opener = dir + "/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << log << ".tmp && mv " << log
                          << ".tmp " << log << "\n";
    chmod(opener.c_str(), 0700);
    std::string path = getenv("PATH");
    // Our directory goes first in PATH, so this xdg-open is found before an installed one.
    setenv("PATH", (dir + ":" + path).c_str(), 1);
    cell r = call_native(natives::browse_star, {make_string("-x a;b $(c)", TYPE_FILE)});
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(type_of(&r), uint32_t(TYPE_UNSET));
    // browse does not wait for the opener, so the log is polled for up to 200 times 10 ms, about
    // two seconds.
    for (int i = 0; i < 200 && access(log.c_str(), F_OK) != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // One bar means one argument, spaces and shell characters included. The leading ./ keeps a
    // name that starts with a dash from being read as an option.
    EXPECT_EQ(read_file(log), "./-x a;b $(c)|");
    std::remove(log.c_str());
    std::remove(opener.c_str());
    rmdir(dir.c_str());
}

}  // namespace
