/*
 * Samples an image down or up to a grid of terminal cells, two pixel rows to a cell, and gives the
 * finished array to the widget. Colours are converted to the terminal's depth as each cell is
 * made.
 */
#include "gui/images.h"

#include <algorithm>
#include <new>

#include "gui/colors.h"
#include "runtime/base/fire.h"
#include "runtime/datatypes/series/image.h"

namespace zef::gui {

namespace {

constexpr uint32_t LOWER_HALF_BLOCK = 0x2584;

// A pixel word A << 24 | R << 16 | G << 8 | B as a colour word of the
// terminal's depth.
uint32_t pixel_color(uint32_t pixel) {
    if (scr.color_support == 4) return color_word(COLOR_RGB, pixel & 0xFFFFFF);
    // Swaps red and blue for the palette lookup: 0x112233 becomes 0x332211, and alpha is dropped.
    uint32_t packed = (pixel >> 16 & 0xFF) | (pixel & 0xFF00) | (pixel & 0xFF) << 16;
    return rgb_to_xterm256(packed);
}

}  // namespace

void image_to_cells(widget* w, const cell* image_value) {
    // The old cells go first, so every early return leaves the widget with none.
    w->image_cells.reset();
    w->image_count = 0;
    if (type_of(image_value) != TYPE_IMAGE || !image::node_of(image_value)) return;
    uint32_t source_w = image::width_of(image_value), source_h = image::height_of(image_value);
    widget_box box = widget_size(w);
    int64_t cw = std::min<int64_t>(box.width, std::max(scr.console_width, 1));
    int64_t ch = std::min<int64_t>(box.height, std::max(scr.console_height, 1));
    if (cw <= 0 || ch <= 0 || !source_w || !source_h) return;
    uint64_t n = uint64_t(cw) * uint64_t(ch);
    // A failed allocation gives null here and is raised as a runtime error, not as a C++ exception
    // from new.
    std::unique_ptr<tui_cell[]> cells(new (std::nothrow) tui_cell[n]);
    if (!cells) runtime_error(RUNTIME_OUT_OF_MEMORY, "out of memory");
    cell image = *image_value;
    OS_image::lock lock;
    const uint32_t* pixels = image::acquire_buffer(&image, &lock);
    int64_t rows = 2 * ch;
    for (int64_t r = 0; r < ch; r++) {
        // With 3 cell rows and 12 pixel rows, cell row 1 takes pixel rows 4 and 6. Rounding down
        // keeps the index below the image's height.
        const uint32_t* upper = pixels + uint64_t(2 * r * source_h / rows) * source_w;
        const uint32_t* lower = pixels + uint64_t((2 * r + 1) * source_h / rows) * source_w;
        for (int64_t c = 0; c < cw; c++) {
            uint64_t x = uint64_t(c) * source_w / uint64_t(cw);
            tui_cell& out = cells[uint64_t(r * cw + c)];
            uint32_t u = upper[x], l = lower[x];
            if ((u >> 24) == 0)
                out = tui_cell{' ', 0, 0, 0};
            else
                out = tui_cell{LOWER_HALF_BLOCK, pixel_color(u), pixel_color(l), 0};
        }
    }
    image::release_buffer(&image, lock, false);
    w->image_cells = std::move(cells);
    w->image_count = uint32_t(n);
}

}  // namespace zef::gui
