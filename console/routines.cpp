// The console's routines: line input for `ask` and `input`, raw reads of
// standard input, the start of `system/console`, and the private
// configuration file. Every one is made with cell arguments (args[i] is
// the frame's argument cell i) and leaves its result in the frame's first
// cell, as the library's routines do.
#include "console/console_io.h"
#include "library/routines.h"
#include "runtime/datatypes/logic.h"
#include "runtime/eval/stack.h"
#include "runtime/series.h"

namespace zef::library {

namespace {

using routine::machine_value;
using namespace console;

machine_value first_cell() {
    machine_value r;
    r.c = stack::arguments();
    return r;
}

machine_value set_buffer_history_r(const machine_value* args) {
    set_buffer_history(args[0].c, args[1].c);
    return first_cell();
}

machine_value read_input_r(const machine_value* args) {
    read_input(args[0].c, args[1].c->data1 != 0);
    return first_cell();
}

machine_value terminate_console_r(const machine_value*) {
    *stack::arguments() = UNSET_CELL;
    return first_cell();
}

machine_value input_stdin_r(const machine_value*) {
    input_stdin(stack::arguments());
    return first_cell();
}

machine_value read_stdin_r(const machine_value* args) {
    read_stdin(args[0].c, int32_t(args[1].c->data2));
    return first_cell();
}

machine_value init_r(const machine_value* args) {
    init(args[0].c);
    return first_cell();
}

machine_value create_private_file_r(const machine_value* args) {
    create_private_file(args[0].c);
    return first_cell();
}

const routine_def CONSOLE_ROUTINES[] = {
    {"_set-buffer-history", set_buffer_history_r},
    {"_read-input", read_input_r},
    {"_terminate-console", terminate_console_r},
    {"input-stdin", input_stdin_r},
    {"read-stdin", read_stdin_r},
    {"init", init_r},
    {"_create-private-file", create_private_file_r},
};

}  // namespace

routine_table console_routines() {
    return {CONSOLE_ROUTINES, uint32_t(sizeof CONSOLE_ROUTINES / sizeof CONSOLE_ROUTINES[0])};
}

}  // namespace zef::library
