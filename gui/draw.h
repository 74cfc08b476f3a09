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
#include "runtime/base/cell.h"

namespace zef::gui {

struct draw_backend;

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
    // The operations the commands go to; null: the cell screen's (draw_ops).
    const draw_backend* ops;
};

// What `push` and the block forms keep across their block.
struct draw_saved_state {
    int32_t shadow_on, first_shadow, shadow_count, depth;
};

enum draw_join : int32_t { JOIN_MITER, JOIN_ROUND, JOIN_BEVEL };
enum draw_cap : int32_t { CAP_FLAT, CAP_ROUND, CAP_SQUARE };
enum draw_clip_mode : int32_t { CLIP_REPLACE, CLIP_INTERSECT, CLIP_KEPT };

// A transformation command's numbers, angles in degrees: rotate (angle),
// scale (x, y), translate (x, y), skew (x, y), transform (angle, scale x,
// scale y, translation x, y), matrix (its six numbers); centred about the
// point when one was given.
struct draw_transform {
    enum kind_t : int32_t { ROTATE, SCALE, TRANSLATE, SKEW, TRANSFORM, MATRIX, RESET, INVERT } kind;
    double v[6];
    bool centred;
    double cx, cy;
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
    // The first and the last radius given (the same cell when one was).
    void (*circle)(tui_draw_context& c, const cell* centre, const cell* radius_x, const cell* radius_y);
    void (*ellipse_box)(tui_draw_context& c, const cell* top_left, const cell* size);
    void (*text)(tui_draw_context& c, const cell* position, const cell* value);
    // offset null: shadows off.
    void (*shadow)(tui_draw_context& c, const cell* offset, int32_t blur, int32_t spread,
                   uint32_t color, int32_t inset);
    void (*shadow_prepare)(tui_draw_context& c);
    void (*shadow_apply)(tui_draw_context& c);
    void (*push_state)(tui_draw_context& c, draw_saved_state& saved);
    void (*pop_state)(tui_draw_context& c, draw_saved_state& saved);
    // What the cell screen cannot show, null there.
    void (*polygon)(tui_draw_context& c, const cell* first, int32_t count);
    void (*arc)(tui_draw_context& c, const cell* centre, const cell* radius, const cell* start,
                const cell* sweep, bool closed);
    // Three points: a quadratic curve; four: a cubic one.
    void (*curve)(tui_draw_context& c, const cell* first, int32_t count);
    void (*spline)(tui_draw_context& c, const cell* first, int32_t count, bool closed);
    void (*line_width)(tui_draw_context& c, const cell* width);
    void (*anti_alias)(tui_draw_context& c, bool on);
    void (*line_join)(tui_draw_context& c, draw_join join);
    void (*line_cap)(tui_draw_context& c, draw_cap cap);
    // `count` integer!s from `first`: dash and gap lengths in turn.
    void (*line_pattern)(tui_draw_context& c, const cell* first, int32_t count);
    void (*transform)(tui_draw_context& c, const draw_transform& t);
    void (*clip_box)(tui_draw_context& c, const cell* corner1, const cell* corner2, draw_clip_mode mode);
    // `points` points from `first` (none: at 0x0): the first the top-left
    // corner, the last, when two or more, the bottom-right one.
    void (*image)(tui_draw_context& c, const cell* image, const cell* first, int32_t points);
};

// All null until a back end installs itself.
extern draw_backend draw_ops;

// `pen` and `fill-pen` with a colour, or off: the context's own fields,
// which every back end reads. A pen also colours text until a font does.
void set_context_pen(tui_draw_context& c, uint32_t color, bool off);
void set_context_fill_pen(tui_draw_context& c, uint32_t color, bool off);

// Fills draw_ops with the operations that draw into the screen's cells.
void install_cell_draw_backend();

namespace draw_dialect {

// Interprets the block in a context on the widget (null: no widget, when
// the block is not an empty block). `facet` is set for a face's draw
// facet, drawn long after it was written: its words must be bound and
// outside function contexts. With `drop_errors` a fault ends the drawing
// quietly; otherwise it is raised once the context has ended.
void run(widget* w, const cell* commands, bool facet, bool drop_errors);

// Interprets the block in a context that the caller made for its own back
// end (c.ops), begun and ended here as `run` does, errors raised.
void run_in(tui_draw_context& c, const cell* commands);

// A context made and begun by the caller: one block, in place.
void parse_commands(tui_draw_context& c, const cell* commands, bool facet);

// The renderer's hook for a face's draw facet.
void render_facet(widget* w, const cell* commands, int32_t x, int32_t y, const clip_rect& clip,
                  uint32_t attributes);

// Installs render_facet as the renderer's draw hook.
void install();

}  // namespace draw_dialect

}  // namespace zef::gui
