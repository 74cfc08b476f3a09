// cairo, opened by its soname at the first drawing onto an image rather
// than linked: mapping it and what it pulls in (fontconfig, FreeType,
// pixman) would cost every start. The table's members have the types of
// the functions they stand for and their names, so a call reads as the
// library's own, and a call left outside the table fails zef's link.
#pragma once

#include <cairo.h>

namespace zef::gui {

struct cairo_library {
    decltype(&::cairo_image_surface_create) cairo_image_surface_create;
    decltype(&::cairo_image_surface_get_data) cairo_image_surface_get_data;
    decltype(&::cairo_image_surface_get_stride) cairo_image_surface_get_stride;
    decltype(&::cairo_image_surface_create_for_data) cairo_image_surface_create_for_data;
    decltype(&::cairo_surface_status) cairo_surface_status;
    decltype(&::cairo_surface_flush) cairo_surface_flush;
    decltype(&::cairo_surface_mark_dirty) cairo_surface_mark_dirty;
    decltype(&::cairo_surface_destroy) cairo_surface_destroy;
    decltype(&::cairo_create) cairo_create;
    decltype(&::cairo_destroy) cairo_destroy;
    decltype(&::cairo_status) cairo_status;
    decltype(&::cairo_save) cairo_save;
    decltype(&::cairo_restore) cairo_restore;
    decltype(&::cairo_set_source_rgba) cairo_set_source_rgba;
    decltype(&::cairo_set_source_surface) cairo_set_source_surface;
    decltype(&::cairo_paint) cairo_paint;
    decltype(&::cairo_get_source) cairo_get_source;
    decltype(&::cairo_pattern_set_extend) cairo_pattern_set_extend;
    decltype(&::cairo_set_line_width) cairo_set_line_width;
    decltype(&::cairo_set_antialias) cairo_set_antialias;
    decltype(&::cairo_set_line_join) cairo_set_line_join;
    decltype(&::cairo_set_line_cap) cairo_set_line_cap;
    decltype(&::cairo_set_dash) cairo_set_dash;
    decltype(&::cairo_new_path) cairo_new_path;
    decltype(&::cairo_new_sub_path) cairo_new_sub_path;
    decltype(&::cairo_close_path) cairo_close_path;
    decltype(&::cairo_move_to) cairo_move_to;
    decltype(&::cairo_line_to) cairo_line_to;
    decltype(&::cairo_curve_to) cairo_curve_to;
    decltype(&::cairo_arc) cairo_arc;
    decltype(&::cairo_rectangle) cairo_rectangle;
    decltype(&::cairo_fill_preserve) cairo_fill_preserve;
    decltype(&::cairo_stroke_preserve) cairo_stroke_preserve;
    decltype(&::cairo_clip) cairo_clip;
    decltype(&::cairo_reset_clip) cairo_reset_clip;
    decltype(&::cairo_translate) cairo_translate;
    decltype(&::cairo_scale) cairo_scale;
    decltype(&::cairo_rotate) cairo_rotate;
    decltype(&::cairo_transform) cairo_transform;
    decltype(&::cairo_get_matrix) cairo_get_matrix;
    decltype(&::cairo_set_matrix) cairo_set_matrix;
    decltype(&::cairo_matrix_init) cairo_matrix_init;
    decltype(&::cairo_matrix_invert) cairo_matrix_invert;
    decltype(&::cairo_matrix_multiply) cairo_matrix_multiply;
    decltype(&::cairo_select_font_face) cairo_select_font_face;
    decltype(&::cairo_set_font_size) cairo_set_font_size;
    decltype(&::cairo_font_extents) cairo_font_extents;
    decltype(&::cairo_show_text) cairo_show_text;
};

// The table, opened and bound at the first call; raises access/cannot-open
// with the soname when the library or one of its entry points is missing.
const cairo_library& cairo();

}  // namespace zef::gui
