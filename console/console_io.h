// What the console's routines do below the language: the window title and
// terminal set-up of `system/console/init`, the line input of `ask` and
// `input` through the line editor, raw reads of standard input, and the
// configuration file made private. The routine values themselves are made
// by the boot code, which names each body here.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::console {

// system/console/init: the title (from the string's index) kept for the
// session, the terminal, the pending string, and 80x50 when the terminal
// reports no size.
void init(cell* title);

// _open-session: the console's loop begins. On a terminal the window title
// that init was given goes up, the terminal's own kept to be given back on
// every way out; with standard input a terminal, Ctrl-C from then on
// interrupts the evaluation instead of ending the process. Once only.
void open_session();

// What a safe point does after Ctrl-C at the console: the evaluation that
// the console started unwinds as `halt` makes it, to the console's catch.
// Between evaluations (the console's own code running) nothing is cut
// short and the request is dropped.
void interrupt_evaluation();
// Whether an evaluation that the console started is under way.
bool console_evaluating();
// Unwinds that evaluation as `halt` does.
void halt_evaluation();

// _set-buffer-history and _read-input: one line into the string; false
// when there is none for code that asked (Ctrl-D on an empty line, the
// terminal gone, piped input over). Ctrl-C ends a script as it does
// anywhere else in it (status 130) and halts an evaluation the console
// started. At the console's own prompt the editor's "q" stands for all
// three, and piped input that has ended answers empty lines.
void set_buffer_history(cell* line, cell* history);
bool read_input(cell* prompt, bool hidden);
// _stop-at-input-end: the console's loop asks it before each line; once
// piped input has ended nothing more can ever come, and the process ends
// with status 0. A script's own `ask` answers none instead.
void stop_at_input_end();

// input-stdin: a new string of one line of standard input, in `result`.
void input_stdin(cell* result);
// read-stdin: up to `length` bytes into the binary at its index, within
// the room it already has; the tail moves on by the count read.
void read_stdin(cell* buffer, int32_t length);

// _private-directory: the directory (and its missing parents) made with
// mode 0700, or checked to be a real directory of this user's that nobody
// else can write; access/cannot-open when it is not, access/no-create when
// it cannot be made.
void private_directory(cell* dir);
// _write-private-file: the binary from its index written as a new file of
// mode 0600 renamed over the file (platform::write_private_file);
// access/cannot-write when that fails.
void write_private_file(cell* file, cell* data);

// The editor's view of system/console/size and of the completion
// function, installed by init.
void install_hooks();

}  // namespace zef::console

namespace zef::console {

// Opens a frame holding the block of the text's values, bound as a
// script's; answers the block's cell, for the interpreter to evaluate.
cell* open_code_frame(const char* text);

// The last step of start-up: `cli-console-ctx/launch`, evaluated where no
// try is active, so that an error escaping it ends the process with status
// -2. False, and nothing done, while the console's boot code has not
// defined the context.
bool launch();

}  // namespace zef::console
