/*
 * Looks up facets by fixed position and maintains the lists of faces held in fonts and paras.
 * Linking and unlinking search a list's whole buffer from its first cell, wherever its head
 * stands, and match objects by context. Both leave the head at the tail again. Facet pointers aim
 * into an object's values, so they are fetched anew rather than held across an allocation.
 */
#include "gui/faces.h"

#include <climits>
#include <cstring>

#include "gui/utilities.h"
#include "runtime/base/value.h"
#include "runtime/core/block.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/objects/object.h"

namespace zef::gui {

namespace {

bool object_q(const cell* c) { return type_in_q(c, OBJECT_TYPES); }

bool same_object_q(const cell* a, const cell* b) {
    // Identity means a shared context, so two separate cells that refer to one object match,
    // whatever their other contents.
    return object_q(a) && object_q(b) && object_context(a) == object_context(b);
}

// The index of the object in the block (from its first cell), -1 when absent.
int32_t index_of_object(const cell* list, const cell* o) {
    memory::series_buffer* b = series_buffer_of(list);
    int32_t n = int32_t(b->length());
    for (int32_t i = 0; i < n; i++)
        if (same_object_q(b->cells() + i, o)) return i;
    return -1;
}

void to_tail(cell* list) { set_series_head(list, series_buffer_of(list)->length()); }

}  // namespace

cell* facet(const cell* object, uint32_t position) {
    // Positions start at 1: with 10 fields, position 10 gives index 9, while 0 and 11 give null.
    if (!object_q(object) || position < 1 || object::word_count(object) < position) return nullptr;
    return object::get_values(object) + (position - 1);
}

// Every allocation may move the font's values: the facet is looked up
// again after each one.
void link_font_face(const cell* face, const cell* font) {
    if (!object_q(face) || !object_q(font)) return;
    cell list = *facet(font, FONT_PARENT);
    bool kept = false;
    if (type_of(&list) == TYPE_BLOCK && series_buffer_of(&list)->length() > 0) {
        const cell* first = series_buffer_of(&list)->cells();
        const cell* its_font = facet(first, FACE_FONT);
        // Only the first face decides. If it is no object, or its font is another one, the list is
        // not taken as this font's.
        kept = its_font && same_object_q(its_font, font);
    }
    if (!kept) {
        list = UNSET_CELL;
        block::make_at(&list, 4);
    }
    set_series_head(&list, 0);
    if (index_of_object(&list, face) < 0) block::append_copy(&list, face);
    to_tail(&list);
    *facet(font, FONT_PARENT) = list;
}

void unlink_face(const cell* face, const cell* sub, uint32_t position) {
    cell* field = facet(sub, position);
    if (!field || type_of(field) != TYPE_BLOCK) return;
    set_series_head(field, 0);
    int32_t i = index_of_object(field, face);
    if (i >= 0) {
        memory::series_buffer* b = series_buffer_of(field);
        cell* at = b->cells() + i;
        // With four faces and i at 1, two cells shift down and the tail drops by one cell; for the
        // last face nothing shifts.
        std::memmove(at, at + 1, size_t(b->cells_tail() - (at + 1)) * sizeof(cell));
        b->tail -= sizeof(cell);
    }
    bool empty = series_buffer_of(field)->length() == 0;
    to_tail(field);
    if (position == FONT_PARENT && empty) *facet(sub, FONT_STATE) = NONE_CELL;
}

text_size get_text_size(const cell* string) {
    text_measure m = measure_text(string, INT32_MAX);
    return {float(m.width), float(m.lines)};
}

}  // namespace zef::gui
