// Non-local exits that travel as C++ exceptions: language errors, `throw`
// and `halt`. The code says what is travelling; a guarded region catches
// `unwind` and accepts the exit when its catch level is not below the code
// (compared unsigned), otherwise it rethrows.
//
// `break`, `continue`, `return` and `exit` travel as a pending exit that the
// evaluation functions report by their return values (eval/exits.h), because
// they are as common as calls and a C++ throw costs microseconds. Only C++
// code that cannot pass a return value on (a callback run by a datatype,
// such as an object's spec block) raises one as this exception, with its
// code; loops and function runners accept it in that form too.
#pragma once

#include <cstdint>

namespace zef {

constexpr uint32_t THROW_ERROR = 0x7FFFFFFF;
constexpr uint32_t THROW_BREAK = 0x7FFFFFFE;
constexpr uint32_t THROW_CONTINUE = 0x7FFFFFFD;
constexpr uint32_t THROW_RETURN = 0x7FFFFFFC;
constexpr uint32_t THROW_EXIT = 0x7FFFFFFB;
constexpr uint32_t THROW_THROW = 0x7FFFFFFA;

// Catch levels of guarded regions.
constexpr uint32_t CATCH_ALL = 0x7FFFFFFF;    // try, function bodies, trace callbacks
constexpr uint32_t CATCH_LOOP = 0x7FFFFFFE;   // loops and parse
constexpr uint32_t CATCH_THROW = 0x7FFFFFFA;  // catch

struct unwind {
    uint32_t code;
};

inline bool catches(uint32_t level, uint32_t code) { return level >= code; }

}  // namespace zef
