// The face-to-widget glue: what the platform routines of system/view ask
// of the backend. A shown face reaches its widget through the handle! that
// heads its `state` block; the operations here make the widget from the
// face's facets, apply the facets the face model marked as changed, react
// to series changes inside facets and free a face's widget tree.
//
// Faces come in as cells of the routine's frame and stay there: the
// operations run event handlers (focus, time) and the kinds' update code,
// so every facet is read again through the frame cell after anything that
// may evaluate or allocate.
#pragma once

#include <cstdint>

#include "gui/widgets.h"
#include "runtime/base/cell.h"

namespace zef::gui {

// Bits of the changed-facet flags that the face model keeps in a face's
// state block: bit k for the facet at position k + 1.
enum facet_change : uint32_t {
    CHANGED_OFFSET = 0x2,
    CHANGED_SIZE = 0x4,
    CHANGED_IMAGE = 0x10,
    CHANGED_DATA = 0x80,
    CHANGED_ENABLED = 0x100,
    CHANGED_VISIBLE = 0x200,
    CHANGED_SELECTED = 0x400,
    CHANGED_FLAGS = 0x800,
    CHANGED_RATE = 0x10000,
    CHANGED_PARA = 0x40000,
};

// The widget of the face, made from its facets under the parent widget
// (null for a window). A flag word outside the table raises before any
// widget exists; a bad rate raises once it is made. A pair! offset becomes
// a point2D! in the face itself, and a window's offset reads 0x0.
widget* OS_make_view(const cell* face, widget* parent);
// Applies and clears the face's changed-facet flags, runs the widget's
// update callback with auto-sync? off and schedules a frame.
void OS_update_view(const cell* face);
// A series changed inside a facet; `new_value` is null for no value.
void OS_update_facet(const cell* owner, const cell* word, const cell* target, const cell* action,
                     const cell* new_value, int32_t index, int32_t part);
// Frees the face's widget tree; with `empty` the innermost loop is told to
// end.
void OS_destroy_view(const cell* face, bool empty);
// Frees the widgets of the face and its pane from the face down, each
// face's state becoming none; a face without a widget is left alone.
void destroy_face_tree(const cell* face);
void OS_show_window(widget* window);
void OS_redraw(widget* w);

struct screen_size {
    int32_t columns, rows;
};
// Measures the console again (80x24 when it cannot be measured) and keeps
// the size for the screen and the image cells.
screen_size get_screen_size();

// A font whose name, size, style, angle or anti-alias? changed drops its
// realised form.
void update_font(const cell* font, int32_t index);
// Marks the face's para as changed in its state block.
void update_para(const cell* face, int32_t index);

// The colour support level of the terminal: 4 true colour, 2 the palette.
int32_t color_support();

// The backend's start, once: the colour depth that TUI-helpers found, the
// window, widget and timer lists and the collector's markers, and the
// freeing of window trees with their faces' states.
void init(int32_t colors);

}  // namespace zef::gui
