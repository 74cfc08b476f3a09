// The console's line editor: one line read for `ask` and `input`, edited in
// a raw terminal with history, completion and hidden input, and drawn
// across as many screen rows as it needs; from a pipe or a file, one UTF-8
// line read as it comes, with no prompt.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/base/cell.h"

namespace zef::terminal {

// Completion of the line at its cursor: a block of candidates (first the
// line with the common part completed when there are several), or null.
using complete_fn = cell* (*)(cell* line_at_cursor);

// The console's visible size, kept by the console object: read as the
// starting geometry and updated whenever the editor reads the terminal's.
using size_reader = bool (*)(int32_t& width, int32_t& height);
using size_writer = void (*)(int32_t width, int32_t height);

// What the console installs; an empty slot means the service is not there.
struct services {
    complete_fn complete_input;
    size_reader read_console_size;
    size_writer write_console_size;
};
extern services hooks;

void init();
void init_globals();
bool is_console();
// True once piped input has ended: every later read gives an empty line.
bool input_ended();

// How the last line that edit read came to its end. The editor itself
// turns Ctrl-C, Ctrl-D on an empty line and a lost terminal into the line
// "q"; what that means is for the caller to say (quit at the console's
// prompt, none or an interruption in code that asked).
enum class line_end {
    entered,      // Enter, or a line of piped input
    interrupted,  // Ctrl-C
    closed,       // Ctrl-D on an empty line, the terminal gone, piped input over
};
line_end last_line_end();

// The string that receives the line (its text replaced, its index left at
// its head) and the history block, newest line first.
void setup(cell* line, cell* history);
void edit(cell* prompt, bool hidden);
// Appends one line of standard input to the string, without its line feed;
// false, and nothing appended, once the input has ended.
bool stdin_readline(cell* s);

// For tests: the editor's drawing goes to this sink instead of the terminal,
// and keys come from the source; the geometry is fixed.
struct test_terminal {
    int32_t (*next_key)();
    std::string* screen;
    int32_t columns;
    int32_t rows;
};
void attach_test_terminal(const test_terminal* t);

// The cells that a prompt, or with `edited` the edited text, takes when
// drawn from a column.
int32_t measure_for_test(const std::u32string& text, int32_t room, int32_t columns, std::string* rendered,
                         bool hidden, bool edited = false);

}  // namespace zef::terminal
