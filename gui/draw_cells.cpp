// DRAW in character cells: lines, outlines and ellipses as full blocks in
// the pen colour, boxes with box-drawing characters, fills as spaces on the
// fill colour, text through the text renderer, and drop shadows as
// background colour beside what a command drew. Every shape moves by the
// face's origin and is cut at its clip, so that a face's drawing lands on
// the face and never on its neighbours.
//
// A context without a widget draws nothing (a pattern's commands, checked
// only); `draw` on an image goes to the raster back end (draw_image.cpp).
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "gui/colors.h"
#include "gui/draw.h"
#include "gui/faces.h"
#include "runtime/base/value.h"

namespace zef::gui {

namespace {

constexpr uint32_t FULL_BLOCK = 0x2588;
constexpr uint32_t UNDRAWN = 0x80000000u;
constexpr uint32_t FONT_COLOR_FIELD = 6;

// Shadow records {offset x, offset y, colour word, inset}, for the process:
// each context cuts it back to where it found it.
struct shadow_record {
    int32_t dx, dy;
    uint32_t color;
    int32_t inset;
};
std::vector<shadow_record> draw_stack;
// The screen as it was before the command being drawn under a shadow:
// kept between commands so that a frame of many allocates once.
std::vector<tui_cell> screen_copy;

struct point_i {
    int32_t x, y;
};
point_i point_of(const cell* p) {
    if (type_of(p) == TYPE_PAIR) return {pair_x(p), pair_y(p)};
    return {int32_t(point_coord(p, 0)), int32_t(point_coord(p, 1))};
}
int32_t int_of(const cell* n) {
    return type_of(n) == TYPE_INTEGER ? integer_value(n) : int32_t(std::trunc(float_value(n)));
}

bool on_screen(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < scr.width && y < scr.height; }
bool in_clip(const tui_draw_context& c, int32_t x, int32_t y) {
    return x >= c.clip.left && y >= c.clip.top && x < c.clip.right && y < c.clip.bottom;
}
bool visible(const tui_draw_context& c, int32_t x, int32_t y) { return on_screen(x, y) && in_clip(c, x, y); }

uint32_t palette(uint32_t packed) { return rgb_to_xterm256(packed); }

void plot_block(const tui_draw_context& c, int32_t x, int32_t y) {
    tui_cell* t = cell_at(x, y);
    t->code_point = FULL_BLOCK;
    t->foreground = palette(c.pen_color);
}

// Coordinates relative to the origin.
void line(tui_draw_context& c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    x0 += c.origin_x, x1 += c.origin_x, y0 += c.origin_y, y1 += c.origin_y;
    int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t error = dx + dy;
    for (;;) {
        if (!on_screen(x0, y0)) return;
        if (in_clip(c, x0, y0)) plot_block(c, x0, y0);
        int32_t e = 2 * error;
        if (e >= dy) {
            if (x0 == x1) return;
            error += dy;
            x0 += sx;
        }
        if (e <= dx) {
            if (y0 == y1) return;
            error += dx;
            y0 += sy;
        }
    }
}

void fill_row(const tui_draw_context& c, int32_t y, int32_t from, int32_t to) {
    if (from > to) std::swap(from, to);
    for (int32_t x = from; x <= to; x++) {
        if (!visible(c, x, y)) continue;
        tui_cell* t = cell_at(x, y);
        t->code_point = ' ';
        t->background = palette(c.fill_color);
    }
}

// Absolute coordinates.
void ellipse_point(const tui_draw_context& c, int32_t px, int32_t py, int32_t xm) {
    if (c.pen_on && visible(c, px, py)) plot_block(c, px, py);
    if (c.fill_on == 1 && px != xm) fill_row(c, py, px < xm ? px + 1 : px - 1, xm);
}

void ellipse(tui_draw_context& c, int32_t xm, int32_t ym, int64_t a, int64_t b) {
    if (!c.target) return;
    xm += c.origin_x;
    ym += c.origin_y;
    int64_t x = -a, y = 0;
    int64_t dx = (1 - 2 * a) * b * b, dy = a * a;
    int64_t error = dx + dy;
    while (x <= 0) {
        ellipse_point(c, int32_t(xm - x), int32_t(ym + y), xm);
        ellipse_point(c, int32_t(xm + x), int32_t(ym + y), xm);
        ellipse_point(c, int32_t(xm + x), int32_t(ym - y), xm);
        ellipse_point(c, int32_t(xm - x), int32_t(ym - y), xm);
        int64_t e = 2 * error;
        if (e >= dx) {
            x++;
            dx += 2 * b * b;
            error += dx;
        }
        if (e <= dy) {
            y++;
            dy += 2 * a * a;
            error += dy;
        }
    }
    // The tips of a flat ellipse.
    for (y++; y < b; y++) {
        ellipse_point(c, xm, int32_t(ym + y), xm);
        ellipse_point(c, xm, int32_t(ym - y), xm);
    }
}

void op_begin(tui_draw_context& c) {
    c.pen_on = 1;
    c.pen_color = 0;
    c.fill_on = 0;
    c.text_color_from_font = 0;
    c.shadow_on = 0;
    c.shadow_count = 0;
    c.screen_copy = nullptr;
    c.stack_depth = int32_t(draw_stack.size());
}

void op_shadow_apply(tui_draw_context& c);

void op_end(tui_draw_context& c) {
    op_shadow_apply(c);
    draw_stack.resize(size_t(c.stack_depth));
}

void op_font(tui_draw_context& c, const cell* font) {
    const cell* color = facet(font, FONT_COLOR_FIELD);
    c.text_color_from_font = color && type_of(color) == TYPE_TUPLE ? 1 : 0;
    if (c.text_color_from_font) c.text_color = tuple_to_color(color);
}

void op_polyline(tui_draw_context& c, const cell* first, int32_t count) {
    if (!c.target) return;
    for (int32_t i = 0; i + 1 < count; i++) {
        point_i a = point_of(first + i), b = point_of(first + i + 1);
        line(c, a.x, a.y, b.x, b.y);
    }
}

uint32_t border_char(bool left, bool right, bool top, bool bottom) {
    if (top && left) return 0x250C;
    if (top && right) return 0x2510;
    if (bottom && left) return 0x2514;
    if (bottom && right) return 0x2518;
    if (left || right) return 0x2502;
    return 0x2500;
}

void op_box(tui_draw_context& c, const cell* corner1, const cell* corner2, const cell*) {
    if (!c.target) return;
    point_i p = point_of(corner1), q = point_of(corner2);
    int32_t x0 = std::min(p.x, q.x), x1 = std::max(p.x, q.x);
    int32_t y0 = std::min(p.y, q.y), y1 = std::max(p.y, q.y);
    if (x0 > c.clip.right - c.clip.left || y0 > c.clip.bottom - c.clip.top || x1 < 1 || y1 < 1) return;
    x0 += c.origin_x, x1 += c.origin_x, y0 += c.origin_y, y1 += c.origin_y;
    // Cut at the screen's edge, the border moves to that edge.
    x1 = std::min(x1, scr.width - 1);
    y1 = std::min(y1, scr.height - 1);
    int32_t left = std::max({x0, c.origin_x, c.clip.left, 0});
    int32_t top = std::max({y0, c.origin_y, c.clip.top, 0});
    uint32_t fill = palette(c.fill_color), pen = palette(c.pen_color);
    for (int32_t y = top; y <= y1 && y < c.clip.bottom; y++) {
        for (int32_t x = left; x <= x1 && x < c.clip.right; x++) {
            tui_cell* t = cell_at(x, y);
            if (c.fill_on == 1) {
                t->code_point = ' ';
                t->background = fill;
            }
            bool l = x == x0, r = x == x1, tp = y == y0, bt = y == y1;
            if (c.pen_on && (l || r || tp || bt)) {
                t->code_point = border_char(l, r, tp, bt);
                t->foreground = pen;
            }
        }
    }
}

void op_triangle(tui_draw_context& c, const cell* p1, const cell* p2, const cell* p3) {
    if (!c.target) return;
    point_i v[3] = {point_of(p1), point_of(p2), point_of(p3)};
    std::sort(v, v + 3, [](point_i a, point_i b) { return a.y < b.y; });
    point_i u = v[0], m = v[1], l = v[2];
    if (c.fill_on == 1) {
        int32_t h = l.y - u.y;
        for (int32_t i = 0; i < h; i++) {
            int32_t a = u.x + int32_t(double(i) / h * (l.x - u.x));
            int32_t b;
            if (i > m.y - u.y || m.y == u.y)
                b = m.x + int32_t(double(i - (m.y - u.y)) / (l.y - m.y) * (l.x - m.x));
            else
                b = u.x + int32_t(double(i) / (m.y - u.y) * (m.x - u.x));
            fill_row(c, c.origin_y + u.y + i, c.origin_x + a, c.origin_x + b);
        }
    }
    if (c.pen_on) {
        line(c, u.x, u.y, m.x, m.y);
        line(c, m.x, m.y, l.x, l.y);
        line(c, l.x, l.y, u.x, u.y);
    }
}

// The last radius given is the circle's: a cell has no room for two.
void op_circle(tui_draw_context& c, const cell* centre, const cell*, const cell* radius) {
    int32_t r = int_of(radius);
    point_i p = point_of(centre);
    // A cell is about twice as high as it is wide.
    if (r > 0) ellipse(c, p.x, p.y, 2 * int64_t(r), r);
}

void op_ellipse_box(tui_draw_context& c, const cell* top_left, const cell* size) {
    point_i p = point_of(top_left), s = point_of(size);
    if (s.x < 1 || s.y < 1) return;
    int32_t a = int32_t((0.5 + s.x) / 2.0), b = int32_t((0.5 + s.y) / 2.0);
    ellipse(c, p.x + a, p.y + b, a, b);
}

void op_text(tui_draw_context& c, const cell* position, const cell* value) {
    // A rich-text face draws through its own widget's styled cells, which
    // this back end does not lay out yet: only strings are drawn.
    if (!c.target || type_of(value) != TYPE_STRING) return;
    point_i p = point_of(position);
    uint32_t fg = c.text_color_from_font ? c.text_color : c.pen_on ? c.pen_color : 0;
    tui_text_style style{c.attributes | ATTR_TEXT, PARA_WRAP, palette(fg), 0, nullptr};
    render_text(value, c.origin_x + p.x, c.origin_y + p.y, c.clip, style);
}

void op_shadow(tui_draw_context& c, const cell* offset, int32_t, int32_t, uint32_t color, int32_t inset) {
    if (!offset) {
        c.shadow_on = 0;
        c.shadow_count = 0;
        return;
    }
    if (!c.shadow_on) {
        c.shadow_on = 1;
        c.first_shadow = int32_t(draw_stack.size());
        c.shadow_count = 0;
    }
    point_i d = point_of(offset);
    draw_stack.push_back({d.x, d.y, palette(color), inset});
    c.shadow_count++;
}

// Every shape is cut at the clip, so a command under a shadow can change
// only the cells there: only they are saved, marked and compared.
struct copy_region {
    int32_t left, top, width, height;
};
copy_region region;

void op_shadow_prepare(tui_draw_context& c) {
    if (!c.shadow_on || !c.target) return;
    int32_t left = std::max(c.clip.left, 0), top = std::max(c.clip.top, 0);
    int32_t right = std::min(c.clip.right, scr.width), bottom = std::min(c.clip.bottom, scr.height);
    if (right <= left || bottom <= top) return;
    region = {left, top, right - left, bottom - top};
    screen_copy.resize(size_t(region.width) * size_t(region.height));
    const tui_cell undrawn{UNDRAWN, UNDRAWN, UNDRAWN, UNDRAWN};
    for (int32_t y = 0; y < region.height; y++) {
        tui_cell* row = cell_at(left, top + y);
        std::copy(row, row + region.width, screen_copy.begin() + ptrdiff_t(y) * region.width);
        std::fill(row, row + region.width, undrawn);
    }
    c.screen_copy = screen_copy.data();
}

void op_shadow_apply(tui_draw_context& c) {
    if (!c.screen_copy) return;
    tui_cell* copy = c.screen_copy;
    // The drawn cells' bounds, where the shadows are looked for.
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < region.height; y++) {
        tui_cell* row = cell_at(region.left, region.top + y);
        for (int32_t x = 0; x < region.width; x++) {
            tui_cell& s = row[x];
            tui_cell& kept = copy[size_t(y) * region.width + x];
            bool drawn = false;
            uint32_t* words[4] = {&s.code_point, &s.background, &s.foreground, &s.attributes};
            const uint32_t old[4] = {kept.code_point, kept.background, kept.foreground, kept.attributes};
            for (int k = 0; k < 4; k++) {
                if (*words[k] == UNDRAWN) *words[k] = old[k];
                else drawn = true;
            }
            kept.code_point = drawn ? 1 : 0;  // the mask of what the command drew
            if (drawn) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    }
    c.screen_copy = nullptr;
    auto drawn_at = [&](int32_t x, int32_t y) {
        x -= region.left, y -= region.top;
        return x >= 0 && y >= 0 && x < region.width && y < region.height &&
               copy[size_t(y) * region.width + x].code_point == 1;
    };
    for (int32_t r = 0; r < c.shadow_count; r++) {
        const shadow_record& s = draw_stack[size_t(c.first_shadow + r)];
        for (int32_t y = region.top + y0; y <= region.top + y1; y++)
            for (int32_t x = region.left + x0; x <= region.left + x1; x++) {
                if (!drawn_at(x, y)) continue;
                int32_t tx = x + s.dx, ty = y + s.dy;
                if (s.inset != 1 && !drawn_at(tx, ty) && visible(c, tx, ty)) cell_at(tx, ty)->background = s.color;
                if (s.inset != 0 && !drawn_at(x - s.dx, y - s.dy)) cell_at(x, y)->background = s.color;
            }
    }
}

void op_push_state(tui_draw_context& c, draw_saved_state& saved) {
    saved = {c.shadow_on, c.first_shadow, c.shadow_count, int32_t(draw_stack.size())};
}

void op_pop_state(tui_draw_context& c, draw_saved_state& saved) {
    op_shadow_apply(c);
    draw_stack.resize(size_t(saved.depth));
    c.shadow_on = saved.shadow_on;
    c.first_shadow = saved.first_shadow;
    c.shadow_count = saved.shadow_count;
}

}  // namespace

void install_cell_draw_backend() {
    // The commands that cells cannot show keep their operations null.
    draw_backend ops{};
    ops.begin = op_begin;
    ops.end = op_end;
    ops.pen = set_context_pen;
    ops.fill_pen = set_context_fill_pen;
    ops.font = op_font;
    ops.polyline = op_polyline;
    ops.box = op_box;
    ops.triangle = op_triangle;
    ops.circle = op_circle;
    ops.ellipse_box = op_ellipse_box;
    ops.text = op_text;
    ops.shadow = op_shadow;
    ops.shadow_prepare = op_shadow_prepare;
    ops.shadow_apply = op_shadow_apply;
    ops.push_state = op_push_state;
    ops.pop_state = op_pop_state;
    draw_ops = ops;
}

}  // namespace zef::gui
