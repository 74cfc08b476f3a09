/*
 * Fills typeset! cells for argument checking, either with ids 1 to TYPE_EVENT except unset! or
 * from a written type block. Both functions clear the cell and then only add bits, so a type
 * listed twice changes nothing.
 */
#include "runtime/datatypes/series/typeset_bits.h"

#include "runtime/base/fire.h"
#include "runtime/base/series.h"
#include "runtime/core/names/binding.h"

namespace zef::typeset_bits {

void any_value(cell* out) {
    *out = cell{TYPE_TYPESET, 0, 0, 0};
    for (uint32_t t = 1; t <= TYPE_EVENT; t++)
        if (t != TYPE_UNSET) typeset_add(out, t);
}

void from_spec(cell* out, const cell* types) {
    *out = cell{TYPE_TYPESET, 0, 0, 0};
    memory::series_buffer* b = series_buffer_of(types);
    for (uint32_t i = uint32_t(series_head(types)); i < b->length(); i++) {
        const cell* item = b->cells() + i;
        const cell* v = item;
        if (type_of(item) == TYPE_WORD) {
            v = binding::value_cell(item);
            // Tested here so that a word without a value raises no-value rather than
            // invalid-type-spec below.
            if (type_of(v) == TYPE_UNSET) fire(err::script_no_value, item);
        }
        switch (type_of(v)) {
            case TYPE_DATATYPE: typeset_add(out, datatype_id(v)); break;
            case TYPE_TYPESET: typeset_add_all(out, v); break;
            // Reached only through a word whose value is itself a word, since a word item has
            // already been replaced by its value.
            case TYPE_WORD: typeset_add(out, TYPE_OBJECT); break;
            case TYPE_BLOCK: break;
            default: fire(err::script_invalid_type_spec, item);
        }
        b = series_buffer_of(types);
    }
}

}  // namespace zef::typeset_bits
