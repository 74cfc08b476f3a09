/*
 * Decides whether an in-place scalar change must be reported to the value that contains it, and
 * sends that report. wanted runs first and may replace the item with the field's word, which
 * report then needs for an object holder.
 */
#include "runtime/datatypes/series/path_write.h"

#include "runtime/core/block.h"
#include "runtime/datatypes/objects/object.h"
#include "runtime/datatypes/objects/object_events.h"
#include "runtime/datatypes/series/series.h"

namespace zef::path_write {

bool wanted(const cell* holder, const cell* slot, cell* item) {
    if (!holder) return false;
    uint32_t t = type_of(holder);
    if (t == TYPE_OBJECT) {
        if (object_events(holder) == 0) return false;
        if (type_of(item) == TYPE_WORD) return true;
        // The word is looked up from the slot's place in the object; without one there is nothing
        // to report.
        const cell* word = object::word_for_slot(holder, slot);
        if (!word) return false;
        *item = *word;
        return true;
    }
    return block::block_type_q(t);
}

void report(cell* holder, const cell* word, const cell* old_value, const cell* new_value,
            int32_t index, const cell* written) {
    if (!holder) return;
    // Copies: the handler may run any code, and the scalar's own cell may
    // move or change under it.
    cell old = *old_value;
    // Both copies are made before the handler runs.
    cell fresh = *new_value;
    if (type_of(holder) == TYPE_OBJECT) {
        object::fire_on_change(holder, word, &old, &fresh);
    } else if (block::block_type_q(type_of(holder))) {
        series::notify_before(holder, series::change::set_path, index, 1, written);
    }
}

}  // namespace zef::path_write
