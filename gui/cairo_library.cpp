/*
 * Fills a table of cairo function pointers from the shared library, so that drawing code reaches
 * cairo through `cairo()` and not through the linker. The accessor hands the soname and `bind_all`
 * to the shared-library loader, which answers the table; `bind_all` binds the members one by one
 * and reports whether the whole set was found.
 */
#include "gui/cairo_library.h"

#include "runtime/core/shared_library.h"

namespace zef::gui {

namespace {

// One name serves both as the table member and as the entry point to look up, which is why the
// members are spelled as cairo's functions are.
#define ZEF_CAIRO_BIND(name) ZEF_BIND(library, api, name)

bool bind_all(void* library, cairo_library& api) {
    // The chain stops at the first name that does not bind and answers false, with the members
    // after it not bound. A member added to the table needs its own term here.
    return ZEF_CAIRO_BIND(cairo_image_surface_create) && ZEF_CAIRO_BIND(cairo_image_surface_get_data) &&
           ZEF_CAIRO_BIND(cairo_image_surface_get_stride) && ZEF_CAIRO_BIND(cairo_image_surface_create_for_data) &&
           ZEF_CAIRO_BIND(cairo_surface_status) && ZEF_CAIRO_BIND(cairo_surface_flush) &&
           ZEF_CAIRO_BIND(cairo_surface_mark_dirty) && ZEF_CAIRO_BIND(cairo_surface_destroy) &&
           ZEF_CAIRO_BIND(cairo_create) && ZEF_CAIRO_BIND(cairo_destroy) && ZEF_CAIRO_BIND(cairo_status) &&
           ZEF_CAIRO_BIND(cairo_save) && ZEF_CAIRO_BIND(cairo_restore) && ZEF_CAIRO_BIND(cairo_set_source_rgba) &&
           ZEF_CAIRO_BIND(cairo_set_source_surface) && ZEF_CAIRO_BIND(cairo_paint) &&
           ZEF_CAIRO_BIND(cairo_get_source) && ZEF_CAIRO_BIND(cairo_pattern_set_extend) &&
           ZEF_CAIRO_BIND(cairo_set_line_width) && ZEF_CAIRO_BIND(cairo_set_antialias) &&
           ZEF_CAIRO_BIND(cairo_set_line_join) && ZEF_CAIRO_BIND(cairo_set_line_cap) &&
           ZEF_CAIRO_BIND(cairo_set_dash) && ZEF_CAIRO_BIND(cairo_new_path) && ZEF_CAIRO_BIND(cairo_new_sub_path) &&
           ZEF_CAIRO_BIND(cairo_close_path) && ZEF_CAIRO_BIND(cairo_move_to) && ZEF_CAIRO_BIND(cairo_line_to) &&
           ZEF_CAIRO_BIND(cairo_curve_to) && ZEF_CAIRO_BIND(cairo_arc) && ZEF_CAIRO_BIND(cairo_rectangle) &&
           ZEF_CAIRO_BIND(cairo_fill_preserve) && ZEF_CAIRO_BIND(cairo_stroke_preserve) &&
           ZEF_CAIRO_BIND(cairo_clip) && ZEF_CAIRO_BIND(cairo_reset_clip) && ZEF_CAIRO_BIND(cairo_translate) &&
           ZEF_CAIRO_BIND(cairo_scale) && ZEF_CAIRO_BIND(cairo_rotate) && ZEF_CAIRO_BIND(cairo_transform) &&
           ZEF_CAIRO_BIND(cairo_get_matrix) && ZEF_CAIRO_BIND(cairo_set_matrix) &&
           ZEF_CAIRO_BIND(cairo_matrix_init) && ZEF_CAIRO_BIND(cairo_matrix_invert) &&
           ZEF_CAIRO_BIND(cairo_matrix_multiply) && ZEF_CAIRO_BIND(cairo_select_font_face) &&
           ZEF_CAIRO_BIND(cairo_set_font_size) && ZEF_CAIRO_BIND(cairo_font_extents) &&
           ZEF_CAIRO_BIND(cairo_show_text);
}

#undef ZEF_CAIRO_BIND

}  // namespace

const cairo_library& cairo() { return shared_library::require<cairo_library, bind_all>("libcairo.so.2"); }

}  // namespace zef::gui
