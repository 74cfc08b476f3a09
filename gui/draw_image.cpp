// The raster back end of DRAW: the dialect's interpreter (draw.cpp) hands
// each command to an operation here, which lays a path in cairo and fills
// it with the fill pen and outlines it with the pen, as the command says.
//
// The image's pixels are straight-alpha words; cairo paints premultiplied
// ones. The picture is drawn on a surface of cairo's own, made from the
// pixels at the start and written back at the end, so no address into the
// image is held while the commands run code (a set-word's handlers).
//
// Coordinates name pixel centres: the origin is moved by half a pixel, so
// that a line one pixel wide on whole coordinates covers whole pixels, and
// `line 0x0 9x4` runs from the first pixel to the last one of a 10x5
// image. A pen starts black and on, the fill pen off, lines one pixel wide
// and anti-aliased. Gradients, patterns and bitmaps as pens, shapes and
// shadows draw nothing, as on the cell screen.
#include "gui/draw_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "gui/cairo_library.h"
#include "gui/colors.h"
#include "gui/draw.h"
#include "gui/faces.h"
#include "runtime/base/fire.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/collector/collector.h"
#include "runtime/core/image_buffer.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/series/image.h"
#include "runtime/datatypes/series/series.h"

namespace zef::gui {

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double HALF_PIXEL = 0.5;
// A font's size is in points, at 96 pixels to the inch.
constexpr double PIXELS_PER_POINT = 96.0 / 72.0;
constexpr double DEFAULT_FONT_PIXELS = 12.0;
// font! fields, counted from 1.
constexpr uint32_t FONT_NAME = 1, FONT_SIZE = 2, FONT_STYLE = 3, FONT_COLOR = 6;

struct raster_context : tui_draw_context {
    const cairo_library* lib;
    cairo_t* cr;
    std::string family;
    double font_pixels;
    cairo_font_slant_t slant;
    cairo_font_weight_t weight;
};

raster_context& raster(tui_draw_context& c) { return static_cast<raster_context&>(c); }

bool string_q(const cell* c) { return c && type_of(c) == TYPE_STRING; }

struct point_d {
    double x, y;
};
point_d point_of(const cell* p) {
    if (type_of(p) == TYPE_PAIR) return {double(pair_x(p)), double(pair_y(p))};
    return {point_coord(p, 0), point_coord(p, 1)};
}
double number_of(const cell* v) { return type_of(v) == TYPE_INTEGER ? integer_value(v) : float_value(v); }
double radians(double degrees) { return degrees * PI / 180.0; }

void set_source(raster_context& c, uint32_t packed) {
    c.lib->cairo_set_source_rgba(c.cr, packed_red(packed) / 255.0, packed_green(packed) / 255.0,
                                 packed_blue(packed) / 255.0, (255 - packed_alpha(packed)) / 255.0);
}

// The path laid: filled when it closes a shape and the fill pen is on, then
// outlined when the pen is on; dropped after.
void paint(raster_context& c, bool shape) {
    const cairo_library& cl = *c.lib;
    if (shape && c.fill_on == 1) {
        set_source(c, c.fill_color);
        cl.cairo_fill_preserve(c.cr);
    }
    if (c.pen_on) {
        set_source(c, c.pen_color);
        cl.cairo_stroke_preserve(c.cr);
    }
    cl.cairo_new_path(c.cr);
}

void lay_points(raster_context& c, const cell* first, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        point_d p = point_of(first + i);
        (i ? c.lib->cairo_line_to : c.lib->cairo_move_to)(c.cr, p.x, p.y);
    }
}

// An ellipse's outline, or the arc of it from `from` to `to` (radians,
// clockwise on the image): laid through a scaled unit circle, the matrix
// put back before the pen strokes it, so the line keeps its width.
void lay_ellipse(raster_context& c, point_d centre, double rx, double ry, double from, double to) {
    const cairo_library& cl = *c.lib;
    cl.cairo_save(c.cr);
    cl.cairo_translate(c.cr, centre.x, centre.y);
    cl.cairo_scale(c.cr, rx, ry);
    cl.cairo_arc(c.cr, 0, 0, 1, from, to);
    cl.cairo_restore(c.cr);
}

// ---- the operations ----

void op_begin(tui_draw_context& ctx) {
    raster_context& c = raster(ctx);
    c.pen_on = 1;
    c.pen_color = 0;
    c.fill_on = 0;
    c.text_color_from_font = 0;
    c.family = "sans-serif";
    c.font_pixels = DEFAULT_FONT_PIXELS;
    c.slant = CAIRO_FONT_SLANT_NORMAL;
    c.weight = CAIRO_FONT_WEIGHT_NORMAL;
    c.lib->cairo_translate(c.cr, HALF_PIXEL, HALF_PIXEL);
    c.lib->cairo_set_line_width(c.cr, 1.0);
}

bool word_is(const cell* v, const char* name) {
    return type_in_q(v, WORD_TYPES) && symbol::resolve(word_symbol(v)) == symbol::resolve(symbol::make(name));
}

void op_font(tui_draw_context& ctx, const cell* font) {
    raster_context& c = raster(ctx);
    const cell* name = facet(font, FONT_NAME);
    if (name && string_q(name)) {
        c.family.clear();
        memory::series_buffer* b = series_buffer_of(name);
        int32_t n = string::zs_length(name);
        for (int32_t i = 0; i < n; i++) {
            uint32_t ch = string::char_at(b, uint32_t(series_head(name) + i));
            c.family += ch < 0x80 ? char(ch) : '?';
        }
    }
    const cell* size = facet(font, FONT_SIZE);
    if (size && (type_of(size) == TYPE_INTEGER || type_of(size) == TYPE_FLOAT) && number_of(size) > 0)
        c.font_pixels = number_of(size) * PIXELS_PER_POINT;
    c.slant = CAIRO_FONT_SLANT_NORMAL;
    c.weight = CAIRO_FONT_WEIGHT_NORMAL;
    const cell* style = facet(font, FONT_STYLE);
    auto take_style = [&](const cell* v) {
        if (word_is(v, "bold")) c.weight = CAIRO_FONT_WEIGHT_BOLD;
        if (word_is(v, "italic")) c.slant = CAIRO_FONT_SLANT_ITALIC;
    };
    if (style && type_of(style) == TYPE_BLOCK) {
        int32_t n = block::zs_length(style);
        for (int32_t i = 0; i < n; i++) take_style(block::zs_abs_at(style, uint32_t(series_head(style) + i)));
    } else if (style) {
        take_style(style);
    }
    const cell* color = facet(font, FONT_COLOR);
    c.text_color_from_font = color && type_of(color) == TYPE_TUPLE;
    if (c.text_color_from_font) c.text_color = tuple_to_color(color);
}

void op_polyline(tui_draw_context& ctx, const cell* first, int32_t count) {
    raster_context& c = raster(ctx);
    lay_points(c, first, count);
    paint(c, false);
}

void op_box(tui_draw_context& ctx, const cell* corner1, const cell* corner2, const cell* radius) {
    raster_context& c = raster(ctx);
    const cairo_library& cl = *c.lib;
    point_d a = point_of(corner1), b = point_of(corner2);
    double x0 = std::fmin(a.x, b.x), y0 = std::fmin(a.y, b.y), x1 = std::fmax(a.x, b.x), y1 = std::fmax(a.y, b.y);
    double r = radius ? std::fmin(number_of(radius), std::fmin(x1 - x0, y1 - y0) / 2) : 0;
    if (r > 0) {
        cl.cairo_new_sub_path(c.cr);
        cl.cairo_arc(c.cr, x1 - r, y0 + r, r, -PI / 2, 0);
        cl.cairo_arc(c.cr, x1 - r, y1 - r, r, 0, PI / 2);
        cl.cairo_arc(c.cr, x0 + r, y1 - r, r, PI / 2, PI);
        cl.cairo_arc(c.cr, x0 + r, y0 + r, r, PI, 3 * PI / 2);
        cl.cairo_close_path(c.cr);
    } else {
        cl.cairo_rectangle(c.cr, x0, y0, x1 - x0, y1 - y0);
    }
    paint(c, true);
}

void op_polygon(tui_draw_context& ctx, const cell* first, int32_t count) {
    raster_context& c = raster(ctx);
    lay_points(c, first, count);
    c.lib->cairo_close_path(c.cr);
    paint(c, true);
}

void op_triangle(tui_draw_context& ctx, const cell* p1, const cell* p2, const cell* p3) {
    cell corners[3] = {*p1, *p2, *p3};
    op_polygon(ctx, corners, 3);
}

void op_circle(tui_draw_context& ctx, const cell* centre, const cell* radius_x, const cell* radius_y) {
    raster_context& c = raster(ctx);
    lay_ellipse(c, point_of(centre), number_of(radius_x), number_of(radius_y), 0, 2 * PI);
    c.lib->cairo_close_path(c.cr);
    paint(c, true);
}

void op_ellipse_box(tui_draw_context& ctx, const cell* top_left, const cell* size) {
    raster_context& c = raster(ctx);
    point_d p = point_of(top_left), s = point_of(size);
    lay_ellipse(c, {p.x + s.x / 2, p.y + s.y / 2}, s.x / 2, s.y / 2, 0, 2 * PI);
    c.lib->cairo_close_path(c.cr);
    paint(c, true);
}

// Angles from the x axis, clockwise on the image; `closed` makes a pie.
void op_arc(tui_draw_context& ctx, const cell* centre, const cell* radius, const cell* start, const cell* sweep,
            bool closed) {
    raster_context& c = raster(ctx);
    point_d m = point_of(centre), r = point_of(radius);
    double from = radians(number_of(start)), to = from + radians(number_of(sweep));
    if (to < from) std::swap(from, to);
    if (closed) c.lib->cairo_move_to(c.cr, m.x, m.y);
    lay_ellipse(c, m, r.x, r.y, from, to);
    if (closed) c.lib->cairo_close_path(c.cr);
    paint(c, closed);
}

void op_curve(tui_draw_context& ctx, const cell* first, int32_t count) {
    raster_context& c = raster(ctx);
    point_d p0 = point_of(first), p1 = point_of(first + 1), p2 = point_of(first + 2);
    c.lib->cairo_move_to(c.cr, p0.x, p0.y);
    if (count == 4) {
        point_d p3 = point_of(first + 3);
        c.lib->cairo_curve_to(c.cr, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    } else {
        // The quadratic's control point, raised to a cubic's two.
        c.lib->cairo_curve_to(c.cr, p0.x + 2 * (p1.x - p0.x) / 3, p0.y + 2 * (p1.y - p0.y) / 3,
                              p2.x + 2 * (p1.x - p2.x) / 3, p2.y + 2 * (p1.y - p2.y) / 3, p2.x, p2.y);
    }
    paint(c, false);
}

// A Catmull-Rom spline through the points, each stretch a cubic whose
// control points follow the tangent from the point before to the point
// after; the ends repeat themselves, or wrap round when closed.
void op_spline(tui_draw_context& ctx, const cell* first, int32_t count, bool closed) {
    raster_context& c = raster(ctx);
    std::vector<point_d> p(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; i++) p[size_t(i)] = point_of(first + i);
    auto at = [&](int32_t i) {
        if (closed) return p[size_t((i % count + count) % count)];
        return p[size_t(i < 0 ? 0 : i >= count ? count - 1 : i)];
    };
    c.lib->cairo_move_to(c.cr, p[0].x, p[0].y);
    int32_t stretches = closed ? count : count - 1;
    for (int32_t i = 0; i < stretches; i++) {
        point_d a = at(i - 1), b = at(i), d = at(i + 1), e = at(i + 2);
        c.lib->cairo_curve_to(c.cr, b.x + (d.x - a.x) / 6, b.y + (d.y - a.y) / 6, d.x - (e.x - b.x) / 6,
                              d.y - (e.y - b.y) / 6, d.x, d.y);
    }
    if (closed) c.lib->cairo_close_path(c.cr);
    paint(c, closed);
}

void op_line_width(tui_draw_context& ctx, const cell* width) {
    raster_context& c = raster(ctx);
    c.lib->cairo_set_line_width(c.cr, std::fmax(0.0, number_of(width)));
}

void op_anti_alias(tui_draw_context& ctx, bool on) {
    raster_context& c = raster(ctx);
    c.lib->cairo_set_antialias(c.cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void op_line_join(tui_draw_context& ctx, draw_join join) {
    raster_context& c = raster(ctx);
    c.lib->cairo_set_line_join(c.cr, join == JOIN_ROUND   ? CAIRO_LINE_JOIN_ROUND
                                     : join == JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                                          : CAIRO_LINE_JOIN_MITER);
}

void op_line_cap(tui_draw_context& ctx, draw_cap cap) {
    raster_context& c = raster(ctx);
    c.lib->cairo_set_line_cap(c.cr, cap == CAP_ROUND    ? CAIRO_LINE_CAP_ROUND
                                    : cap == CAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                        : CAIRO_LINE_CAP_BUTT);
}

// No lengths, or none above 0, make the line solid again.
void op_line_pattern(tui_draw_context& ctx, const cell* first, int32_t count) {
    raster_context& c = raster(ctx);
    std::vector<double> dashes;
    bool any = false;
    for (int32_t i = 0; i < count; i++) {
        double d = std::fmax(0.0, double(integer_value(first + i)));
        any = any || d > 0;
        dashes.push_back(d);
    }
    c.lib->cairo_set_dash(c.cr, any ? dashes.data() : nullptr, any ? int(dashes.size()) : 0, 0);
}

// The half-pixel move of op_begin, which reset-matrix goes back to and
// invert-matrix leaves out of what it inverts.
cairo_matrix_t base_matrix(const cairo_library& cl) {
    cairo_matrix_t m;
    cl.cairo_matrix_init(&m, 1, 0, 0, 1, HALF_PIXEL, HALF_PIXEL);
    return m;
}

void op_transform(tui_draw_context& ctx, const draw_transform& t) {
    raster_context& c = raster(ctx);
    const cairo_library& cl = *c.lib;
    auto about_centre = [&](auto step) {
        if (t.centred) cl.cairo_translate(c.cr, t.cx, t.cy);
        step();
        if (t.centred) cl.cairo_translate(c.cr, -t.cx, -t.cy);
    };
    cairo_matrix_t m;
    switch (t.kind) {
        case draw_transform::ROTATE:
            about_centre([&] { cl.cairo_rotate(c.cr, radians(t.v[0])); });
            break;
        case draw_transform::SCALE:
            about_centre([&] { cl.cairo_scale(c.cr, t.v[0], t.v[1]); });
            break;
        case draw_transform::TRANSLATE:
            cl.cairo_translate(c.cr, t.v[0], t.v[1]);
            break;
        case draw_transform::SKEW:
            cl.cairo_matrix_init(&m, 1, std::tan(radians(t.v[1])), std::tan(radians(t.v[0])), 1, 0, 0);
            about_centre([&] { cl.cairo_transform(c.cr, &m); });
            break;
        case draw_transform::TRANSFORM:
            cl.cairo_translate(c.cr, t.v[3], t.v[4]);
            about_centre([&] {
                cl.cairo_rotate(c.cr, radians(t.v[0]));
                cl.cairo_scale(c.cr, t.v[1], t.v[2]);
            });
            break;
        case draw_transform::MATRIX:
            cl.cairo_matrix_init(&m, t.v[0], t.v[1], t.v[2], t.v[3], t.v[4], t.v[5]);
            cl.cairo_transform(c.cr, &m);
            break;
        case draw_transform::RESET:
            m = base_matrix(cl);
            cl.cairo_set_matrix(c.cr, &m);
            break;
        case draw_transform::INVERT: {
            // The user's part U of the matrix B·U, inverted in place of it;
            // a matrix that has no inverse stays.
            cairo_matrix_t now, user, base = base_matrix(cl), base_inverse = base_matrix(cl);
            cl.cairo_get_matrix(c.cr, &now);
            cl.cairo_matrix_invert(&base_inverse);
            cl.cairo_matrix_multiply(&user, &now, &base_inverse);
            if (cl.cairo_matrix_invert(&user) != CAIRO_STATUS_SUCCESS) break;
            cl.cairo_matrix_multiply(&m, &user, &base);
            cl.cairo_set_matrix(c.cr, &m);
            break;
        }
    }
}

// A clip box covers the pixels from its first corner up to the second.
void op_clip_box(tui_draw_context& ctx, const cell* corner1, const cell* corner2, draw_clip_mode mode) {
    raster_context& c = raster(ctx);
    const cairo_library& cl = *c.lib;
    point_d a = point_of(corner1), b = point_of(corner2);
    if (mode == CLIP_REPLACE) cl.cairo_reset_clip(c.cr);
    cl.cairo_rectangle(c.cr, std::fmin(a.x, b.x) - HALF_PIXEL, std::fmin(a.y, b.y) - HALF_PIXEL,
                       std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    cl.cairo_clip(c.cr);
}

void op_push_state(tui_draw_context& ctx, draw_saved_state&) {
    raster_context& c = raster(ctx);
    c.lib->cairo_save(c.cr);
}

void op_pop_state(tui_draw_context& ctx, draw_saved_state&) {
    raster_context& c = raster(ctx);
    c.lib->cairo_restore(c.cr);
}

std::string utf8_of(const cell* text) {
    std::string out;
    memory::series_buffer* b = series_buffer_of(text);
    int32_t n = string::zs_length(text);
    for (int32_t i = 0; i < n; i++) {
        uint32_t ch = string::char_at(b, uint32_t(series_head(text) + i));
        if (ch < 0x80) {
            out += char(ch);
        } else if (ch < 0x800) {
            out += char(0xC0 | ch >> 6);
            out += char(0x80 | (ch & 0x3F));
        } else if (ch < 0x10000) {
            out += char(0xE0 | ch >> 12);
            out += char(0x80 | (ch >> 6 & 0x3F));
            out += char(0x80 | (ch & 0x3F));
        } else {
            out += char(0xF0 | ch >> 18);
            out += char(0x80 | (ch >> 12 & 0x3F));
            out += char(0x80 | (ch >> 6 & 0x3F));
            out += char(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

// The text's top-left corner at the position, in the font's colour when a
// font gave one, else the pen's. A face is drawn by its text.
void op_text(tui_draw_context& ctx, const cell* position, const cell* value) {
    raster_context& c = raster(ctx);
    const cairo_library& cl = *c.lib;
    if (type_in_q(value, OBJECT_TYPES)) value = facet(value, FACE_TEXT);
    if (!value || !string_q(value)) return;
    std::string text = utf8_of(value);
    point_d p = point_of(position);
    cl.cairo_select_font_face(c.cr, c.family.c_str(), c.slant, c.weight);
    cl.cairo_set_font_size(c.cr, c.font_pixels);
    cairo_font_extents_t extents;
    cl.cairo_font_extents(c.cr, &extents);
    cl.cairo_move_to(c.cr, p.x - HALF_PIXEL, p.y - HALF_PIXEL + extents.ascent);
    set_source(c, c.text_color_from_font || c.pen_on ? c.text_color : 0);
    cl.cairo_show_text(c.cr, text.c_str());
    cl.cairo_new_path(c.cr);
    if (cl.cairo_status(c.cr) != CAIRO_STATUS_SUCCESS) {
        static const char WHY[] = "a font for DRAW text (fontconfig gave none)";
        fire(err::access_cannot_open, string::from_utf8(reinterpret_cast<const uint8_t*>(WHY), sizeof WHY - 1));
    }
}

// Premultiplies straight-alpha pixels into cairo's rows, or back.
void to_cairo(const uint32_t* from, uint32_t width, uint32_t height, uint32_t from_stride, uint8_t* to,
              int to_stride) {
    for (uint32_t y = 0; y < height; y++) {
        const uint32_t* row = from + size_t(y) * from_stride;
        uint32_t* out = reinterpret_cast<uint32_t*>(to + size_t(y) * size_t(to_stride));
        for (uint32_t x = 0; x < width; x++) {
            uint32_t p = row[x], a = p >> 24;
            if (a == 255) {
                out[x] = p;
                continue;
            }
            auto mul = [a](uint32_t v) { return (v * a + 127) / 255; };
            out[x] = a << 24 | mul(p >> 16 & 0xFF) << 16 | mul(p >> 8 & 0xFF) << 8 | mul(p & 0xFF);
        }
    }
}

void from_cairo(const uint8_t* from, int from_stride, uint32_t width, uint32_t height, uint32_t* to,
                uint32_t to_stride) {
    for (uint32_t y = 0; y < height; y++) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(from + size_t(y) * size_t(from_stride));
        uint32_t* out = to + size_t(y) * to_stride;
        for (uint32_t x = 0; x < width; x++) {
            uint32_t p = row[x], a = p >> 24;
            if (a == 255 || a == 0) {
                out[x] = a ? p : 0;
                continue;
            }
            auto div = [a](uint32_t v) { return std::min(255u, (v * 255 + a / 2) / a); };
            out[x] = a << 24 | div(p >> 16 & 0xFF) << 16 | div(p >> 8 & 0xFF) << 8 | div(p & 0xFF);
        }
    }
}

// Another image painted with its top-left corner at the first point, and
// stretched to the last one when two or more are given.
void op_image(tui_draw_context& ctx, const cell* picture, const cell* first, int32_t points) {
    raster_context& c = raster(ctx);
    const cairo_library& cl = *c.lib;
    uint32_t w = image::width_of(picture), h = image::height_of(picture);
    if (!w || !h) return;
    cairo_surface_t* surface = cl.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
    if (cl.cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cl.cairo_surface_destroy(surface);
        return;
    }
    OS_image::lock lock = OS_image::lock_bitmap(image::node_of(picture), false);
    uint32_t stride = 0;
    const uint32_t* pixels = OS_image::get_data(lock, &stride);
    cl.cairo_surface_flush(surface);
    to_cairo(pixels, w, h, stride / 4, cl.cairo_image_surface_get_data(surface),
             cl.cairo_image_surface_get_stride(surface));
    OS_image::unlock_bitmap(lock);
    cl.cairo_surface_mark_dirty(surface);
    point_d at = points ? point_of(first) : point_d{0, 0};
    point_d end = points >= 2 ? point_of(first + points - 1) : point_d{at.x + w, at.y + h};
    cl.cairo_save(c.cr);
    cl.cairo_translate(c.cr, at.x - HALF_PIXEL, at.y - HALF_PIXEL);
    if (end.x != at.x && end.y != at.y) cl.cairo_scale(c.cr, (end.x - at.x) / w, (end.y - at.y) / h);
    // Stretched, the edge pixels keep their colour rather than fade into
    // what lies outside the picture.
    cl.cairo_set_source_surface(c.cr, surface, 0, 0);
    cl.cairo_pattern_set_extend(cl.cairo_get_source(c.cr), CAIRO_EXTEND_PAD);
    cl.cairo_rectangle(c.cr, 0, 0, w, h);
    cl.cairo_clip(c.cr);
    cl.cairo_paint(c.cr);
    cl.cairo_restore(c.cr);
    cl.cairo_surface_destroy(surface);
}

const draw_backend raster_ops = [] {
    draw_backend ops{};
    ops.begin = op_begin;
    ops.pen = set_context_pen;
    ops.fill_pen = set_context_fill_pen;
    ops.font = op_font;
    ops.polyline = op_polyline;
    ops.box = op_box;
    ops.triangle = op_triangle;
    ops.circle = op_circle;
    ops.ellipse_box = op_ellipse_box;
    ops.text = op_text;
    ops.push_state = op_push_state;
    ops.pop_state = op_pop_state;
    ops.polygon = op_polygon;
    ops.arc = op_arc;
    ops.curve = op_curve;
    ops.spline = op_spline;
    ops.line_width = op_line_width;
    ops.anti_alias = op_anti_alias;
    ops.line_join = op_line_join;
    ops.line_cap = op_line_cap;
    ops.line_pattern = op_line_pattern;
    ops.transform = op_transform;
    ops.clip_box = op_clip_box;
    ops.image = op_image;
    return ops;
}();

// The surface and its context, given back on every way out.
struct canvas {
    const cairo_library& cl;
    cairo_surface_t* surface;
    cairo_t* cr;
    ~canvas() {
        if (cr) cl.cairo_destroy(cr);
        if (surface) cl.cairo_surface_destroy(surface);
    }
};

}  // namespace

void draw_on_image(const cell* given, const cell* commands) {
    cell img = *given;
    cell cmds = *commands;
    collector::root_guard keep_image(&img);
    collector::root_guard keep_commands(&cmds);
    uint32_t w = image::width_of(&img), h = image::height_of(&img);
    if (!w || !h || !image::node_of(&img)) return;
    const cairo_library& cl = cairo();
    canvas cv{cl, cl.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h)), nullptr};
    if (cl.cairo_surface_status(cv.surface) != CAIRO_STATUS_SUCCESS) fire(err::internal_no_memory);
    int stride = cl.cairo_image_surface_get_stride(cv.surface);
    {
        OS_image::lock lock = OS_image::lock_bitmap(image::node_of(&img), false);
        uint32_t from_stride = 0;
        const uint32_t* pixels = OS_image::get_data(lock, &from_stride);
        cl.cairo_surface_flush(cv.surface);
        to_cairo(pixels, w, h, from_stride / 4, cl.cairo_image_surface_get_data(cv.surface), stride);
        OS_image::unlock_bitmap(lock);
        cl.cairo_surface_mark_dirty(cv.surface);
    }
    cv.cr = cl.cairo_create(cv.surface);
    raster_context c{};
    c.ops = &raster_ops;
    c.lib = &cl;
    c.cr = cv.cr;
    std::exception_ptr failure;
    try {
        draw_dialect::run_in(c, &cmds);
    } catch (...) {
        failure = std::current_exception();
    }
    cl.cairo_surface_flush(cv.surface);
    {
        // The image may have been given other pixels meanwhile: what is
        // written back is what both sizes hold.
        OS_image::lock lock = OS_image::lock_bitmap(image::node_of(&img), true);
        uint32_t to_stride = 0;
        uint32_t* pixels = OS_image::get_data(lock, &to_stride);
        uint32_t tw = lock.held->width, th = lock.held->height;
        from_cairo(cl.cairo_image_surface_get_data(cv.surface), stride, std::min(w, tw), std::min(h, th), pixels,
                   to_stride / 4);
        OS_image::unlock_bitmap(lock);
    }
    cell written = img;
    collector::root_guard keep_written(&written);
    series::notify_before(&img, series::change::poke, -1, -1, &written);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace zef::gui
