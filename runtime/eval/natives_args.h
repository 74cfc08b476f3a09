// The argument check that natives run when their caller asks for it
// (callers that do not know the argument types): a value whose datatype is
// not among those the spec allows raises script/expect-arg.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "runtime/base/cell.h"
#include "runtime/core/stack.h"
#include "runtime/eval/support.h"

namespace zef::natives {

constexpr uint64_t types_of(std::initializer_list<uint32_t> ids) {
    uint64_t mask = 0;
    for (uint32_t id : ids) mask |= uint64_t(1) << id;
    return mask;
}

constexpr uint64_t ANY_STRING =
    types_of({TYPE_STRING, TYPE_FILE, TYPE_URL, TYPE_TAG, TYPE_EMAIL, TYPE_REF});
constexpr uint64_t ANY_WORD = types_of({TYPE_WORD, TYPE_SET_WORD, TYPE_LIT_WORD, TYPE_GET_WORD});
constexpr uint64_t NUMBER = types_of({TYPE_INTEGER, TYPE_FLOAT, TYPE_PERCENT});
constexpr uint64_t ANY_POINT = types_of({TYPE_POINT2D, TYPE_POINT3D});
constexpr uint64_t SCALAR = NUMBER | ANY_POINT |
                            types_of({TYPE_CHAR, TYPE_PAIR, TYPE_TUPLE, TYPE_TIME, TYPE_DATE,
                                      TYPE_MONEY});
constexpr uint64_t ANY_LIST = types_of({TYPE_BLOCK, TYPE_PAREN, TYPE_HASH});
constexpr uint64_t ANY_PATH = types_of({TYPE_PATH, TYPE_LIT_PATH, TYPE_SET_PATH, TYPE_GET_PATH});
constexpr uint64_t SERIES =
    ANY_LIST | ANY_PATH | ANY_STRING | types_of({TYPE_BINARY, TYPE_IMAGE, TYPE_VECTOR});

inline bool type_in(const cell* value, uint64_t types) {
    return (types >> type_of(value) & 1) != 0;
}

// Argument `index` of the spec sits in frame cell `position` (a refinement's
// argument at the index its refinement integer gives; negative: not given).
inline void check_arg(int32_t position, uint32_t index, uint64_t types) {
    if (position < 0) return;
    const cell* value = stack::arg(position);
    if (!type_in(value, types)) runtime::fire_expect_arg(value, index);
}

}  // namespace zef::natives
