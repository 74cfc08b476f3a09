// The routines of the terminal backend that the GUI framework's boot code
// makes as global words. Their arguments are checked against the spec and
// left in the routine's frame.
#include "gui/utilities.h"
#include "library/routines.h"
#include "runtime/stack.h"

namespace zef::library {

namespace {

using routine::machine_value;

machine_value find_flag_q_r(const machine_value*) {
    machine_value r;
    r.i = gui::find_flag_q(stack::arg(0), stack::arg(1)) ? 1 : 0;
    return r;
}

const routine_def GUI_ROUTINES[] = {
    {"find-flag?", find_flag_q_r},
};

}  // namespace

routine_table gui_routines() {
    return {GUI_ROUTINES, uint32_t(sizeof GUI_ROUTINES / sizeof GUI_ROUTINES[0]), false};
}

}  // namespace zef::library
