// The language's side of running another program: the call native's
// streams come from and go to string!, binary! and file! values.
#pragma once

#include <string>

#include "runtime/base/cell.h"

namespace zef::platform {

struct call_flags {
    bool wait;
    bool show;  // no windows here: accepted and ignored
    bool console;
    bool shell;
};

// Runs the command (UTF-8 text) with the given streams (null when not
// given): a string! input goes as UTF-8 from its position, a binary! as
// its bytes from its position, a file! is read; output and error are
// inserted at the position of a string! or binary!, or appended to a
// file!. Stores the integer! result in the current frame's result slot:
// the exit code, the process id when not waiting, or -1 when the program
// could not be started.
void call_process(const std::string& command, const call_flags& flags, cell* input, cell* output,
                  cell* error);

// Inserts collected output at the target's position: the bytes as they
// are into a binary!, decoded from UTF-8 with CR LF turned into LF into a
// string!. Malformed UTF-8 raises access/invalid-utf8.
void append_output(cell* target, const std::string& bytes);

}  // namespace zef::platform
