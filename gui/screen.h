// The screen of the terminal backend and its frames. One window is shown at
// a time, the active one; its widget tree is rendered into a screen of
// cells, and the cells become one frame of VT text, composed in a reusable
// buffer and written with one call of the write function. Two display
// modes: full-screen (the terminal's alternate screen, every frame from the
// home position) and inline (below the console text, from the row where the
// cursor stood, so that the output before and after stays in view).
//
// A frame writes no byte below 0x20 but CR, LF and the ESC of its own
// sequences: cells come from face texts, field input, list items and DRAW
// text, so a code point that a terminal would act on (C0 and C1 controls,
// DEL) or that has no UTF-8 form is written as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zef::gui {

// ---- cells ----

enum cell_attribute : uint32_t {
    ATTR_BLINK = 0x1,  // kept, never written
    ATTR_BOLD = 0x2,
    ATTR_DIM = 0x4,
    ATTR_INVERSE = 0x8,
    ATTR_UNDERLINE = 0x10,
    ATTR_STRIKE = 0x40,
    ATTR_ITALIC = 0x100,
    ATTR_HIDDEN = 0x200,        // kept, never written
    ATTR_SKIP = 0x400,          // the second column of a wide character: no output
    ATTR_MASKED = 0x800,        // shown as "*" (password fields)
    ATTR_TEXT = 0x1000,         // renderer instruction: escapes in the text are read
    ATTR_NO_FACE_TEXT = 0x2000, // renderer instruction: the face's text is not drawn
};
// The attributes a frame writes: a change in any other bit costs nothing.
constexpr uint32_t ATTR_SHOWN = ATTR_BOLD | ATTR_DIM | ATTR_INVERSE | ATTR_UNDERLINE |
                                ATTR_STRIKE | ATTR_ITALIC;

// An all-zero cell is a blank with the default colours and no attributes.
struct tui_cell {
    uint32_t code_point;  // 0: blank, written as a space
    uint32_t background;  // colour words (colors.h)
    uint32_t foreground;
    uint32_t attributes;
};

// ---- the screen ----

using write_fn = void (*)(const char* bytes, size_t n);

struct screen_state {
    std::unique_ptr<tui_cell[]> cells;  // width x height, row-major
    uint32_t capacity;                  // cells allocated: the array only grows
    int32_t width, height;              // 0 x 0 before the first frame
    int32_t console_width, console_height;
    int32_t color_support;  // 4 true colour, 2 the xterm palette
    int32_t dirty;     // a frame is due; rendered only when exactly 1
    int32_t lines_up;  // rows from the frame's first row to the cursor (inline)
    int32_t caret_x, caret_y;
    int32_t origin_column, origin_row;  // where the inline area begins
    bool terminal_mode;   // the console is switched to VT mode
    bool cursor_hidden;
    bool full_screen;     // set by a fullscreen window, never cleared
    bool alternate_active;
    bool frame_on_screen;
    // The frame being composed: `used` bytes of `bytes`.
    std::unique_ptr<char[]> bytes;
    size_t used, room;
    write_fn write;  // every byte the backend sends the console goes through it
};

extern screen_state scr;

constexpr size_t FRAME_BUFFER_BYTES = 2000;

// The frame buffer and the write function (standard output when it is a
// terminal, else the controlling terminal);
// the state is otherwise the zeroed one. Called again, it keeps the buffer.
void make_screen();
// Where the bytes go; null puts back standard output.
void set_write(write_fn write);

inline tui_cell* cell_at(int32_t x, int32_t y) { return &scr.cells[size_t(y) * size_t(scr.width) + size_t(x)]; }

// Sizes the cells to width x height, each capped at the console's size; the
// array is reallocated only when it must hold more cells. Nothing happens
// outside terminal mode.
void size_cells(float width, float height);
void clear_screen();
void free_screen();

// ---- frames ----

// Composes the frame of the cells into the buffer: the header of the mode,
// the rows, the attributes switched off at the end and the cursor placed.
// `caret` says whether the focused widget shows the text cursor. An empty
// screen composes nothing.
void compose_frame(bool caret);
// Composes the frame and writes it in one call; an empty screen writes
// nothing and the frame stays due.
void write_frame(bool caret);
// The frame pass's own steps around compose_frame: the buffer emptied, raw
// bytes appended, and the buffer written in one call (the frame is then on
// screen and no longer due).
void frame_begin();
void frame_append(const char* bytes, size_t n);
void frame_flush();
// Appends what turns the previous cell's look into the current one's.
void emit_attribute_changes(const tui_cell& previous, const tui_cell& current);
void emit_color(uint32_t color, bool foreground);
// Appends the code point in UTF-8, or U+FFFD where the terminal would act on it.
void emit_code_point(uint32_t cp);

// ---- the inline area and the alternate screen ----

void place_inline_area();
void erase_inline_area();
void leave_inline_area();
void enter_alternate_screen();
void leave_alternate_screen();

// Writes bytes at once, outside any frame.
void write_now(const char* bytes, size_t n);

}  // namespace zef::gui
