// The small functions that the backend's screen, widget, rendering and DRAW
// code share: a face's flags as bits, text measured in terminal columns, a
// pair turned into a point, character counts corrected for the characters
// outside the Basic Multilingual Plane, and the canonical symbols that
// words are told apart by.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/platform/char_width.h"

namespace zef::gui {

// The bits of the words of a face's `flags` facet.
enum face_flag : uint32_t {
    FACE_ALL_OVER = 0x00000001,
    FACE_FOCUSABLE = 0x00000002,
    FACE_TRI_STATE = 0x00020000,
    FACE_SCROLLABLE = 0x00040000,
    FACE_PASSWORD = 0x00080000,
    FACE_NO_SYNC = 0x00100000,
    FACE_FULLSCREEN = 0x00200000,
    FACE_POPUP = 0x01000000,
    FACE_MODAL = 0x02000000,
    FACE_RESIZE = 0x04000000,
    FACE_NO_BUTTONS = 0x08000000,
    FACE_NO_MAX = 0x10000000,
    FACE_NO_MIN = 0x20000000,
    FACE_NO_TITLE = 0x40000000,
    FACE_NO_BORDER = 0x80000000,
};

// The OR of the bits of a word or of the words of a block (from its
// position); any other value gives 0. A word outside the table raises
// script/invalid-arg with the word.
uint32_t get_flags(const cell* facet);

// Whether the facet is the flag word, or a block holding it (as a word! or
// lit-word!) from its position on; words compare by canonical symbol.
bool find_flag_q(const cell* facet, const cell* flag);

// Terminal columns of a character: 0, 1 or 2.
inline int32_t char_width(int32_t cp) { return unicode::char_width(cp); }

struct text_measure {
    int32_t width;  // columns of the widest line that fits
    int32_t count;  // characters that fit, line feeds included
    int32_t lines;
};
// Walks the string from its position while the column is below max_width;
// a character that would end past max_width is not counted.
text_measure measure_text(const cell* string, int32_t max_width);

// Turns a pair! cell into a point2D! cell in place (float32 coordinates);
// any other cell is left as it is.
void pair_to_point(cell* c);

// `count` characters from `offset` of a string, corrected by `delta` for
// each one at or above 0x10000 (only a string of 4-byte units holds them):
// +1 turns characters into UTF-16 units, -1 turns units into characters.
int32_t utf16_count(const cell* string, int32_t offset, int32_t count, int32_t delta);

// The canonical symbol of a name, made when absent.
uint32_t canonical_symbol(const char* name);
// The canonical symbol of a word of any of the four kinds, else 0.
uint32_t word_canonical(const cell* c);

}  // namespace zef::gui
