// Drawing widgets and text into the screen of cells. One text renderer
// serves every widget kind: it clips to a rectangle, follows line feeds,
// wraps or cuts long lines, gives wide characters two cells and reads the
// SGR sequences a script puts in a plain face's text, so that such a text
// can be coloured. The generic widget renderer fills a widget's box, copies
// its image cells, writes its face-ui text and its face's text (aligned by
// its para, or its hint dimmed) and hands its draw block to the draw hook.
//
// Nothing here allocates or keeps state between calls: styles and
// rectangles live on the stack, and cells are written straight into the
// screen, never outside the clip rectangle given, which is itself kept
// within the screen.
#pragma once

#include <cstdint>

#include "gui/screen.h"
#include "gui/widgets.h"
#include "runtime/base/cell.h"

namespace zef::gui {

// Left, top, right, bottom in cells; right and bottom excluded.
struct clip_rect {
    int32_t left, top, right, bottom;
};

// Alignment and wrapping bits of a para.
enum para_flag : uint32_t {
    PARA_RIGHT = 0x1,
    PARA_CENTER = 0x2,
    PARA_MIDDLE = 0x4,
    PARA_BOTTOM = 0x8,
    PARA_WRAP = 0x20,
};

// How the text renderer writes cells.
struct tui_text_style {
    uint32_t attributes;  // ORed into every cell written; ATTR_TEXT reads escapes
    uint32_t para_flags;
    uint32_t foreground;  // of every cell of plain text
    uint32_t background;  // of the box: used by the fill, never by the text
    // Null, or cells drawn instead of a string: a first cell whose code
    // point word is the count N, then N cells.
    const tui_cell* styled_cells;
};

// Writes the style's styled cells, or else the string's characters from
// its position (any other value draws nothing), from x0, y0 within the clip.
void render_text(const cell* text, int32_t x0, int32_t y0, const clip_rect& clip,
                 const tui_text_style& style);
// The same with `count` styled cells given directly.
void render_cells(const tui_cell* cells, uint32_t count, int32_t x0, int32_t y0,
                  const clip_rect& clip, const tui_text_style& style);

// The widget's box at x, y, cut by its direct parent's box (a window is no
// box) and by the screen.
clip_rect widget_clip(int32_t x, int32_t y, const widget* w);

// A space with the background in every cell of the rectangle; the
// foreground and attributes of what was drawn there stay.
void fill_rect(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t background);

struct wrapped_size {
    int32_t width;  // columns of the widest line
    int32_t lines;
};
// The string from its position broken at line feeds and, when max_width is
// above 0, wherever a line would pass it. Escape sequences count as the
// characters they are made of.
wrapped_size measure_text_wrapped(const cell* text, int32_t max_width);

struct text_alignment {
    int32_t x, y;           // offset inside the box
    int32_t width, height;  // the text's extent (the box's with no flags)
};
text_alignment align_text(const cell* text, const clip_rect& box, uint32_t flags);

// The para flags of a para object.
uint32_t para_flags(const cell* para);
// A font's `color` as a packed colour when it is a tuple, else 0.
uint32_t font_color(const cell* font);
// The colour word text in the font is written with: the palette colour of
// its `color` when that is a tuple, else the terminal's own foreground. A
// font that names no colour (the headings' styles, a font made bare) keeps
// the text readable on a dark terminal as on a light one, where black
// would vanish on the one.
uint32_t font_foreground(const cell* font);

// The generic rendering of a widget at its absolute cell position.
void render_widget(int32_t x, int32_t y, widget* w, uint32_t attributes);

// Runs a face's draw block in a draw context on the widget, with the
// origin, the clip and the attributes of the renderer; the context is
// closed before an error leaves it. Null until the DRAW interpreter is
// installed; the block is then not drawn.
using draw_fn = void (*)(widget* w, const cell* block, int32_t x, int32_t y, const clip_rect& clip,
                         uint32_t attributes);
extern draw_fn draw_hook;

// Makes the words the renderer compares against and installs the generic
// renderer as the widgets' default render callback (escapes on). Once per
// run; later calls do nothing.
void install_renderers();

}  // namespace zef::gui
