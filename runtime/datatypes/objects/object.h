// object!: a context of named fields. Cell: header type 32; word 1 the node
// of the object's heap context (cell 1 of that node holds a copy of the
// object value, rewritten by every operation that changes the class id or
// the event record); word 2 the class id; word 3 the node of the event
// record, or 0 when the object has no change handler.
//
// Class ids tell compiled code which word layout an object has. Objects of
// the boot code carry fixed ids below FIRST_RUN_TIME_CLASS; run-time
// classes count up from it. make keeps the prototype's id unless words were
// added; copy keeps it; make object! and construct without a prototype take
// a new one.
//
// error! and port! are objects too and use these operations.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"
#include "runtime/core/names/context.h"

namespace zef::object {

constexpr uint32_t FIRST_RUN_TIME_CLASS = 1000001;

inline cell* context_cell(node ctx) { return _context::context_cell(ctx); }

// The event record holds two pair! cells, for on-change* and then
// on-deep-change*: x the handler's field index (-1 none) in its high 16
// bits and its locals count in the low 16, y the node of the spec the
// count was taken from.
inline int32_t handler_field(const cell* entry) { return pair_x(entry) >> 16; }
inline int32_t handler_count(const cell* entry) { return int32_t(uint32_t(pair_x(entry)) & 0xFFFFu); }
inline node handler_spec(const cell* entry) { return node(pair_y(entry)); }
inline cell handler_entry(int32_t index, int32_t count, node spec) {
    return cell{TYPE_PAIR, 0, (uint32_t(index) << 16) | (uint32_t(count) & 0xFFFFu), spec};
}

uint32_t next_class_id();

// The cell becomes an object! with a new empty heap context of room n,
// class id 0 and no event record.
void make_empty_at(cell* c, uint32_t capacity);
// Pushes an object for a context (start-up and compiled code); a context
// whose values block is empty first gets one unset! cell per word.
cell* push_from_context(node ctx, uint32_t class_id);
cell* push(node ctx, node events, uint32_t class_id);
// Writes the object value into cell 1 of its context node.
void sync_context_copy(const cell* o);

// The event record: two pair!-typed cells, for on-change* then
// on-deep-change*, word 2 = field index << 16 | locals count (index -1 when
// absent), word 3 = the handler's spec node when the count was taken.
node event_record(node spec1, node spec2, int32_t index1, int32_t count1, int32_t index2,
                  int32_t count2);
// From the fields named on-change* and on-deep-change*; 0 when neither
// exists. A handler field holding anything but a function! or routine!
// raises script/bad-field-set.
node make_event_info(node ctx);
void update_events(cell* o);
node set_events(node ctx, int32_t change_index, int32_t change_count, int32_t deep_index,
                int32_t deep_count);
bool deep_handler_q(const cell* o);

bool slot_is_class_q(node ctx, uint32_t index, uint32_t class_id);

uint32_t word_count(const cell* o);
cell* get_values(const cell* o);
cell* first_word(const cell* o);
// Word cell n of a context's word list. Every raise takes its class and id
// words from the catalog objects this way.
cell* word_at(node ctx, uint32_t n);
// Index of the word (by canonical symbol), or -1.
int32_t find_word(const cell* o, const cell* word);
int32_t find_symbol(node ctx, uint32_t symbol);
// The field's value cell, or the shared none value when absent.
const cell* select_word(const cell* o, const cell* word);
// The word of the field whose value cell is at the address; null when the
// address is outside the values.
cell* word_for_slot(const cell* o, const cell* slot);

void clear_new_lines(memory::series_buffer* b);
void clear_changes(node ctx);

// The copy that make, copy and construct start from; see object.cpp.
void clone(const cell* source, cell* target, bool deep, cell* types, bool fresh_events);
void copy_values(node source, node target, bool copy_all);
bool merge(node target, node source);
bool construct_from_spec(node ctx, const cell* spec, bool only);
cell* construct(cell* spec, const cell* prototype, bool only);

// Evaluates a spec block in place (make object!, make error! with fields).
void evaluate_spec(const cell* spec);

struct services {
    // Ownership registration of an object that has an on-deep-change*
    // handler, installed by the ownership tracker; nothing is registered
    // while it is null.
    void (*register_owner)(cell* object);
};
extern services hooks;

// The fields as "word: value" lines, molded; used by form and mold of
// object!, error! and port!. Returns the part budget left.
int32_t form_body(const cell* o, cell* buffer, bool only, bool all, bool flat, cell* arg,
                  int32_t part, bool indent, int32_t level, bool line_break);

// Action entries that error! and port! build on.
int32_t form(cell* value, cell* buffer, cell* arg, int32_t part);
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t level);
int compare(cell* value, cell* other, int op);
cell* copy(cell* value, cell* result, cell* part, bool deep, cell* types);

void register_type();

}  // namespace zef::object
