// The console's routines: line input for `ask` and `input`, raw reads of
// standard input, the start of `system/console`, and the private
// configuration file. Every one is made with cell arguments (args[i] is
// the frame's argument cell i) and answers the cell of its result: its
// first argument, as a routine without a return type does, or for
// `input-stdin` the string it made.
#include "console/console_io.h"
#include "library/routines.h"
#include "runtime/base/value.h"
#include "runtime/core/stack.h"

namespace zef::library {

namespace {

using routine::machine_value;

machine_value set_buffer_history_r(const machine_value* args) {
    console::set_buffer_history(args[0].c, args[1].c);
    return answer_cell(args[0].c);
}

// None when there is no line for the code that asked.
machine_value read_input_r(const machine_value* args) {
    if (console::read_input(args[0].c, logic_value(args[1].c) != 0)) return answer_cell(args[0].c);
    return answer_cell(stack::push(none_value));
}

machine_value open_session_r(const machine_value*) {
    console::open_session();
    return answer_cell(nullptr);
}

machine_value stop_at_input_end_r(const machine_value*) {
    console::stop_at_input_end();
    return answer_cell(nullptr);
}

// Nothing is left to close on this platform.
machine_value terminate_console_r(const machine_value*) { return answer_cell(nullptr); }

machine_value input_stdin_r(const machine_value*) {
    cell* line = stack::push_star();
    console::input_stdin(line);
    return answer_cell(line);
}

machine_value read_stdin_r(const machine_value* args) {
    console::read_stdin(args[0].c, integer_value(args[1].c));
    return answer_cell(args[0].c);
}

machine_value init_r(const machine_value* args) {
    console::init(args[0].c);
    return answer_cell(args[0].c);
}

machine_value private_directory_r(const machine_value* args) {
    console::private_directory(args[0].c);
    return answer_cell(args[0].c);
}

machine_value write_private_file_r(const machine_value* args) {
    console::write_private_file(args[0].c, args[1].c);
    return answer_cell(args[0].c);
}

const routine_def CONSOLE_ROUTINES[] = {
    {"_set-buffer-history", set_buffer_history_r},
    {"_read-input", read_input_r},
    {"_open-session", open_session_r},
    {"_stop-at-input-end", stop_at_input_end_r},
    {"_terminate-console", terminate_console_r},
    {"input-stdin", input_stdin_r},
    {"read-stdin", read_stdin_r},
    {"init", init_r},
    {"_private-directory", private_directory_r},
    {"_write-private-file", write_private_file_r},
};

}  // namespace

routine_table console_routines() {
    return {CONSOLE_ROUTINES, uint32_t(sizeof CONSOLE_ROUTINES / sizeof CONSOLE_ROUTINES[0])};
}

}  // namespace zef::library
