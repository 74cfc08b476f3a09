// The routines of the terminal backend: `find-flag?`, which the boot code
// makes as a global word, the fields of system/view/platform, the widget
// queries of TUI-helpers, and the backend's own start-up steps that the
// platform's body calls. Their
// arguments are checked against the spec and left in the routine's frame;
// a routine without a logic! or integer! return type answers through the
// frame's first cell.
#include "gui/backend_words.h"
#include "gui/draw.h"
#include "gui/draw_image.h"
#include "gui/faces.h"
#include "gui/glue.h"
#include "gui/rich_text_widget.h"
#include "gui/timers.h"
#include "gui/utilities.h"
#include "gui/windows.h"
#include "library/routines.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/datatype.h"
#include "runtime/datatypes/objects/handle.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/ownership.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/numbers/point.h"
#include "runtime/eval/callbacks.h"
#include "runtime/base/fire.h"
#include "runtime/core/stack.h"
#include "runtime/core/names/symbol.h"
#include "runtime/base/value.h"
#include "runtime/core/names/word.h"

namespace zef::library {

namespace {

using routine::machine_value;

machine_value answer_frame() {
    machine_value r;
    r.c = stack::arguments();
    return r;
}
machine_value answer(const cell* value) {
    stack::set_last(value);
    return answer_frame();
}
machine_value answer_none() { return answer(&NONE_CELL); }
machine_value answer_logic(bool b) {
    machine_value r;
    r.i = b ? 1 : 0;
    return r;
}

[[noreturn]] void fire_invalid_type(const cell* value) {
    cell type;
    datatype::make_at(&type, type_of(value));
    fire(err::script_invalid_type, &type);
}

bool object_q(const cell* c) { return type_in_q(c, OBJECT_TYPES); }

// The widget of a handle! argument, null for the null handle and for a
// widget that is gone.
gui::widget* handle_widget(const cell* h) { return gui::widget_of(handle_value(h)); }

machine_value find_flag_q_r(const machine_value*) {
    return answer_logic(gui::find_flag_q(stack::arg(0), stack::arg(1)));
}

machine_value make_null_handle_r(const machine_value*) {
    cell h;
    return answer(handle::make_at(&h, 0, handle::NULL_KIND));
}

machine_value get_screen_size_r(const machine_value*) {
    gui::screen_size s = gui::get_screen_size();
    cell p{TYPE_PAIR, 0, 0, 0};
    set_pair_x(&p, s.columns);
    set_pair_y(&p, s.rows);
    return answer(&p);
}

// The text's widest line in columns and its number of lines, measured
// with no width limit; none for a face without text.
machine_value size_text_r(const machine_value*) {
    cell* value = stack::arg(1);
    const cell* text = value;
    if (type_of(value) == TYPE_NONE) {
        text = gui::facet(stack::arg(0), gui::FACE_TEXT);
        if (!text) text = &NONE_CELL;
    } else if (type_of(value) != TYPE_STRING) {
        fire_invalid_type(value);
    }
    if (type_of(text) != TYPE_STRING) return answer_none();
    gui::text_size size = gui::get_text_size(text);
    cell p;
    point2D::make_at(&p, size.width, size.lines);
    return answer(&p);
}

machine_value on_change_facet_r(const machine_value*) {
    const cell* added = stack::arg(4);
    gui::OS_update_facet(stack::arg(0), stack::arg(1), stack::arg(2), stack::arg(3),
                         type_of(added) == TYPE_NONE ? nullptr : added,
                         cell_ops::get_int(stack::arg(5)), cell_ops::get_int(stack::arg(6)));
    return answer_none();
}

machine_value no_effect_r(const machine_value*) { return answer_none(); }

machine_value update_font_r(const machine_value*) {
    gui::update_font(stack::arg(0), cell_ops::get_int(stack::arg(1)));
    return answer_none();
}

machine_value update_para_r(const machine_value*) {
    gui::update_para(stack::arg(0), cell_ops::get_int(stack::arg(1)));
    return answer_none();
}

machine_value destroy_view_r(const machine_value*) {
    gui::OS_destroy_view(stack::arg(0), truthy(stack::arg(1)));
    return answer_none();
}

machine_value detach_image_r(const machine_value*) {
    ownership::unbind(stack::arg(0));
    return answer_none();
}

bool screen_face_q(const cell* face) {
    const cell* type = gui::facet(face, gui::FACE_TYPE);
    return type && type_in_q(type, WORD_TYPES) &&
           symbol::resolve(word_symbol(type)) == symbol::resolve(gui::backend_symbol("screen"));
}

// Every value of a block is checked before any face is updated.
machine_value update_view_r(const machine_value*) {
    cell* arg = stack::arg(0);
    if (type_of(arg) == TYPE_BLOCK) {
        for (int32_t i = 0; i < block::zs_length(arg); i++) {
            const cell* v = block::zs_head(arg) + i;
            if (!object_q(v)) fire_invalid_type(v);
        }
        for (int32_t i = 0; i < block::zs_length(arg); i++) {
            cell face = block::zs_head(arg)[i];
            stack::push(&face);
            cell* kept = stack::top() - 1;
            const cell* state = gui::facet(kept, gui::FACE_STATE);
            if (state && type_of(state) == TYPE_BLOCK) gui::OS_update_view(kept);
            stack::pop(1);
        }
    } else if (object_q(arg)) {
        if (!screen_face_q(arg)) gui::OS_update_view(arg);
    } else {
        fire_invalid_type(arg);
    }
    return answer_none();
}

machine_value refresh_window_r(const machine_value*) {
    gui::OS_redraw(handle_widget(stack::arg(0)));
    return answer_none();
}

machine_value redraw_r(const machine_value*) {
    if (gui::widget* w = gui::face_handle_q(stack::arg(0))) gui::OS_redraw(w);
    return answer_none();
}

machine_value show_window_r(const machine_value*) {
    if (gui::widget* w = handle_widget(stack::arg(0))) gui::OS_show_window(w);
    return answer_none();
}

machine_value make_view_r(const machine_value*) {
    gui::widget* w = gui::OS_make_view(stack::arg(0), handle_widget(stack::arg(1)));
    cell h;
    return answer(handle::make_at(&h, w ? w->handle : 0, handle::WINDOW));
}

// DRAW on an image rasterises into its pixels; windows keep the cells.
machine_value draw_image_r(const machine_value*) {
    gui::draw_on_image(stack::arg(0), stack::arg(1));
    return answer_none();
}

// The face's flags are still checked: a bad flag word fails here as it
// would when the face is shown. Drawing on faces does nothing here.
machine_value draw_face_r(const machine_value*) {
    const cell* flags = gui::facet(stack::arg(0), gui::FACE_FLAGS);
    gui::get_flags(flags ? flags : &NONE_CELL);
    return answer_none();
}

machine_value do_event_loop_r(const machine_value*) {
    return answer_logic(gui::do_events(truthy(stack::arg(0))));
}

machine_value exit_event_loop_r(const machine_value*) {
    gui::post_quit_msg();
    return answer_none();
}

// The font comes back unchanged: it is the frame's first cell already.
machine_value request_font_r(const machine_value*) { return answer_frame(); }

// The requesters of the helpers, called with the routine's five arguments
// as they came.
machine_value request_with_helpers(const char* name) {
    const cell* helpers = _context::global_value_cell(symbol::make("TUI-helpers"));
    int32_t i = helpers && object_q(helpers) ? object::find_symbol(object_context(helpers), symbol::make(name)) : -1;
    if (i < 0) return answer_none();
    cell fn = object::get_values(helpers)[i];
    cell fn_name = *word::load(name);
    callbacks::run(&fn, &fn_name, stack::arg(0), 5, stack::arguments(), 0);
    return answer_frame();
}
machine_value request_file_r(const machine_value*) { return request_with_helpers("request-file"); }
machine_value request_dir_r(const machine_value*) { return request_with_helpers("request-dir"); }

machine_value text_box_metrics_r(const machine_value*) {
    cell* box = stack::arg(0);
    const cell* type = gui::facet(box, gui::FACE_TYPE);
    if (!type || !type_in_q(type, WORD_TYPES) ||
        symbol::resolve(word_symbol(type)) != symbol::resolve(gui::backend_symbol("rich-text")))
        fire(err::script_face_type, type ? type : &NONE_CELL);
    cell result;
    gui::OS_text_box_metrics(box, stack::arg(1), cell_ops::get_int(stack::arg(2)), &result);
    return answer(&result);
}

machine_value support_dark_mode_q_r(const machine_value*) { return answer_logic(false); }

// The widget side of TUI-helpers: a face without a widget is not focused,
// has the data word 0 and keeps no face-ui text.
machine_value focused_q_r(const machine_value*) {
    gui::widget* w = gui::face_handle_q(stack::arg(0));
    return answer_logic(w && gui::has_focus_q(w));
}

machine_value widget_data_r(const machine_value*) {
    gui::widget* w = gui::face_handle_q(stack::arg(0));
    machine_value r;
    r.i = w ? w->data : 0;
    return r;
}

machine_value set_face_ui_r(const machine_value*) {
    if (gui::widget* w = gui::face_handle_q(stack::arg(0))) w->face_ui = series_node(stack::arg(1));
    return answer_none();
}

machine_value backend_words_r(const machine_value*) {
    gui::make_backend_words();
    return answer_none();
}

machine_value backend_init_r(const machine_value*) {
    gui::init(cell_ops::get_int(stack::arg(0)));
    return answer_none();
}

const routine_def GUI_ROUTINES[] = {
    {"find-flag?", find_flag_q_r},
    {"make-null-handle", make_null_handle_r},
    {"fetch-all-screens", no_effect_r},
    {"get-screen-size", get_screen_size_r},
    {"size-text", size_text_r},
    {"on-change-facet", on_change_facet_r},
    {"update-text", no_effect_r},
    {"update-font", update_font_r},
    {"update-para", update_para_r},
    {"destroy-view", destroy_view_r},
    {"detach-image", detach_image_r},
    {"update-view", update_view_r},
    {"refresh-window", refresh_window_r},
    {"redraw", redraw_r},
    {"show-window", show_window_r},
    {"make-view", make_view_r},
    {"draw-image", draw_image_r},
    {"draw-face", draw_face_r},
    {"do-event-loop", do_event_loop_r},
    {"exit-event-loop", exit_event_loop_r},
    {"request-font", request_font_r},
    {"request-file", request_file_r},
    {"request-dir", request_dir_r},
    {"request-color", no_effect_r},
    {"text-box-metrics", text_box_metrics_r},
    {"update-scroller", no_effect_r},
    {"set-dark-mode", no_effect_r},
    {"support-dark-mode?", support_dark_mode_q_r},
    {"toggle-GPU", no_effect_r},
    {"backend-words", backend_words_r},
    {"backend-init", backend_init_r},
    {"focused?", focused_q_r},
    {"widget-data", widget_data_r},
    {"set-face-ui", set_face_ui_r},
};

}  // namespace

routine_table gui_routines() {
    return {GUI_ROUTINES, uint32_t(sizeof GUI_ROUTINES / sizeof GUI_ROUTINES[0]), false};
}

}  // namespace zef::library
