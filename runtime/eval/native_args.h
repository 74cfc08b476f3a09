// The argument check of natives called with `check` set (compiled-style
// callers that do not know their argument types): each argument's datatype
// must be in the spec's type list, else script/expect-arg. The type lists
// are bit masks over datatype ids, with the named typesets of the boot code
// spelled out once here.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/eval/stack.h"
#include "runtime/support.h"

namespace zef::natives::types {

using mask = uint64_t;
static_assert(TYPE_EVENT < 64, "a datatype id fits a 64-bit mask");

constexpr mask of(uint32_t t) { return mask(1) << t; }
template <typename... T>
constexpr mask of(uint32_t t, T... rest) { return of(t) | of(rest...); }

inline bool in(const cell* value, mask allowed) { return (allowed & of(type_of(value))) != 0; }

constexpr mask NUMBER = of(TYPE_INTEGER, TYPE_FLOAT, TYPE_PERCENT);
constexpr mask ANY_POINT = of(TYPE_POINT2D, TYPE_POINT3D);
constexpr mask SCALAR = NUMBER | ANY_POINT |
                        of(TYPE_CHAR, TYPE_PAIR, TYPE_TUPLE, TYPE_TIME, TYPE_DATE, TYPE_MONEY);
constexpr mask ANY_LIST = of(TYPE_BLOCK, TYPE_PAREN, TYPE_HASH);
constexpr mask ANY_PATH = of(TYPE_PATH, TYPE_LIT_PATH, TYPE_SET_PATH, TYPE_GET_PATH);
constexpr mask ANY_STRING = of(TYPE_STRING, TYPE_FILE, TYPE_URL, TYPE_TAG, TYPE_EMAIL, TYPE_REF);
constexpr mask SERIES = ANY_LIST | ANY_PATH | ANY_STRING | of(TYPE_BINARY, TYPE_IMAGE, TYPE_VECTOR);

// Argument `index` of the current frame (a mandatory one, or the first
// argument of a given refinement, whose cell index is its refinement
// integer).
inline void check(int32_t index, mask allowed) {
    const cell* v = stack::arg(index);
    if (!in(v, allowed)) [[unlikely]] runtime::fire_expect_arg(v, uint32_t(index));
}
// A refinement's argument, checked only when the refinement was given.
inline void check_refinement(int32_t ref, mask allowed) {
    if (ref >= 0) check(ref, allowed);
}

}  // namespace zef::natives::types
