// The DRAW dialect: a block of command words, each followed by arguments
// of fixed datatypes. The interpreter walks the block once, checks every
// command's arguments and hands each command to its back-end operation.
// The operations are a table of hooks that the cell screen's back end
// fills: a hook left null does nothing, so a command that the back end
// cannot show is still checked, and a script's faults are found whatever
// the back end draws.
//
// Nothing here evaluates code but the hooks and the change handlers of a
// word set by a set-word; the block being walked is held by a collector
// root, and every cell is read again through it after such a call.
#pragma once

#include <cstdint>

#include "gui/render.h"
#include "gui/screen.h"
#include "gui/widgets.h"
#include "runtime/cell.h"

namespace zef::gui {

// One interpretation's state. The widget, origin, clip and attributes come
// from whoever makes the context; the rest is the back end's.
struct tui_draw_context {
    widget* target;  // null: nothing is drawn, the commands are only checked
    int32_t origin_x, origin_y;
    clip_rect clip;
    int32_t pen_on;
    uint32_t pen_color;
    uint32_t fill_color;
    int32_t fill_on;
    uint32_t text_color;
    int32_t text_color_from_font;
    uint32_t attributes;
    int32_t shadow_on;
    int32_t first_shadow, shadow_count;
    int32_t stack_depth;
    tui_cell* screen_copy;
};

// What `push` and the block forms keep across their block.
struct draw_saved_state {
    int32_t shadow_on, first_shadow, shadow_count, depth;
};

// The back end's operations. Points and numbers are handed over as the
// cells the block holds (pair! or point2D!, integer! or float!); colours
// packed (colors.h). Cell pointers are valid only for the call.
struct draw_backend {
    void (*begin)(tui_draw_context& c);
    void (*end)(tui_draw_context& c);
    void (*pen)(tui_draw_context& c, uint32_t color, bool off);
    void (*fill_pen)(tui_draw_context& c, uint32_t color, bool off);
    void (*font)(tui_draw_context& c, const cell* font);
    // `count` points from `first`, each joined to the next.
    void (*polyline)(tui_draw_context& c, const cell* first, int32_t count);
    void (*box)(tui_draw_context& c, const cell* corner1, const cell* corner2, const cell* radius);
    void (*triangle)(tui_draw_context& c, const cell* p1, const cell* p2, const cell* p3);
    void (*circle)(tui_draw_context& c, const cell* centre, const cell* radius);
    void (*ellipse_box)(tui_draw_context& c, const cell* top_left, const cell* size);
    void (*text)(tui_draw_context& c, const cell* position, const cell* value);
    // offset null: shadows off.
    void (*shadow)(tui_draw_context& c, const cell* offset, int32_t blur, int32_t spread,
                   uint32_t color, int32_t inset);
    void (*shadow_prepare)(tui_draw_context& c);
    void (*shadow_apply)(tui_draw_context& c);
    void (*push_state)(tui_draw_context& c, draw_saved_state& saved);
    void (*pop_state)(tui_draw_context& c, draw_saved_state& saved);
};

// All null until a back end installs itself.
extern draw_backend draw_ops;

// Fills draw_ops with the operations that draw into the screen's cells.
void install_cell_draw_backend();

namespace draw_dialect {

// Interprets the block in a context on the widget (null: no widget, when
// the block is not an empty block). `facet` is set for a face's draw
// facet, drawn long after it was written: its words must be bound and
// outside function contexts. With `drop_errors` a fault ends the drawing
// quietly; otherwise it is raised once the context has ended.
void run(widget* w, const cell* commands, bool facet, bool drop_errors);

// A context made and begun by the caller: one block, in place.
void parse_commands(tui_draw_context& c, const cell* commands, bool facet);

// The renderer's hook for a face's draw facet.
void render_facet(widget* w, const cell* commands, int32_t x, int32_t y, const clip_rect& clip,
                  uint32_t attributes);

// Installs render_facet as the renderer's draw hook.
void install();

}  // namespace draw_dialect

}  // namespace zef::gui
