/*
 * Drives the terminal line editor with scripted keys and checks the returned line, the history and
 * the raw text written to the screen. The fixture attaches a test terminal that takes its keys
 * from `keys` and `next` and writes into `screen`; `ask` loads the keys, hands over line and
 * history, runs the edit and reads the line back. The remaining tests call cell measuring, piped
 * line reading, key decoding and the cursor query directly. Two of those put pipes in place of the
 * process's own input, so they must restore it before they can fail.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/block.h"
#include "runtime/datatypes/text/string.h"
#include "runtime/platform/line_editor.h"
#include "runtime/platform/terminal.h"
#include "tests/unit/runtime_fixture.h"

using namespace zef;
namespace io = zef::terminal_io;

namespace {

// Kept outside the fixture because `scripted_key` takes no arguments; `ask` resets both before
// each edit.
std::vector<int32_t> keys;
size_t next = 0;
// Once the script is used up it goes on giving 13, Enter, so an edit ends even when a test lists
// no Enter.
int32_t scripted_key() { return next < keys.size() ? keys[next++] : 13; }

// Reads from index 0 whatever the cell's head and narrows each character to one char, which suits
// the ASCII lines used here.
std::string text_of(const cell* s) {
    memory::series_buffer* b = series_buffer_of(s);
    std::string out;
    for (uint32_t i = 0; i < b->length(); i++) out += char(string::char_at(b, i));
    return out;
}

std::vector<int32_t> typed(const std::string& s) { return std::vector<int32_t>(s.begin(), s.end()); }

class line_editor_test : public ::testing::Test {
protected:
    std::string screen;
    // Declared after `screen`, so the string it writes to is built before it and destroyed after
    // it.
    terminal::test_terminal term{scripted_key, &screen, 40, 10};
    cell* history = nullptr;

    void SetUp() override {
        zef::test_support::ensure_runtime();
        terminal::attach_test_terminal(&term);
        terminal::init();
        history = block::make_in(&root_cell, 4);
    }
    // `term` dies with the fixture, so the attached pointer must not outlive the test.
    void TearDown() override { terminal::attach_test_terminal(nullptr); }

    // One `ask`: the keys, ending in Enter unless they end the line themselves.
    std::string ask(std::vector<int32_t> k, bool hidden = false, const char* question = ">> ") {
        keys = std::move(k);
        next = 0;
        cell* line = block::make_in(&root_cell, 1);  // a slot that the collector sees
        string::make_at(line, 1);
        cell* prompt = block::make_in(&root_cell, 1);
        string::make_at(prompt, 8);
        string::append_text(prompt, question);
        // Binds the line and history that `edit` then works on, which is why a test may swap
        // `history` between two calls of `ask`.
        terminal::setup(line, history);
        terminal::edit(prompt, hidden);
        // The buffer is looked up through the cell only after the edit, so it does not matter if
        // the string moved while it grew.
        return text_of(line);
    }
    std::string newest() { return text_of(block::zs_abs_at(history, 0)); }
    int32_t history_length() { return int32_t(series_buffer_of(history)->length()); }
};

}  // namespace

TEST_F(line_editor_test, editing_keys) {
    using K = std::vector<int32_t>;
    EXPECT_EQ(ask(typed("abc")), "abc");
    K moves = typed("abc");
    // Two steps left from the end of "abc" put the cursor after "a", so X lands there: "aXbc".
    moves.insert(moves.end(), {io::KEY_LEFT, io::KEY_LEFT, 'X'});
    EXPECT_EQ(ask(moves), "aXbc");
    // The script goes on from "aXbc": Home and Delete take the "a", End and 127 take the "c",
    // leaving "Xb".
    moves.insert(moves.end(), {io::KEY_HOME, io::KEY_DELETE, io::KEY_END, 127});
    EXPECT_EQ(ask(moves), "Xb");
    K kill = typed("abcd");
    // To the start, one step right past "a", then cut the rest, "bcd".
    kill.insert(kill.end(), {1, 6, 11});  // Ctrl-A, Ctrl-F, Ctrl-K
    EXPECT_EQ(ask(kill), "a");
    EXPECT_EQ(ask({3}), "q");                      // Ctrl-C
    EXPECT_EQ(ask({'a', 'b', 3}), "q");            // whatever the line held
    EXPECT_EQ(ask({4}), "q");                      // Ctrl-D on an empty line
    EXPECT_EQ(ask({'a', 4, 13}), "a");             // at the end: nothing
    // Ctrl-B steps back over "b", so Ctrl-D finds a character under the cursor.
    EXPECT_EQ(ask({'a', 'b', 2, 4, 13}), "a");     // inside: deletes
    EXPECT_EQ(ask({'a', 27}), "a\x1b");            // Esc ends the line after the text
}

TEST_F(line_editor_test, history_records_new_lines_newest_first_without_repeats) {
    ask(typed("a"));
    ask(typed("a"));
    ask(typed("b"));
    ask(typed("a"));
    // The second "a" equals the newest entry and is skipped; the last one is recorded because "b"
    // lies between. The entries are a, b, a, so only a direct repeat is dropped.
    EXPECT_EQ(history_length(), 3);
    EXPECT_EQ(newest(), "a");
    ask(typed("secret"), true);
    EXPECT_EQ(history_length(), 3);  // hidden input is never recorded
}

TEST_F(line_editor_test, history_browsing) {
    // Each check starts from the same history, since Enter records the line.
    auto browse = [this](std::vector<int32_t> k) {
        // Replaces the fixture's member, which `ask` passes on; appending in this order puts "new"
        // at the head, where the newest entry belongs.
        history = block::make_in(&root_cell, 4);
        for (const char* entry : {"new", "mid", "old"}) {
            cell s;
            string::make_at(&s, 4);
            string::append_text(&s, entry);
            block::append_copy(history, &s);
        }
        return ask(std::move(k));
    };
    int32_t up = io::KEY_UP, down = io::KEY_DOWN;
    EXPECT_EQ(browse({up}), "new");
    EXPECT_EQ(browse({up, up, up}), "old");
    EXPECT_EQ(browse({up, up, up, up}), "");          // past the oldest: empty
    EXPECT_EQ(browse({up, up, up, up, down}), "mid");  // then the second-oldest
    EXPECT_EQ(browse({up, down, down}), "");
    EXPECT_EQ(browse({down}), "");
    history = block::make_in(&root_cell, 4);
    EXPECT_EQ(ask({up}), "");  // an empty history
}

TEST_F(line_editor_test, hidden_input_shows_stars_and_the_prompt_plainly) {
    screen.clear();
    EXPECT_EQ(ask(typed("pw"), true, "key: "), "pw");
    EXPECT_NE(screen.find("key: "), std::string::npos);
    // Counts over the raw output, not a final picture of the screen, so drawing the first star
    // again for the second key would give 3.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), '*'), 2);
    EXPECT_EQ(screen.find("pw"), std::string::npos);
}

TEST(line_display_test, cells_of_prompts_and_lines) {
    std::string out;
    // Colour sequences take no cells; a tab takes four.
    EXPECT_EQ(terminal::measure_for_test(U"\x1b[1;31m>> \x1b[0m", 80, 80, &out, false), 3);
    // The sequences count no cells but still have to reach the output unchanged.
    EXPECT_EQ(out, "\x1b[1;31m>> \x1b[0m");
    EXPECT_EQ(terminal::measure_for_test(U"a\tb", 80, 80, nullptr, false), 6);
    // A wide character never starts in a row's last cell: it leaves the
    // cell empty and takes two cells of the next row.
    EXPECT_EQ(terminal::measure_for_test(U"abc\u4E2D", 4, 4, nullptr, false), 6);
    // Here two cells are left in the row, just enough, so nothing is skipped.
    EXPECT_EQ(terminal::measure_for_test(U"ab\u4E2D", 4, 4, nullptr, false), 4);
    // The combining accent shares the cell of the "e".
    EXPECT_EQ(terminal::measure_for_test(U"e\u0301", 80, 80, nullptr, false), 1);
    EXPECT_EQ(terminal::measure_for_test(U"\U0001F600", 80, 80, &out, true), 2);
    // Only the star is there, so a call starts `out` afresh instead of adding to the earlier text.
    EXPECT_EQ(out, "*");
    // The edited text's control characters are shown, never carried out:
    // C0 and DEL in caret notation, two cells, C1 as U+FFFD; the second
    // cell of a caret pair may open the next row.
    EXPECT_EQ(terminal::measure_for_test(U"a\x1b[7mb\x7f\x85", 80, 80, &out, false, true), 10);
    EXPECT_EQ(out, "a^[[7mb^?\xEF\xBF\xBD");
    // With three columns the row holds "ab^" and the next "Ac", with no cell left empty. The
    // literal is split because "c" would otherwise be read as part of the hex escape.
    EXPECT_EQ(terminal::measure_for_test(U"ab\x01" U"c", 3, 3, &out, false, true), 5);
    EXPECT_EQ(out, "ab^Ac");
    // Hidden text gives one star per character, so the escape counts once and not as a caret pair.
    EXPECT_EQ(terminal::measure_for_test(U"\x1b[7m", 80, 80, &out, true, true), 4);
    EXPECT_EQ(out, "****");
}

TEST_F(line_editor_test, a_recalled_line_shows_its_escape_and_keeps_it) {
    cell entry;
    string::make_at(&entry, 8);
    string::append_text(&entry, "\x1b[7mX");
    block::append_copy(history, &entry);
    screen.clear();
    EXPECT_EQ(ask({io::KEY_UP}), "\x1b[7mX");
    EXPECT_NE(screen.find("^[[7mX"), std::string::npos);
    // Sent raw, this sequence would switch the terminal to reverse video.
    EXPECT_EQ(screen.find("\x1b[7m"), std::string::npos);
}

TEST_F(line_editor_test, a_line_ending_at_the_end_of_a_row_moves_to_the_next) {
    screen.clear();
    // ">> " and 37 characters fill the 40 columns exactly.
    ask(typed(std::string(37, 'x')));
    EXPECT_NE(screen.find("x\n"), std::string::npos);
}

TEST(piped_input_test, lines_come_as_utf8_with_carriage_returns_kept) {
    zef::test_support::ensure_runtime();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Four cases in one input: a carriage return before the line feed, a two-byte character, a
    // stray byte, and a last line with no line feed.
    const char input[] = "one\r\nt\xC3\xA9st\n\xFFx\nlast";
    ASSERT_EQ(write(fds[1], input, sizeof input - 1), ssize_t(sizeof input - 1));
    // Without this the reader would wait for more input and never see the end.
    close(fds[1]);
    int saved = dup(0);
    dup2(fds[0], 0);
    close(fds[0]);

    std::vector<std::string> lines;
    std::vector<uint32_t> second;
    while (!terminal::input_ended()) {
        cell s;
        string::make_at(&s, 4);
        terminal::stdin_readline(&s);
        memory::series_buffer* b = series_buffer_of(&s);
        std::string line;
        // Narrowed to a byte for easy comparison, which loses the difference between a character
        // and a raw byte.
        for (uint32_t i = 0; i < b->length(); i++) line += char(string::char_at(b, i) & 0xFF);
        // One line is stored already, so this is the second; its full character codes show that C3
        // A9 was decoded to E9.
        if (lines.size() == 1)
            for (uint32_t i = 0; i < b->length(); i++) second.push_back(string::char_at(b, i));
        lines.push_back(line);
    }
    // Restored before the assertions, since a failing ASSERT returns at once and would leave later
    // tests reading the pipe.
    dup2(saved, 0);
    close(saved);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "one\r");
    EXPECT_EQ(second, (std::vector<uint32_t>{'t', 0xE9, 's', 't'}));
    EXPECT_EQ(lines[2], "x");  // a byte that starts no character is dropped
    EXPECT_EQ(lines[3], "last");
}

TEST(key_decoding_test, escape_sequences_and_utf8) {
    // Static, so the inner lambda can use them without capturing anything.
    static std::string bytes;
    static size_t at;
    auto decode = [](const std::string& b) {
        bytes = b;
        at = 0;
        // The cast keeps bytes above 127 positive, so \xFF could not be mistaken for the -1 that
        // says no byte came.
        return io::decode_key([](int) { return at < bytes.size() ? int(uint8_t(bytes[at++])) : -1; });
    };
    EXPECT_EQ(decode("\x1b[A"), io::KEY_UP);
    EXPECT_EQ(decode("\x1b[D"), io::KEY_LEFT);
    EXPECT_EQ(decode("\x1bOH"), io::KEY_HOME);
    EXPECT_EQ(decode("\x1b[4~"), io::KEY_END);
    EXPECT_EQ(decode("\x1b[3~"), io::KEY_DELETE);
    // The modifier parameters "1;5" are dropped and the key decodes as a plain right arrow.
    EXPECT_EQ(decode("\x1b[1;5C"), io::KEY_RIGHT);
    EXPECT_EQ(decode("\x1b"), 27);  // nothing follows in time: a lone Esc
    // The payload bits 4, 38 and 2D of the three bytes join to 4E2D.
    EXPECT_EQ(decode("\xE4\xB8\xAD"), 0x4E2D);
    EXPECT_EQ(decode("\r"), 13);
    EXPECT_EQ(decode("\n"), 13);
    // A well-formed sequence with an unknown number gives 0, not its separate characters.
    EXPECT_EQ(decode("\x1b[99~"), 0);
}

TEST(cursor_report_test, keys_typed_before_the_report_are_kept_for_the_editor) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const char input[] = "a\x1b[A\x1b[12;34Rb";
    ASSERT_EQ(write(in[1], input, sizeof input - 1), ssize_t(sizeof input - 1));
    close(in[1]);
    // The question goes to a terminal of the test's own, which nobody reads.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
    int terminal_out = open(ptsname(master), O_WRONLY | O_NOCTTY);
    ASSERT_GE(terminal_out, 0);
    int saved_in = dup(0), saved_out = dup(1);
    dup2(in[0], 0);
    dup2(terminal_out, 1);
    close(in[0]);
    close(terminal_out);

    int32_t column = -1, row = -1;
    bool found = io::cursor_position(column, row);
    std::vector<int32_t> keys_after;
    // "a" and Up came before the report and "b" after it; all three must still arrive, in that
    // order.
    for (int i = 0; i < 3; i++) keys_after.push_back(io::read_key(nullptr));

    // Put back before the expectations, so that their messages reach the real output.
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    close(master);
    EXPECT_TRUE(found);
    // The report counts from 1 and the result from 0: 12;34 becomes row 11, column 33.
    EXPECT_EQ(row, 11);
    EXPECT_EQ(column, 33);
    EXPECT_EQ(keys_after, (std::vector<int32_t>{'a', io::KEY_UP, 'b'}));
}
