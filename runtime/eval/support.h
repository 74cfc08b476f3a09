// The runtime entry points that natives and the library call instead of
// going through the interpreter: argument type checks with the errors they
// raise, setting and reading words and object fields from the evaluation
// stack, run-time refinements, and the scan behind a compiled switch.
// The value an assignment stores is the last cell pushed in the current
// frame.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"
#include "runtime/base/fire.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"
#include "runtime/core/stack_report.h"

namespace zef::runtime {

// The value when its datatype is in the typeset, else script/expect-arg.
const cell* check_arg_type(const cell* typeset, uint32_t index, const cell* value);
// The same on the frame's cell at a position; a negative position (a
// refinement not given) checks nothing.
void check_native_arg(int32_t position, const cell* typeset, uint32_t index);
// Checks only when the refinement cell holds logic true.
const cell* check_refinement_arg(const cell* refinement, const cell* typeset, uint32_t index,
                                 const cell* value);
// An unset! value raises script/expect-arg naming unset!.
const cell* check_not_unset(uint32_t index, const cell* value);

// word: value. An unset! value raises script/need-value with the word; the
// plain forms then drop the frame's pushed cells, the keep forms leave the
// stack as it is.
void set_word(cell* word);
void set_word_keep(cell* word);
// The word's value cell; unset! raises script/no-value.
cell* get_word_value(const cell* word);
void set_object_field(node ctx, uint32_t n);
// Stores without the unset check and marks an object field as changed.
void set_context_slot(node ctx, uint32_t n);
// Value n of a context (its values block or the running frame); a context
// without values raises script/not-in-context with word n.
cell* context_slot(node ctx, uint32_t n);

// A refinement decided at run time: true sets logic true in the frame cell
// at the position, otherwise the k cells after it become none!.
void set_refinement_args(const cell* value, uint32_t position, uint32_t count);

// A call whose refinements are decided at run time. Each group names a
// refinement: when its value is true the refinement's integer (at `slot`)
// becomes the frame position of its first argument, else its `count`
// argument cells from `position` become none!. Then the entry numbered
// `number` of the natives table (native) or the actions table is called
// with the integers; a native also gets its check flag set. Answers what a
// native answers (0 or a pending exit), 0 for an action.
struct refinement_group {
    const cell* value;
    uint32_t slot;
    uint32_t position;
    uint32_t count;
};
uint32_t call_with_refinements(uint32_t number, bool native, uint32_t refinement_count,
                               const refinement_group* groups);

// A path evaluated from its elements, as compiled code does it: the first
// element (a word's value, or the value itself) is the start, and each
// following element is applied by the eval-path action of the value
// reached. With `set` the last step stores the frame's cell 0. The path's
// value becomes the frame's result.
void eval_path(bool set, const cell* path, const cell* elements, uint32_t count);

// The compiled switch: the frame's cell 0 is the value, cell 1 the cases
// block; the result (the cell after the match, or with find_block the first
// block after it; none! without a match) is pushed or becomes the result.
void select_in_block(bool push, bool find_block);

}  // namespace zef::runtime

namespace zef::error {
// Makes the error and prints its report as `print` does, in a native frame
// named <body> whose result is left unset; nothing is thrown.
void print_new(const cell* class_word, const cell* id_word, const cell* arg1, const cell* arg2,
               const cell* arg3);
}  // namespace zef::error
