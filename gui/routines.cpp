// The routines of the terminal backend that the GUI framework's boot code
// makes as global words. Their arguments are checked against the spec and
// left in the routine's frame.
#include "gui/draw.h"
#include "gui/utilities.h"
#include "library/routines.h"
#include "runtime/datatypes/image.h"
#include "runtime/stack.h"

namespace zef::library {

namespace {

using routine::machine_value;

machine_value find_flag_q_r(const machine_value*) {
    machine_value r;
    r.i = gui::find_flag_q(stack::arg(0), stack::arg(1)) ? 1 : 0;
    return r;
}

// DRAW on an image: no widget, so the commands are checked and draw
// nothing in the cell back end.
machine_value draw_image_r(const machine_value*) {
    const cell* img = stack::arg(0);
    if (image::width_of(img) > 0 && image::height_of(img) > 0)
        gui::draw_dialect::run(nullptr, stack::arg(1), false, false);
    return machine_value{};
}

const routine_def GUI_ROUTINES[] = {
    {"find-flag?", find_flag_q_r},
    {"draw-image", draw_image_r},
};

}  // namespace

routine_table gui_routines() {
    return {GUI_ROUTINES, uint32_t(sizeof GUI_ROUTINES / sizeof GUI_ROUTINES[0]), false};
}

}  // namespace zef::library
