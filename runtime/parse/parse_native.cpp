// parse: the language's gateway to the PARSE engine.
//
// The engine's errors pass through; so do break, continue, return and
// exit leaving a paren of the rules, which parse hands on to its caller
// as the pending exit they are (the stacks already belong to the exit).
#include "runtime/datatypes/action_helpers.h"
#include "runtime/datatypes/numbers/logic.h"
#include "runtime/datatypes/series/series.h"
#include "runtime/eval/natives.h"
#include "runtime/eval/natives_args.h"
#include "runtime/eval/stack.h"
#include "runtime/parse/parse.h"

namespace zef::natives {

namespace {

enum parse_refinement { P_CASE, P_PART, P_TRACE };

// The /part limit as an absolute index: a count from the input's position,
// or a position in the input series itself.
int64_t part_limit(const cell* input, const cell* part) {
    if (type_of(part) == TYPE_INTEGER || type_of(part) == TYPE_FLOAT)
        return int64_t(series_head(input)) + number::to_integer_checked(part);
    if (type_of(part) != type_of(input) || series_node(part) != series_node(input))
        series::fire_bad_part(part);
    return series_head(part);
}

}  // namespace

// Refinements: /case, /part length, /trace callback.
uint32_t parse_star(bool check, const int32_t* refs) {
    if (check) {
        check_arg(0, 0, ANY_LIST | ANY_PATH | ANY_STRING | types_of({TYPE_BINARY}));
        check_arg(1, 1, types_of({TYPE_BLOCK}));
        check_arg(refs[P_PART], 4, NUMBER | SERIES);
        check_arg(refs[P_TRACE], 6, types_of({TYPE_FUNCTION}));
    }
    cell* input = stack::arg(0);
    int32_t limit = 0;
    if (refs[P_PART] >= 0) {
        int64_t l = part_limit(input, stack::arg(refs[P_PART]));
        if (l < 1) {
            // Nothing may be matched: the answer is whether there is nothing.
            stack::set_last(logic::box(series::length(input) == 0));
            return 0;
        }
        limit = l > INT32_MAX ? INT32_MAX : int32_t(l);
    }
    const cell* callback = refs[P_TRACE] >= 0 ? stack::arg(refs[P_TRACE]) : nullptr;
    int mode = refs[P_CASE] >= 0 ? parse_dialect::MODE_CASE : parse_dialect::MODE_FOLD;
    cell result;
    uint32_t code = parse_dialect::process(input, stack::arg(1), mode, limit, callback, &result);
    if (code) return code;
    stack::set_last(&result);
    return 0;
}

}  // namespace zef::natives
