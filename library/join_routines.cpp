// The text builders that scripts call in their loops: rejoin's join of
// the values it has reduced, and pad. Each was a few short expressions in
// the language, and the interpreter's steps between them cost more than
// the work; here they are the actions those expressions called, in the
// same order, so the result is the one they gave.
//
// They take their argument cells. Nothing here evaluates code, so no
// collection runs while they work; what they make lives in a pushed cell,
// and buffers are read again after every allocation.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "library/routines.h"
#include "runtime/base/fire.h"
#include "runtime/base/memory.h"
#include "runtime/base/value.h"
#include "runtime/core/action_dispatch.h"
#include "runtime/core/block.h"
#include "runtime/core/names/context.h"
#include "runtime/core/names/symbol.h"
#include "runtime/core/text.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/eval/stack.h"

namespace zef::library {

namespace {

using routine::machine_value;

// Whether the value's datatype is in the typeset the global `series!`
// holds now, as series? tests it.
bool series_value_q(const cell* value) {
    static uint32_t symbol = 0;
    if (symbol == 0) symbol = symbol::make("series!");
    const cell* ts = _context::global_value_cell(symbol);
    return ts && type_of(ts) == TYPE_TYPESET && typeset_has(ts, type_of(value));
}

constexpr cell SPACE_CHAR{TYPE_CHAR, 0, ' ', 0};

// The value formed into a new string, as form makes it.
cell* formed(cell* value, cell* out) {
    cell* text = string::push_new(16);
    cell v = *value;
    actions::dispatch_form(&v, text, nullptr, NO_PART_LIMIT);
    *out = *text;
    return out;
}

// join-reduced [block]: rejoin of the block that reduce gave: the block
// itself when it is empty; else the values after the first appended to a
// copy of the first when that is a series, or to the first formed.
machine_value join_reduced(const machine_value* args) {
    cell* block = args[0].c;
    if (block::zs_length(block) <= 0) return answer_cell(block);
    cell* first = stack::push(block::zs_head(block));
    cell* out = stack::push(&NONE_CELL);
    if (series_value_q(first)) *out = *actions::dispatch_copy(first, out, nullptr, false, nullptr);
    else formed(first, out);
    cell* rest = stack::push(block);
    move_series_head(rest, 1);
    cell* at_head = stack::push(out);
    actions::dispatch_append(out, rest, -1, false, 1);
    return answer_cell(at_head);
}

// pad-text [str n left c]: pad of a value: a string! padded in place, any
// other value formed and padded; where n exceeds its length, the rest
// inserted as insert/dup inserts c (a space when c is none) at the
// string's position (left) or at its tail, telling an owner of the string
// as insert tells it; the string at its position.
machine_value pad_text(const machine_value* args) {
    cell* str = args[0].c;
    int32_t n = integer_value(args[1].c);
    bool left = truthy(args[2].c);
    cell* c = type_of(args[3].c) == TYPE_CHAR ? args[3].c : stack::push(&SPACE_CHAR);
    if (type_of(str) != TYPE_STRING) formed(str, str);
    int32_t length = series::absolute_length(str);
    int32_t at = std::clamp(series_head(str), 0, length);
    int64_t count = int64_t(n) - (length - at);
    if (count > 0) {
        cell* place = stack::push(str);
        set_series_head(place, uint32_t(left ? at : length));
        actions::dispatch_insert(place, c, -1, false, int32_t(std::min<int64_t>(count, INT32_MAX)), false);
    }
    return answer_cell(str);
}

const routine_def JOIN_ROUTINES[] = {
    {"join-reduced", join_reduced},
    {"pad-text", pad_text},
};

}  // namespace

routine_table join_routines() {
    return {JOIN_ROUTINES, uint32_t(sizeof JOIN_ROUTINES / sizeof JOIN_ROUTINES[0])};
}

}  // namespace zef::library
