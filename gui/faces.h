// What the backend reads and keeps in faces, fonts and paras: the facets
// by their fixed positions, a font's list of the faces that use it, and a
// face's text measured in cells.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef::gui {

// Positions of the facets, counted from 1 in their prototype's order.
enum facet_position : uint32_t {
    FACE_TYPE = 1, FACE_OFFSET = 2, FACE_SIZE = 3, FACE_TEXT = 4, FACE_IMAGE = 5, FACE_COLOR = 6,
    FACE_DATA = 8, FACE_ENABLED = 9, FACE_VISIBLE = 10, FACE_SELECTED = 11, FACE_FLAGS = 12,
    FACE_OPTIONS = 13, FACE_PARENT = 14, FACE_PANE = 15, FACE_STATE = 16, FACE_RATE = 17,
    FACE_PARA = 19, FACE_FONT = 20, FACE_DRAW = 23,
    FONT_STATE = 9, FONT_PARENT = 10,
    PARA_PARENT = 7,
};

// The facet's value cell, or null when the value is no object or has no
// field at that position. Good until the next allocation.
cell* facet(const cell* object, uint32_t position);

// Records the face in the font's `parent` list: a list that another font's
// face heads is replaced by a new one, the face is added once, and the list
// is left at its tail, so that it reads as empty unless taken from its head.
void link_font_face(const cell* face, const cell* font);

// Takes the face out of the list at the sub-object's field (a font's or a
// para's `parent`), by identity, leaving the list at its tail; a font whose
// list is then empty drops its realised form (its `state` becomes none).
void unlink_face(const cell* face, const cell* sub, uint32_t position);

struct text_size {
    float width;  // columns of the widest line
    float lines;
};
// The string measured with no width limit.
text_size get_text_size(const cell* string);

}  // namespace zef::gui
