/*
 * Implements the actions of typeset!, whose whole value is three 32-bit words in its cell, so
 * copying the cell copies the set and no buffer is shared. make starts from an empty set and adds
 * one spec element at a time; and, or and xor go through bitwise_op, which combines the sets word
 * by word. Text, block conversion and sort order come instead from walking the datatype ids from 1
 * to highest_type and testing each bit, so members always appear in id order, not in the order
 * they were written.
 */
#include "runtime/datatypes/series/typeset.h"

#include <bit>

#include "runtime/base/fire.h"
#include "runtime/core/block.h"
#include "runtime/core/datatype.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/word.h"
#include "runtime/core/stack.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/typeset_bits.h"
#include "runtime/datatypes/text/string.h"

namespace zef::typeset {

namespace {

uint32_t member_count(const cell* ts) {
    uint32_t n = 0;
    for (uint32_t t = 1; t <= datatype::highest_type; t++) n += typeset_has(ts, t) ? 1 : 0;
    return n;
}

// Adds a make/to spec element: a word stands for its value.
void add_element(cell* out, const cell* element) {
    cell v = *element;
    if (type_of(&v) == TYPE_WORD) {
        // word::get leaves its result on the stack, so the value is copied out and the slot popped
        // at once; make's result slot is then on top again for the next element.
        v = *word::get(element);
        stack::pop(1);
    }
    if (type_of(&v) == TYPE_TYPESET) {
        typeset_add_all(out, &v);
    } else if (type_of(&v) == TYPE_DATATYPE) {
        typeset_add(out, datatype_id(&v));
    } else {
        // The error shows the element as it was written: for a word that is the word itself, not
        // the value it stands for.
        cell written = *element;
        fire(err::script_invalid_arg, &written);
    }
}

// Serves both make and to. A typeset! spec is handed back as it is, and an empty block gives the
// empty set.
cell* make(cell*, cell* spec, int) {
    if (type_of(spec) == TYPE_TYPESET) return spec;
    if (type_of(spec) != TYPE_BLOCK) {
        cell self = datatype::value(TYPE_TYPESET);
        fire(err::script_bad_to_arg, &self, spec);
    }
    cell* out = stack::push_star();
    clear_at(out);
    cell s = *spec;
    // Starts at the block's head, so elements before it are not added. Buffer and length are read
    // again each turn, and add_element works on a copy of the element.
    for (uint32_t i = uint32_t(series_head(&s)); i < series_buffer_of(&s)->length(); i++) {
        cell element = series_buffer_of(&s)->cells()[i];
        add_element(out, &element);
    }
    return out;
}

// Writes the member names with a space after each, then turns the last space into the end of the
// text. part is the room left under a /part limit and may end negative.
int32_t write_names(cell* value, cell* buffer, bool only, cell* arg, int32_t part) {
    cell ts = *value;
    if (!only) {
        string::append_text(buffer, "make typeset! [");
        // The opening text is 15 characters long.
        part -= 15;
    }
    bool any = false;
    for (uint32_t t = 1; t <= datatype::highest_type; t++) {
        if (!typeset_has(&ts, t)) continue;
        // The limit is tested before a name, so a name once begun is written whole; a negative
        // rest ends the writing without the closing step below.
        if (stack::given(arg) && part < 0) return part;
        const char* name = datatype::registry[t].name;
        if (!name) continue;
        string::append_text(buffer, name);
        string::append_char(buffer, ' ');
        part -= int32_t(datatype::registry[t].name_length) + 2;
        any = true;
    }
    memory::series_buffer* b = series_buffer_of(buffer);
    if (only) {
        if (any) {
            b->tail -= b->unit();
            part += 1;
        }
    } else if (!any) {
        string::append_char(buffer, ']');
    } else {
        // The closing bracket overwrites the space after the last name: "[char! integer! " becomes
        // "[char! integer!]". An empty set has no such space, hence the append above.
        string::put_char(b->tail_ptr() - b->unit(), b->unit(), ']');
    }
    return part;
}

int32_t mold(cell* value, cell* buffer, bool only, bool, bool, cell* arg, int32_t part, int32_t) {
    return write_names(value, buffer, only, arg, part);
}

int32_t form(cell* value, cell* buffer, cell* arg, int32_t part) {
    // Passing false for only makes form give the same text as a full mold.
    return write_names(value, buffer, false, arg, part);
}

int compare(cell* a, cell* b, int op) {
    if (type_of(b) != TYPE_TYPESET) return COMPARE_NOT_COMPARABLE;
    switch (op) {
        case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SAME: case COMP_FIND_KEY:
            // Equality looks at all 96 bits and answers only 0 or 1, with no order between unequal
            // sets.
            return a->data1 == b->data1 && a->data2 == b->data2 && a->data3 == b->data3 ? 0 : 1;
        case COMP_SORT: case COMP_CASE_SORT: {
            // Sorting goes by the number of members, so two different sets of three datatypes
            // compare as 0 here though they are not equal.
            uint32_t m = member_count(a), n = member_count(b);
            return m < n ? -1 : m > n ? 1 : 0;
        }
        default:
            return COMPARE_NOT_COMPARABLE;
    }
}

cell* and_t() { return bitwise_op(OP_AND); }
cell* or_t() { return bitwise_op(OP_OR); }
cell* xor_t() { return bitwise_op(OP_XOR); }

cell* complement(cell* value) {
    cell* out = stack::push(value);
    // Flips all 96 bits, so two complements restore the set; the walks over datatype ids stop at
    // highest_type and pass over the bits beyond it.
    out->data1 = ~out->data1;
    out->data2 = ~out->data2;
    out->data3 = ~out->data3;
    return out;
}

cell* find(cell* series, cell* value, const search_options&) {
    if (type_of(value) != TYPE_DATATYPE) {
        cell v = *value;
        fire(err::script_invalid_arg, &v);
    }
    // The answer is a logic! for membership, not a position as in a series.
    return stack::push(typeset_has(series, datatype_id(value)) ? true_value : false_value);
}

}  // namespace

cell* to_block(const cell* ts, cell* destination) {
    // The set is copied first, so destination may be the typeset's own cell.
    cell set = *ts;
    block::make_at(destination, 4);
    for (uint32_t t = 1; t <= datatype::highest_type; t++) {
        if (!typeset_has(&set, t) || !datatype::registry[t].name) continue;
        cell w = *_context::add_global(datatype::registry[t].symbol);
        block::append_copy(destination, &w);
    }
    return destination;
}

cell* bitwise_op(int op) {
    // A set has no duplicates, so unique answers the first argument unchanged.
    if (op == OP_UNIQUE) return stack::arg(0);
    cell* second = stack::arg(1);
    if (type_of(second) != TYPE_TYPESET && type_of(second) != TYPE_DATATYPE) {
        cell v = *second;
        fire(err::script_invalid_arg, &v);
    }
    cell* out = stack::push_star();
    clear_at(out);
    cell other = *second;
    if (type_of(&other) == TYPE_DATATYPE) {
        // The id is read before clear_at overwrites the cell; the datatype then becomes a set of
        // one member.
        uint32_t t = datatype_id(&other);
        clear_at(&other);
        typeset_add(&other, t);
    }
    cell first = *stack::arg(0);
    uint32_t* o = typeset_words(out);
    const uint32_t* x = typeset_words(&first);
    const uint32_t* y = typeset_words(&other);
    // With x = 0110 and y = 0011, or gives 0111, and 0010, xor 0101 and exclude 0100.
    for (int i = 0; i < 3; i++) {
        switch (op) {
            case OP_OR: case OP_UNION: o[i] = x[i] | y[i]; break;
            case OP_AND: case OP_INTERSECT: o[i] = x[i] & y[i]; break;
            case OP_XOR: case OP_DIFFERENCE: o[i] = x[i] ^ y[i]; break;
            case OP_EXCLUDE: o[i] = x[i] & ~y[i]; break;
            default: unreachable_switch();
        }
    }
    return stack::set_last(out);
}

void register_type() {
    datatype::register_type(TYPE_TYPESET, 0, "typeset!", {
        .make = make,
        .to = make,
        .form = form,
        .mold = mold,
        .compare = compare,
        .and_t = and_t,
        .complement = complement,
        .or_t = or_t,
        .xor_t = xor_t,
        .find = find,
    });
}

}  // namespace zef::typeset
