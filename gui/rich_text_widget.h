// The rich-text widget: a face's text turned into one styled cell per
// character, coloured and attributed by the style block in its `data`
// (ranges given as pairs, each followed by the styles that apply), and the
// caret and size questions that View asks about such a face, answered in
// cells.
//
// The cell array is the widget's own (`styled_cells`): a first cell whose
// code point word is the count N, then N cells. It holds exactly as many
// cells as the text it was last built from has characters, and is reused
// while a new text is not longer. A style range never writes outside it.
#pragma once

#include <cstdint>

#include "gui/screen.h"
#include "gui/widgets.h"
#include "runtime/base/cell.h"

namespace zef::gui {

// Gives a rich-text widget its set-up, update and render callbacks and
// builds its cells; answers false, doing nothing, for any other kind. A
// bad style block raises draw-invalid, the cells styled before it keep
// their styles.
bool setup_rich_text(widget* w);

// Rebuilds the widget's cells from its face's text, colour and data.
void update_rich_text(widget* w);

// Writes the palette colour of the packed colour into the foreground (or
// the background) of `count` cells from `start` (0-based), clipped to the
// N cells that exist.
void style_color(tui_cell* cells, int32_t start, int32_t count, uint32_t packed, bool foreground);
// ORs the attribute bits into the same range.
void style_attribute(tui_cell* cells, int32_t start, int32_t count, uint32_t bits);

// The queries of text-box-metrics on a rich-text face whose text is a
// string: 0 the caret's column and line, 6 the same one line lower, 1 the
// caret index at a point, 5 the character at a point, 2 the line height,
// 3 the size of the text, 4 (and any other) its line count. The answer is
// written to `result`.
void OS_text_box_metrics(const cell* face, const cell* argument, int32_t type, cell* result);

namespace draw_dialect {

// Applies the style block from its position to the cells of the text.
void parse_text_styles(widget* w, tui_cell* cells, const cell* styles, const cell* text);

}  // namespace draw_dialect

}  // namespace zef::gui
