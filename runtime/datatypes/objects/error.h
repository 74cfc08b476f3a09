// error!: the value every language error is. An object whose context has
// the ten fields below, in this order, with class id 1 and no event record.
// `fire` makes one from the catalog and throws it; `try` catches it; form
// writes the report:
//
//   *** Script Error: foo has no value
//   *** Where: ???
//   *** Near : [foo]
//
// The catalog (system/catalog/errors) is an object of ten class objects,
// each with code, type and one message template per id. The runtime builds
// it, and the standard error prototype, from the generated catalog table
// at start-up; the boot code may hand in its own objects of the same
// layout.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/error_codes.h"

namespace zef::error {

constexpr uint32_t CLASS_ID = 1;

enum field : uint32_t {
    FIELD_CODE = 0,
    FIELD_TYPE,
    FIELD_ID,
    FIELD_ARG1,
    FIELD_ARG2,
    FIELD_ARG3,
    FIELD_NEAR,
    FIELD_WHERE,
    FIELD_STACK,
    FIELD_FILES,
};
constexpr uint32_t FIELD_COUNT = 10;

// Fixed class ids of the catalog objects and the standard prototype.
constexpr uint32_t ERRORS_CLASS = 187;
constexpr uint32_t FIRST_CATALOG_CLASS = 189;  // then every second id, class by class
constexpr uint32_t PROTOTYPE_CLASS = 248;

// Builds the catalog and the prototype objects (start-up, after the word
// tables exist).
void init();
bool ready();
// The catalog's errors object and the prototype; null before init.
const cell* catalog();
const cell* prototype();
// system/state, read for stack-trace when an error is formed; none until
// the boot code hands it in.
void set_system_state(const cell* state);

// The error last raised by `fire`, kept for the catcher (and tests). fire
// defers the making to the first reader when it has no room for it; the
// mask says which of last_error's arguments were given (bit 0 arg1).
void defer_thrown(uint32_t given);
void set_thrown(const cell* e);
const cell* thrown();
// system/state when the boot code has handed it in, else none.
const cell* system_state();

// The field's value cell of an error (or any object of the error layout).
cell* field_of(const cell* error, uint32_t f);

// Makes the error for an id with up to three arguments (each may be null)
// and pushes it; `fire` uses it.
cell* create(err id, const cell* arg1, const cell* arg2, const cell* arg3);
// The same from a class word and an id word (words of the catalog objects).
cell* create_from_words(const cell* class_word, const cell* id_word, const cell* arg1,
                        const cell* arg2, const cell* arg3);

// The level of call traces that system/state/stack-trace asks for: its
// value when it is an integer above 0, else 0.
int32_t stack_trace_level();
// When the error's `stack` field holds the call position it was thrown at,
// turns it into the block of the names of the calls active then (function
// calls only at level 1), and copies system/state/source-files into `files`
// when that is not empty. try/keep and the console call it after catching.
void fill_stack(cell* error);
// The calls part of fill_stack alone: the listing of the calls still on
// the call stack, taken while they are; false when there was nothing to do.
bool fill_calls(cell* error);

// Stores the word in `where` while `where` is none! (when thrown).
void set_where(cell* error, const cell* word);
uint32_t type_word(const cell* error);
uint32_t id_word(const cell* error);

// The message of a block template, one space between values; returns the
// part budget left.
int32_t form_template(const cell* templ, cell* buffer, const cell* error, int32_t part);

// Action entries of the report (error_report.cpp).
int32_t form(cell* value, cell* buffer, cell* arg, int32_t part);
int32_t mold(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg, int32_t part,
             int32_t level);
cell* eval_path(cell* parent, cell* element, cell* value, cell* path, cell* gparent, cell* p_item,
                int index, bool case_, bool get, bool tail, bool evt);
int compare(cell* value, cell* other, int op);

void register_type();

}  // namespace zef::error
