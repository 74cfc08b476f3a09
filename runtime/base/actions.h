// The 62 actions: their numbers (from the rows of actions.def) and the
// signature of each typed entry. A datatype's implementation of an action
// has the signature its row names.
// Optional arguments (refinement arguments) are passed as null when absent;
// refinements without arguments are passed as flags.
//
// "Direct" actions (the arithmetic, the navigation) take no arguments: they
// read the current frame (cell 0 the first argument) and return the result
// slot.
#pragma once

#include <cstdint>

#include "runtime/base/cell.h"

namespace zef {

enum action_id : uint32_t {
    ACT_NONE,  // no action: number 0
#define ZEF_ACTION(id, word, name, signature, spec) ACT_##id,
#include "runtime/base/actions.def"
};
constexpr uint32_t ACTION_COUNT = 62;
static_assert(ACT_WRITE == ACTION_COUNT);

// An action's row: its name and the argument block the boot code gives it
// as source text (null for the actions that have no word);
// ACTION_DEFINITIONS[number - 1] for each number.
struct action_definition {
    const char* word;
    const char* spec;
};

// Comparison operation codes passed to every compare entry.
enum compare_op : int {
    COMP_EQUAL = 0,
    COMP_NOT_EQUAL = 1,
    COMP_STRICT_EQUAL = 2,
    COMP_LESSER = 3,
    COMP_LESSER_EQUAL = 4,
    COMP_GREATER = 5,
    COMP_GREATER_EQUAL = 6,
    COMP_SORT = 7,
    COMP_CASE_SORT = 8,
    COMP_SAME = 9,
    COMP_FIND = 10,
    COMP_STRICT_EQUAL_WORD = 11,
    COMP_FIND_KEY = 12,
};
// What a compare entry answers for two values that cannot be compared.
constexpr int COMPARE_NOT_COMPARABLE = -2;

// Math and set operation codes shared by the scalar and series datatypes.
enum math_op : int {
    OP_ADD = 0, OP_SUB, OP_MUL, OP_DIV, OP_REM, OP_OR, OP_AND, OP_XOR,
    OP_UNIQUE, OP_UNION, OP_INTERSECT, OP_EXCLUDE, OP_DIFFERENCE,
};

// The part limit that form and mold get when no /part was asked.
constexpr int32_t NO_PART_LIMIT = 0x7FFFFFFF;

// The refinements of find and select, in their order: the arguments of
// /part, /with and /skip (null when not given) and the flags of the others.
// select has no /tail or /match and leaves them false.
struct search_options {
    cell* part = nullptr;
    bool only = false;
    bool case_sensitive = false;
    bool same = false;
    bool any = false;
    cell* with = nullptr;
    cell* skip = nullptr;
    bool last = false;
    bool reverse = false;
    bool tail = false;
    bool match = false;

    bool operator==(const search_options&) const = default;
    // No refinement given: the call most lookups make.
    bool plain() const { return *this == search_options{}; }
};

namespace action_sig {

using direct = cell* (*)();
using make = cell* (*)(cell* proto, cell* spec, int type);  // also to
using random = cell* (*)(cell* value, bool seed, bool secure, bool only);
using reflect = cell* (*)(cell* value, int field_symbol);
using form = int32_t (*)(cell* value, cell* buffer, cell* arg, int32_t part);
using mold = int32_t (*)(cell* value, cell* buffer, bool only, bool all, bool flat, cell* arg,
                         int32_t part, int32_t indent);
using eval_path = cell* (*)(cell* parent, cell* element, cell* value, cell* path, cell* gparent,
                            cell* p_item, int index, bool case_, bool get, bool tail, bool evt);
using compare = int (*)(cell* value1, cell* value2, int op);
using one = cell* (*)(cell* value);  // negate, complement, clear, create, close, delete, open?, query, update
using round = cell* (*)(cell* value, cell* scale, bool even, bool down, bool half_down, bool floor,
                        bool ceiling, bool half_ceiling);
using predicate = bool (*)(cell* value);  // even?, odd?
using append = cell* (*)(cell* series, cell* value, int32_t part, bool only, int32_t dup,
                         bool append);  // also insert
using change = cell* (*)(cell* series, cell* value, int32_t part, bool only, int32_t dup);
using copy = cell* (*)(cell* value, cell* result, cell* part, bool deep, cell* types);
using find = cell* (*)(cell* series, cell* value, const search_options& how);
using select = find;
using length = int32_t (*)(cell* series);  // -1 answers none
using move = cell* (*)(cell* origin, cell* target, cell* part);
using pick = cell* (*)(cell* series, int32_t index, cell* boxed);
using poke = cell* (*)(cell* series, int32_t index, cell* data, cell* boxed);
using put = cell* (*)(cell* series, cell* key, cell* value, bool case_);
using remove = cell* (*)(cell* series, cell* part, cell* key);
using reverse = cell* (*)(cell* series, cell* part, cell* skip);
using sort = cell* (*)(cell* series, bool case_, cell* skip, cell* comparator, cell* part, bool all,
                       bool reverse, bool stable);
using two = cell* (*)(cell* value1, cell* value2);  // swap, rename
using take = cell* (*)(cell* series, cell* part, bool deep, bool last);
using trim = cell* (*)(cell* series, bool head, bool tail, bool auto_, bool lines, bool all,
                       cell* with);
using modify = cell* (*)(cell* target, cell* field, cell* value, bool case_);
using open = cell* (*)(cell* port, bool new_, bool read, bool write, bool seek, cell* allow);
using read = cell* (*)(cell* source, cell* part, cell* seek, bool binary, bool lines, bool info,
                       cell* as);
using write = cell* (*)(cell* destination, cell* data, bool binary, bool lines, bool info,
                        bool append, cell* part, cell* seek, cell* allow, cell* as);

// set-path: no datatype implements it, so no function has this type.
using none = struct no_implementation*;

}  // namespace action_sig

inline constexpr action_definition ACTION_DEFINITIONS[] = {
#define ZEF_ACTION(id, word, name, signature, spec) {word, spec},
#include "runtime/base/actions.def"
};
static_assert(sizeof ACTION_DEFINITIONS / sizeof ACTION_DEFINITIONS[0] == ACTION_COUNT);

}  // namespace zef
